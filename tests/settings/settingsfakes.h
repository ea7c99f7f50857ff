#pragma once

#include "settings/hotsettings.h"
#include "settings/inifile.h"
#include "settings/localprofile.h"
#include "settings/settings.h"
#include "support/testsupport.h"

#include <functional>
#include <map>
#include <optional>

namespace testing_support {

// The host window's menus as the settings dialog leaves them.
struct FakeMenus final : HostMenus
{
    void set_menu_tick(Item item, bool ticked) override { ticks[item] = ticked; }
    void set_idle_time_tick(int choice) override
    {
        idleTick = choice;
        ++idleTickCalls;
    }
    void set_select_audio_caption(int sound, const QString& caption) override { captions[sound] = caption; }

    std::map<Item, bool> ticks;
    int idleTick = -1;
    int idleTickCalls = 0;
    std::map<int, QString> captions;
};

// Counts the console's refreshes and keeps the settings file as each one found it.
struct FakeConsole final : ConsoleTabs
{
    explicit FakeConsole(const AppState& state) : m_state(state) {}
    void process_alertdetails_tab() override
    {
        filesSeen.push_back(readFile(m_state.appSettings.SysPath + m_state.ini_file));
    }
    std::vector<QByteArray> filesSeen;

private:
    const AppState& m_state;
};

// Answers the SQL test at once, or later when deferred.
struct FakeSqlLink final : SqlTestLink
{
    QStringList list_odbc_drivers() override { return drivers; }
    void test_connection(const sql_connection& record, std::function<void(const Outcome&)> done) override
    {
        tested.push_back(record);
        if (deferred)
            pending = std::move(done);
        else
            done(outcome);
    }

    QStringList drivers;
    Outcome outcome;
    bool deferred = false;
    std::function<void(const Outcome&)> pending;
    std::vector<sql_connection> tested;
};

struct FakeProfileHost final : ProfileHost
{
    QString login_user_name() const override { return userName; }
    void set_autosign_state(qint16 value) override { autosignState = value; }
    void toolbar_refresh() override { ++refreshes; }

    QString userName;
    qint16 autosignState = -7;
    int refreshes = 0;
};

// The settings file of a test state: its bytes and one value of section "settings".
inline QByteArray iniBytes(const AppState& state)
{
    return readFile(state.appSettings.SysPath + state.ini_file);
}

inline QString iniValue(const AppState& state, const char* key)
{
    IniFile ini;
    ini.load(state.appSettings.SysPath + state.ini_file);
    return ini.value(QStringLiteral("settings"), QLatin1String(key));
}

// A state loaded from a fresh settings file, as at start-up.
struct LoadedState : TestState
{
    LoadedState() { cls_settings(state).settings_load(); }
};

} // namespace testing_support
