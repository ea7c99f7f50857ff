#pragma once

#include "settings/hotsettings.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

// Shows the file chooser for an alarm sound; nothing when the operator cancels.
using SoundFileChooser = std::function<std::optional<QString>(QWidget* parent)>;
std::optional<QString> chooseSoundFile(QWidget* parent);

// The settings dialog "Settings": a thin view over HotSettings.
class frmHotSettings final : public QWidget
{
    Q_OBJECT
public:
    frmHotSettings(AppState& state, HotSettingsHost& host, SoundFileChooser chooser = chooseSoundFile,
                   QWidget* parent = nullptr);

    HotSettings& logic() { return m_logic; }

private:
    void Form_Load();
    void buildSystemTab(QWidget* tab);
    void buildSqlTab(QWidget* tab);
    QCheckBox* addBox(QWidget* tab, const char* name, const QString& caption, QRect place,
                      std::optional<HotSettings::Box> box);
    QComboBox* addList(QWidget* tab, const char* name, QRect place);
    void fillList(QComboBox* list, const std::vector<HotSettings::Entry>& entries, int selected,
                  void (HotSettings::*handler)(const HotSettings::Entry&));
    void soundButtons(QWidget* tab, int sound, QRect text, QRect get, QRect clear);

    AppState& m_state;
    HotSettings m_logic;
    SoundFileChooser m_chooser;
    QTabWidget* m_tabs = nullptr;
    QLineEdit* m_soundFile[2] = {};
    QLineEdit* m_password = nullptr;
    QComboBox* m_autoLogoff = nullptr;
    QComboBox* m_systemCheck = nullptr;
    QComboBox* m_systemCheckSound = nullptr;
    QComboBox* m_agedMessages = nullptr;
    std::vector<std::pair<HotSettings::Box, QCheckBox*>> m_boxes;
};

// The password prompt "Login" in front of the settings dialog. It closes itself after OK or
// Cancel; a right password first calls openSettings.
class frmLoginHotSettings final : public QDialog
{
    Q_OBJECT
public:
    frmLoginHotSettings(AppState& state, std::function<void()> openSettings, QWidget* parent = nullptr);

private:
    void cmdOK_Click();

    AppState& m_state;
    std::function<void()> m_openSettings;
    QLineEdit* m_password;
};

// Opens the settings dialog, or shows again the one that is open without loading it afresh.
void show_hot_settings(QPointer<frmHotSettings>& dialog, AppState& state, HotSettingsHost& host);
