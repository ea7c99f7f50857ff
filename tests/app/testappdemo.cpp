// The demonstration as scripts/run.sh gives it to a newcomer: the bundled server plays the demo
// scenario, demoseed points a fresh data folder at it, and the whole console starts over that
// folder (offscreen, in this process). The operator logs in with any name and password; the lone
// worker's SOS must become a red case on a console that comes up by itself, with the alarm
// playing and no login window left; then the server holds the link for as long as the console
// runs, its heartbeats answered, and never sends it away.
#include "connection/hostcontext.h"
#include "connection/ui/loginwindow.h"
#include "console/ui/consolewindow.h"
#include "democonsole.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using connection_testkit::spinUntil;

namespace {

class AppDemo : public DemoConsole
{
};

TEST_F(AppDemo, TheSosBecomesARedCaseOnTheConsoleWithTheAlarm)
{
    logIn();
    ASSERT_FALSE(HasFatalFailure());

    frmZRVConsole* console = consoleWithARedCase();
    testing_support::reportMs("login_to_red_case_ms", "from the login to the red case", sinceLogin.elapsed());
    ASSERT_TRUE(console) << t.logTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(openRedCases(*console), QStringList{QStringLiteral("7EA0000000000000000000000CASE")});
    EXPECT_EQ(shownWindow<LoginWindow>(), nullptr);

    const alarm_player::Request sounded = alarmOnceSounded();
    EXPECT_TRUE(sounded.play);
    EXPECT_FALSE(sounded.terminate);
    EXPECT_EQ(QFileInfo(sounded.filename).fileName(), QStringLiteral("Siren.wav"));

    // Well past where the scenario once ended (four heartbeats, then LFA), the link still holds: ten
    // heartbeats at the scenario's pace, unless the server ends first, an ACK not in time.
    const auto heartbeats = [this] {
        return t.logTexts().filter(QStringLiteral("SENDING HEARTBEAT ACK")).size();
    };
    constexpr int kHeartbeats = 10;
    const connection_testkit::DemoServer::Heartbeat beat = server->heartbeat();
    ASSERT_GT(beat.everyMs, 0);
    EXPECT_TRUE(spinUntil([&] { return heartbeats() >= kHeartbeats || !server->running(); },
                          kHeartbeats * beat.everyMs + beat.timeoutMs + testing_support::kLoadSlackMs));
    EXPECT_GE(heartbeats(), kHeartbeats);
    EXPECT_TRUE(server->running());
    const connection_record& link = t.state.wsConn.front();
    EXPECT_TRUE(link.connected);
    EXPECT_EQ(link.LOGIN_STATE, LOGIN_OK);
    EXPECT_EQ(t.logTexts().filter(QStringLiteral("HELLO EXPIRY")), QStringList());
}

} // namespace
