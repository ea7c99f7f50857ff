#pragma once

#include "settings/hotsettings.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>

class FormTranslator;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The settings dialog "Settings", a view of HotSettings. It loads when it is built and
// unloads (deletes itself) when it closes.
class frmHotSettings final : public QWidget
{
    Q_OBJECT
public:
    frmHotSettings(AppState& state, HostMenus& menus, ConsoleTabs& console, SqlTestLink& link,
                   FormTranslator* translator = nullptr, QWidget* parent = nullptr);

    HotSettings& logic() { return m_logic; }

private:
    void buildSystemTab(QWidget& tab);
    void buildSqlTab(QWidget& tab);
    void addBox(QWidget& tab, HotSettings::Box box, const char* name, const QString& caption, QRect place);
    void addList(QWidget& tab, HotSettings::List list, const char* name, QRect place);
    void addSoundButtons(QWidget& tab, int sound, QRect text, QRect get, QRect clear);
    void showLoaded();
    void showTest();

    HotSettings m_logic;
    std::vector<std::pair<HotSettings::Box, QCheckBox*>> m_boxes;
    std::vector<std::pair<HotSettings::List, QComboBox*>> m_lists;
    QLineEdit* m_soundFile[2] = {};
    QLineEdit* m_password = nullptr;
    QComboBox* m_provider = nullptr;
    QComboBox* m_server = nullptr;
    QLineEdit* m_uname = nullptr;
    QLineEdit* m_pword = nullptr;
    QPlainTextEdit* m_report = nullptr;
    QPushButton* m_test = nullptr;
    QPushButton* m_close = nullptr;
};

// The password prompt "Login" in front of the settings dialog. OK with the right password
// calls accepted; OK and Cancel both close and delete the prompt.
class frmLoginHotSettings final : public QDialog
{
    Q_OBJECT
public:
    frmLoginHotSettings(const AppState& state, std::function<void()> accepted,
                        FormTranslator* translator = nullptr, QWidget* parent = nullptr);

private:
    void cmdOK_Click();

    const AppState& m_state;
    std::function<void()> m_accepted;
    QLineEdit* m_password;
};

// The console's "Settings" button: a fresh prompt each time, then the one settings dialog,
// which shows again without reloading while it is open.
class HotSettingsWindows
{
public:
    HotSettingsWindows(AppState& state, HostMenus& menus, ConsoleTabs& console, SqlTestLink& link,
                       FormTranslator* translator = nullptr);

    void settings_Click();

    frmLoginHotSettings* prompt() const { return m_prompt; }
    frmHotSettings* dialog() const { return m_dialog; }

private:
    void openDialog();

    AppState& m_state;
    HostMenus& m_menus;
    ConsoleTabs& m_console;
    SqlTestLink& m_link;
    FormTranslator* m_translator;
    QPointer<frmLoginHotSettings> m_prompt;
    QPointer<frmHotSettings> m_dialog;
};
