// The demonstration as scripts/run.sh gives it to a newcomer: the bundled server plays the demo
// scenario, demoseed points a fresh data folder at it, and the whole console starts over that
// folder (offscreen, in this process). The operator logs in with any name and password; the lone
// worker's SOS must become a red case on a console that comes up by itself, with the alarm
// playing and no login window left; then the server holds the link for as long as the console
// runs, its heartbeats answered, and never sends it away.
#include "app/appservices.h"
#include "common/alarmplayer.h"
#include "common/clock.h"
#include "connection/hostcontext.h"
#include "connection/ui/loginwindow.h"
#include "connectiontestkit.h"
#include "console/ui/consolewindow.h"
#include "startup/startup.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using connection_testkit::DemoServer;
using connection_testkit::spinUntil;

namespace {

template <typename Window> Window* shownWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(w); window && window->isVisible())
            return window;
    return nullptr;
}

// The case ids in the console's unmanaged red list, as its grid shows them.
QStringList openRedCases(const frmZRVConsole& console)
{
    QStringList ids;
    const auto* view = console.findChild<QTableView*>(QStringLiteral("grid_opencases"));
    if (!view || !view->model())
        return ids;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        ids << view->model()->index(row, 3).data().toString();
    ids.removeAll(QString());
    return ids;
}

TEST(AppDemo, TheSosBecomesARedCaseOnTheConsoleWithTheAlarm)
{
    testing_support::TestState t;
    SystemClock clock;
    t.state.clock = &clock;
    t.state.programFolder = qEnvironmentVariable("DV_BIN");

    // The scenario's pauses, the heartbeat's 30 s among them, go a hundred times faster.
    DemoServer server(100);
    ASSERT_FALSE(server.port.isEmpty()) << "the demo server did not start";
    ASSERT_EQ(server.seedDataFolder(), 0);

    AppServices services(t.state);
    ClientStartup startup(t.state, services);
    bool windowOpen = false;
    ASSERT_EQ(startup.Main({QStringLiteral("/-nosip")}, &windowOpen), ClientStartup::Outcome::Continue);
    ASSERT_TRUE(windowOpen);
    LoginWindow* login = shownWindow<LoginWindow>();
    ASSERT_TRUE(login);
    QTest::keyClicks(login->userName(), QStringLiteral("newcomer"));
    QTest::keyClicks(login->password(), QStringLiteral("anything"));
    QElapsedTimer sinceLogin;
    sinceLogin.start();
    QTest::mouseClick(login->okButton(), Qt::LeftButton);

    frmZRVConsole* console = nullptr;
    const bool caseShown = spinUntil(
        [&] {
            console = shownWindow<frmZRVConsole>();
            return console && !openRedCases(*console).isEmpty();
        },
        60000);
    testing_support::reportMs("login_to_red_case_ms", "from the login to the red case", sinceLogin.elapsed());
    ASSERT_TRUE(caseShown) << t.logTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(openRedCases(*console), QStringList{QStringLiteral("7EA0000000000000000000000CASE")});
    EXPECT_EQ(shownWindow<LoginWindow>(), nullptr);

    const alarm_player::Request alarm = alarm_player::decodeRequest(
        testing_support::readFile(alarm_player::controlFilePath(t.state.appSettings.SysPath)));
    EXPECT_TRUE(alarm.play);
    EXPECT_FALSE(alarm.terminate);
    EXPECT_EQ(QFileInfo(alarm.filename).fileName(), QStringLiteral("Siren.wav"));

    // Well past where the scenario once ended (four heartbeats, then LFA), the link still holds.
    const auto heartbeats = [&t] {
        return t.logTexts().filter(QStringLiteral("SENDING HEARTBEAT ACK")).size();
    };
    EXPECT_TRUE(spinUntil([&] { return heartbeats() >= 10 || !server.running(); }, 60000));
    EXPECT_GE(heartbeats(), 10);
    EXPECT_TRUE(server.running());
    const connection_record& link = t.state.wsConn.front();
    EXPECT_TRUE(link.connected);
    EXPECT_EQ(link.LOGIN_STATE, LOGIN_OK);
    EXPECT_EQ(t.logTexts().filter(QStringLiteral("HELLO EXPIRY")), QStringList());
}

} // namespace
