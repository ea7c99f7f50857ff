// A burst of new red cases in one read of the server socket, through the program's own wiring:
// the host window's dispatcher hands each to the message handler, whose alarm requests go to the
// program's alarm player, and the console shows the cases.
#include "app/desktopsystem.h"
#include "app/handlersink.h"
#include "common/alarmplayer.h"
#include "common/cp1252.h"
#include "common/sshtunnel.h"
#include "connection/hostwindow.h"
#include "connectiontestkit.h"
#include "console/ui/trayform.h"
#include "playerclock.h"
#include "programconsole.h"
#include "redburst.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <gtest/gtest.h>
#include <vector>

using namespace cases_test;

namespace {

// The program's launcher, counting the player's starts.
class CountingLauncher final : public Launcher
{
public:
    Start startDetached(const Request& request, qint64* pid) override
    {
        qint64 started = 0;
        const Start result = m_real.startDetached(request, &started);
        if (result == Start::Started && QFileInfo(request.program).fileName() == alarm_player::kProgramName)
            players.push_back(started);
        if (pid)
            *pid = started;
        return result;
    }
    std::vector<qint64> players;

private:
    ProcessLauncher m_real;
};

void soundTheSiren(AppState& state, const QString& siren)
{
    state.appSettings.lw_red_audioNotifyFile = siren;
    state.appSettings.lw_red_playaudionotify = true;
    state.appSettings.lw_red_playunmanaged = true;
    state.appSettings.lw_red_playsilentmode = true;
}

} // namespace

// Started by the program's launcher, the player is the real one, logging what it would play.
TEST(AppAlarmBurst, FiftyNewRedCasesInOneReadStartThePlayerOnceForTheSiren)
{
    qputenv("QDX_DVAP27_LOG_ONLY", "1");
    ProgramConsole p(ProgramConsole::Alarm::Player);
    CountingLauncher launcher;
    AppState& state = p.k.state;
    state.launcher = &launcher;
    state.programFolder = qEnvironmentVariable("DV_BIN");
    const QString siren = state.programFolder + QStringLiteral("/Siren.wav");
    ASSERT_TRUE(QFile::exists(siren));
    soundTheSiren(state, siren);
    p.host.setCases(p.cases);
    p.host.loadConsole();
    p.host.window()->show();

    HandlerSink sink(p.cases.handler, p.cases.responders);
    HostServices services;
    services.messages = &sink;
    connection_testkit::FakeSocket socket;
    HostWindow host(state, socket, services, false);
    socket.deliver(newRedCases(QStringLiteral("BURST"), 0, 50));
    ASSERT_EQ(p.k.count(p.k.message(), "SELECT COUNT(*) FROM alertcase WHERE case_id LIKE 'BURST%'"), 50);
    EXPECT_EQ(p.k.t.logTexts().filter(QStringLiteral("set_alarm() ")).size(), 100)
        << "each case asks twice, and each request is logged";

    QCoreApplication::processEvents();
    EXPECT_EQ(launcher.players.size(), 1u);
    const alarm_player::Request asked = alarm_player::decodeRequest(
        testing_support::readFile(alarm_player::controlFilePath(state.appSettings.SysPath)));
    EXPECT_EQ(asked, (alarm_player::Request{siren, true, true, false}));

    // The players end on the stop, the next start handing it over.
    p.player.set_alarm(QString(), false, false, true);
    QCoreApplication::processEvents();
    qunsetenv("QDX_DVAP27_LOG_ONLY");
    for (const qint64 pid : launcher.players) {
        EXPECT_TRUE(alarm_harness::waitFor([pid] { return !testing_support::ownMs(pid); }, "end", pid))
            << "player " << pid << " still runs";
    }
    p.host.unload();
}

// The tray's Exit while alerts of a burst wait their turn: they are stored first, and the stop is
// what the player is left with.
TEST(AppAlarmBurst, TheTraysExitStoresTheWaitingAlertsBeforeItsStop)
{
    ProgramConsole p(ProgramConsole::Alarm::Player);
    AppState& state = p.k.state;
    const QString siren = p.k.t.sandbox.file(QStringLiteral("siren.wav"));
    testing_support::writeFile(siren, "RIFF");
    soundTheSiren(state, siren);
    mod_ssh ssh(state, {});
    DesktopSystemControl system(ssh, p.player);
    HandlerSink sink(p.cases.handler, p.cases.responders);
    HostServices services;
    services.messages = &sink;
    connection_testkit::FakeSocket socket;
    HostWindow host(state, socket, services, false);
    host.setSliceBudgetMs(0);
    p.host.setHostWindow({[] { return true; }, [] { return false; }, [&host] { host.Form_Unload(); },
                          [&host] { host.handleReceived(); }, [] { return QString(); }, &system});
    p.host.setCases(p.cases);
    p.host.loadConsole();
    p.host.loadTray();
    p.host.window()->show();

    socket.deliver(newRedCases(QStringLiteral("EXIT"), 0, 3));
    ASSERT_TRUE(host.receivedWaiting());
    p.k.t.popupMenu.choices = {6};
    p.host.tray()->trayMouse(TrayMouse::RightButtonUp);
    EXPECT_EQ(p.k.count(p.k.message(), "SELECT COUNT(*) FROM alertcase WHERE case_id LIKE 'EXIT%'"), 3);
    EXPECT_EQ(p.k.t.logTexts().filter(QStringLiteral("set_alarm() ")).last(),
              QStringLiteral("set_alarm() , False, False, True"));
    QCoreApplication::processEvents();
    EXPECT_EQ(alarm_player::decodeRequest(
                  testing_support::readFile(alarm_player::controlFilePath(state.appSettings.SysPath))),
              (alarm_player::Request{QString(), false, false, true}));
}

// SIGTERM to the program while the siren of an unmanaged red case repeats (the demo's SOS opens
// it): its exit tells the player to stop as the tray's Exit does, once what has arrived is
// stored, and the siren does not outlive the console. The player logs what it would play.
TEST(AppAlarmBurst, SigtermStopsTheSirenAsTheTraysExitDoes)
{
    testing_support::TestState t;
    connection_testkit::DemoServer server;
    ASSERT_FALSE(server.port.isEmpty()) << "the demo server did not start";
    ASSERT_EQ(server.seedDataFolder(), 0);
    const QString siren = qEnvironmentVariable("DV_BIN") + QStringLiteral("/Siren.wav");
    soundTheSiren(t.state, siren);
    connection_testkit::prepareDataFolder(t.state, t.sandbox, server.port.toUShort(),
                                          QStringLiteral("newcomer"), QStringLiteral("anything"));

    QProcess console;
    console.setProcessEnvironment(connection_testkit::consoleEnvironment(t.sandbox, {.alarmLogsOnly = true}));
    console.start(qEnvironmentVariable("DV_BIN") + QStringLiteral("/dovrane"), {QStringLiteral("/-nosip")});
    ASSERT_TRUE(console.waitForStarted());
    // The player's log, as "<pid>\t<text>".
    const auto playerLog = [&t] {
        QStringList texts;
        const QString log = cp1252::toUnicode(
            testing_support::readFile(t.state.appSettings.SysPath + QStringLiteral("qdx_dvap27.log")));
        for (const QString& line : log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            texts << line.section(QLatin1Char('\t'), 1);
        return texts;
    };
    QString pid;
    // By the console's clock: it logs in, takes the SOS in after the scenario's pauses and starts
    // the player, and then waits as the player comes to play.
    const ::testing::AssertionResult sounding = testing_support::spinUntilOwn(
        [&] {
            const QStringList playing =
                playerLog().filter(QLatin1String("\tplay ") + siren + QLatin1String(", repeating"));
            pid = playing.value(0).section(QLatin1Char('\t'), 0, 0);
            return !pid.isEmpty();
        },
        console.processId(),
        connection_testkit::consoleLoginLimitMs() + server.pausesMs() + alarm_harness::kPlayerLimitMs);
    console.terminate();
    const ::testing::AssertionResult ended =
        testing_support::spinUntilFinishedOwn(console, testing_support::kProgramStepMs);
    if (!ended)
        console.kill();
    ASSERT_TRUE(sounding)
        << connection_testkit::consoleLogTexts(t.sandbox).join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(ended);
    EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);

    const QStringList log = connection_testkit::consoleLogTexts(t.sandbox);
    const qsizetype ending = log.indexOf(QStringLiteral("dovrane ending on SIGTERM"));
    ASSERT_GE(ending, 0);
    EXPECT_TRUE(log.mid(ending).contains(QStringLiteral("set_alarm() , False, False, True")))
        << log.mid(ending).join(QLatin1Char('\n')).toStdString();
    const qint64 player = pid.toLongLong();
    EXPECT_TRUE(alarm_harness::waitFor([player] { return !testing_support::ownMs(player); }, "end", player))
        << "the siren still sounds";
    EXPECT_TRUE(playerLog().contains(pid + QStringLiteral("\tterminate")))
        << playerLog().join(QLatin1Char('\n')).toStdString();
    // A player left by a failure is stopped by its id.
    if (testing_support::ownMs(player))
        ::kill(pid_t(player), SIGKILL);
}
