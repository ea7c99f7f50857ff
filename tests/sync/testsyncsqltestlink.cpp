/*
 * Runs the settings dialog's connection test through a real RemoteAdoTestLink for three pairs of
 * driver and server, and compares the complete report text with the expected one.
 */
#include "settings/hotsettings.h"
#include "settings/settingsfakes.h"
#include "support/ownclock.h"
#include "sync/sqltestlink.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace testing_support;

TEST(SqlTestLink, SettingsDialogTestReportsThroughTheOdbcLayer)
{
    struct Case
    {
        const char* driver;
        const char* server;
        const char* report;
    };
    // The server name is copied into the report as it stands, so the empty one leaves a blank
    // before the line break and before the comma. Both failing cases end with STATE=0 instead of
    // the success line.
    const Case cases[] = {
        {"SQLite3", "local",
         "connecting (local) local\r\nconnection successful to  local\r\nClosed connection to local\r\n"},
        {"NoSuchDriver", "local", "connecting (local) local\r\nClosed connection failed local, STATE=0\r\n"},
        {"SQLite3", "", "connecting (local) \r\nClosed connection failed , STATE=0\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        LoadedState t;
        // With no database name the SQLite driver makes a file in the current folder.
        QDir::setCurrent(t.sandbox.path());
        FakeMenus menus;
        FakeConsole console(t.state);
        RemoteAdoTestLink link;
        HotSettings logic(t.state, menus, console, link);
        logic.Form_Load();
        EXPECT_TRUE(logic.providers().contains(QStringLiteral("SQLite3")));

        logic.cmdTestConnection_Click(
            {QLatin1String(c.driver), QLatin1String(c.server), QStringLiteral("dv"), QStringLiteral("pw")});
        // The click returns before the result is known; the buttons coming back mark the end, so
        // the report is read only after this wait.
        ASSERT_TRUE(testing_support::waitForOwn([&] { return logic.buttonsEnabled(); }, 20000));
        EXPECT_EQ(logic.report(), QLatin1String(c.report));
        EXPECT_TRUE(t.prompt.shown.empty());
    }
}
