#pragma once

#include "common/records.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct AppState;

// The sound-file chooser of the settings dialog and the host window's sound items. Nothing
// when the operator cancelled, or chose a name that the settings file cannot store (logged as
// "<procedure>() sound file name cannot be stored: <path>" and told): the caller then keeps
// the old file, since an empty one would silence the alarm.
std::optional<QString> chooseSoundFile(AppState& state, const QString& procedure);

// The hidden host window's menu items that mirror options of the settings dialog.
class HostMenus
{
public:
    enum class Item
    {
        mnu_lw_red_play_audio,
        mnu_lw_amber_play_audio,
        mnu_lw_play_unmanaged,
        mnu_lw_red_play_audio_silent_mode,
        mnu_lw_mngr_maximised,
        mnu_lw_mngr_descending,
    };

    virtual ~HostMenus() = default;
    virtual void set_menu_tick(Item item, bool ticked) = 0;
    // Clears the ticks of mnu_idle_time items 0 to 10, then ticks item choice.
    virtual void set_idle_time_tick(int choice) = 0;
    // The caption of mnu_lw_red_select_audio (sound 0) or mnu_lw_amber_select_audio (sound 1).
    virtual void set_select_audio_caption(int sound, const QString& caption) = 0;
};

// The alert console's tabs and its Auto Logoff button, which follow the settings on "Close".
class ConsoleTabs
{
public:
    virtual ~ConsoleTabs() = default;
    virtual void process_alertdetails_tab() = 0;
};

// The SQL Server link as the settings dialog's test sees it.
class SqlTestLink
{
public:
    struct Outcome
    {
        enum class Result
        {
            Connected,
            Failed,
            Fault
        };
        Result result = Result::Failed;
        // Connected: the link's state after closing it again; Failed: its state after the attempt.
        qint16 state = 0;
        // Fault: the description of what broke the test.
        QString fault;
    };

    virtual ~SqlTestLink() = default;
    // The installed ODBC driver names, each cut before its first "("; empty when none can be read.
    virtual QStringList list_odbc_drivers() = 0;
    // Connects with record and closes again; done gets the outcome, possibly later, on the
    // caller's thread.
    virtual void test_connection(const sql_connection& record, std::function<void(const Outcome&)> done) = 0;
};

// The logic of the settings dialog frmHotSettings and of its password prompt. It holds what
// the dialog's controls show; the window only mirrors it and passes the operator's clicks on.
class HotSettings
{
public:
    struct Entry
    {
        QString text;
        qint32 data;
    };
    enum class List
    {
        cboAutoLogoff,
        cboSystemCheck,
        cboSystemCheckSound,
        cboAgedMessages
    };
    // The check boxes of the "SYSTEM" tab that hold a setting.
    enum class Box
    {
        chkPlayAlert_0,
        chkPlayAlert_1,
        chkPlayWhileUnmanaged,
        chkPlayWhenInSilentMode,
        chkMaximised,
        chkSortOrder,
        chkLaunchMapToBrowser,
        chkAutoStreamAmber,
        chkShowMiniMode,
        chkPurgeData,
        chkSystemCheckEnabled,
        chkShowResponders,
        chkShowLoneworkers,
        chkShowAssets,
        chkHideAmberAlerts,
        chkHideWhiteMessages,
    };
    static constexpr int kBoxCount = 16;
    static constexpr int kRedSound = 0;
    static constexpr int kAmberSound = 1;
    // The texts of the "SQL SERVER" tab that "&Test" reads.
    struct SqlFields
    {
        QString provider;
        QString server;
        QString uid;
        QString pwd;
    };

    static const std::vector<Entry>& entries(List list);
    // The prompt's test: the whole text, letter case counted.
    static bool passwordAccepted(const AppState& state, const QString& typed);

    HotSettings(AppState& state, HostMenus& menus, ConsoleTabs& console, SqlTestLink& link);

    void Form_Load();

    bool loading() const { return m_loading; }
    const QStringList& providers() const { return m_providers; }
    // The selected entry of a list, -1 for none.
    int selected(List list) const { return m_selected[size_t(list)]; }
    bool checked(Box box) const { return m_checked[size_t(box)]; }
    QString soundFile(int sound) const { return m_soundFile[size_t(sound)]; }
    QString password() const { return m_password; }

    void list_Click(List list, int index);
    void box_Click(Box box, bool checked);
    void chkSQLEnabled_Click(bool checked);
    void cmdGetSoundFile_Click(int sound);
    void cmdClearSoundFile_Click(int sound);
    // typed is the text of the dialog's password box.
    void cmdClose_Click(const QString& typed);

    void cmdTestConnection_Click(const SqlFields& fields);
    // txtReport's text, every line ending in CR LF.
    QString report() const { return m_report; }
    // False while a test runs: "&Test" and "Close" are then disabled.
    bool buttonsEnabled() const { return m_buttonsEnabled; }
    // Called when the report or the buttons change after a test has finished.
    void setTestListener(std::function<void()> listener) { m_testListener = std::move(listener); }

private:
    template <typename Change> void withCS(Change change);
    void setSoundFile(int sound, const QString& path);
    void appendReport(const QString& line);
    void testFinished(const QString& server, const SqlTestLink::Outcome& outcome);
    void save();

    AppState& m_state;
    HostMenus& m_menus;
    ConsoleTabs& m_console;
    SqlTestLink& m_link;
    bool m_loading = false;
    QStringList m_providers;
    std::array<int, 4> m_selected{-1, -1, -1, -1};
    std::array<bool, kBoxCount> m_checked{};
    std::array<QString, 2> m_soundFile;
    QString m_password;
    QString m_report;
    bool m_buttonsEnabled = true;
    std::function<void()> m_testListener;
    // A test that ends after the dialog has gone finds this expired.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
