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
#include "console/caseselection.h"
#include "console/ui/consolewindow.h"
#include "console/ui/trayform.h"
#include "messages/codes.h"
#include "programconsole.h"
#include "protocol/fields.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTableView>
#include <QTest>

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <utility>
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

// The cases' lone workers, when given, one case each in turn.
QByteArray newRedCases(const QString& prefix, int count, const QStringList& workers = {})
{
    QByteArray packets;
    for (int n = 0; n < count; ++n) {
        msg_record m = alert(prefix + QString::number(n), MEDIA_CASE_OPENED, ALERT_RED);
        if (!workers.isEmpty())
            m.asset_id = m.message_source_pid = workers[n % workers.size()];
        QString line;
        msg_to_packet(m, line);
        packets += wire::toWire(line);
    }
    return packets;
}

// Runs a check on each event of one type that reaches the object, before the object has it.
class EventWatch final : public QObject
{
public:
    EventWatch(QObject& watched, QEvent::Type type, std::function<void()> check)
        : m_watched(watched), m_type(type), m_check(std::move(check))
    {
        watched.installEventFilter(this);
    }
    ~EventWatch() override { m_watched.removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_type)
            m_check();
        return false;
    }

private:
    QObject& m_watched;
    QEvent::Type m_type;
    std::function<void()> m_check;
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
    socket.deliver(newRedCases(QStringLiteral("BURST"), 50));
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
    for (const qint64 pid : launcher.players)
        EXPECT_TRUE(
            QTest::qWaitFor([pid] { return !QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }, 10000))
            << "player " << pid << " still runs";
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

    socket.deliver(newRedCases(QStringLiteral("EXIT"), 3));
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

// One packet a slice, as a machine too busy for more gives it: whenever the window may paint
// (after every turn of the event loop, and as it asks to), the highlighted case, the lone worker's
// I.D, the alert list and the case commands are of one case. The burst brings a case on show at
// most about four times a second, and its last case once it is through.
TEST(AppAlarmBurst, WhatIsOnShowIsOneCaseWheneverTheConsolePaintsInABurst)
{
    ProgramConsole p;
    AppState& state = p.k.state;
    QStringList workers;
    for (int n = 0; n < 8; ++n) {
        workers << QStringLiteral("W%1").arg(n, 3, 10, QLatin1Char('0'));
        p.k.addUser(workers.back(), QStringLiteral("Worker %1").arg(n));
    }
    p.host.setCases(p.cases);
    p.host.loadConsole();
    frmZRVConsole& console = *p.host.window();
    console.show();
    HandlerSink sink(p.cases.handler, p.cases.responders);
    HostServices services;
    services.messages = &sink;
    services.console = &p.host;
    connection_testkit::FakeSocket socket;
    HostWindow host(state, socket, services, false);
    host.setSliceBudgetMs(0);
    // The load's own re-selection is not the burst's.
    p.cases.lists.tmrClickManagedCase().stop();

    GridModel& red = p.cases.lists.caseGrid(CaseLists::RedOpen);
    GridModel& alerts = p.cases.lists.alertGrid(CaseLists::RedOpen);
    auto* redView = console.findChild<QTableView*>("grid_opencases");
    auto* idBox = console.findChild<QLineEdit*>("txtProfile_3");
    auto* take = console.findChild<QAction*>("case_deal");
    ASSERT_TRUE(redView && idBox && take);
    const auto oneCase = [&](const char* when) {
        const QModelIndex highlighted = redView->selectionModel()->currentIndex();
        const QString caseId = highlighted.isValid() ? red.caseId(highlighted.row()) : QString();
        const QString worker = caseId.isEmpty() ? QString() : workers[caseId.mid(5).toInt() % workers.size()];
        EXPECT_EQ(idBox->text(), worker) << when << ", highlighted " << caseId.toStdString();
        EXPECT_EQ(red.highlightedRow(), highlighted.row()) << when;
        for (int row = 0; row < alerts.entries(); ++row)
            EXPECT_EQ(alerts.caseId(row), caseId) << when << ", alert row " << row;
        EXPECT_EQ(take->isEnabled(), !caseId.isEmpty()) << when;
    };
    int paints = 0;
    int listPaints = 0;

    constexpr int kCases = 60;
    constexpr int kTurnMs = 10;
    socket.deliver(newRedCases(QStringLiteral("BURST"), kCases, workers));
    int turns = 0;
    {
        const EventWatch painting(console, QEvent::UpdateRequest, [&] {
            ++paints;
            oneCase("as the console paints");
        });
        const EventWatch listPainting(*redView->viewport(), QEvent::Paint, [&] { ++listPaints; });
        while (host.receivedWaiting() && turns < 10 * kCases) {
            p.k.t.clock.advanceMs(kTurnMs);
            QCoreApplication::processEvents();
            oneCase("after a turn");
            ++turns;
            // The operator's click in the burst is answered on the screen at once.
            if (turns == kCases / 2) {
                const int before = listPaints;
                QTest::mouseClick(redView->viewport(), Qt::LeftButton, {},
                                  redView->visualRect(red.index(0, 1)).center());
                QCoreApplication::processEvents();
                EXPECT_GT(listPaints, before) << "the click painted";
                EXPECT_EQ(idBox->text(), workers[0]);
            }
        }
        QCoreApplication::processEvents();
        oneCase("after the burst");
        // The paints held in the burst come as the burst ends, and the console paints again.
        const int before = listPaints;
        red.setBackground(red.currentRow(), 1, 1, GridModel::Background::White);
        EXPECT_TRUE(QTest::qWaitFor([&] { return listPaints > before; }, 5000)) << "the list paints after it";
    }

    ASSERT_EQ(red.entries(), kCases);
    EXPECT_EQ(red.caseId(red.currentRow()), QStringLiteral("BURST%1").arg(kCases - 1));
    // The last case's own first message is its alert row.
    ASSERT_EQ(alerts.entries(), 1);
    EXPECT_EQ(alerts.iconKey(0, 4), "caseopened");
    EXPECT_GT(paints, 0);
    // Up to date, and painted, a few times a second, besides the operator's click.
    const int upToDate = turns * kTurnMs / CaseSelection::kForwardIntervalMs + 2;
    const qsizetype shown = p.k.t.logTexts().filter(QStringLiteral(" loaded successfully")).size();
    EXPECT_LE(shown, upToDate + 1) << "in " << turns << " turns";
    EXPECT_LE(listPaints, upToDate + 2) << "in " << turns << " turns";
    p.host.unload();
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
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("DV_PROMPTS"), QStringLiteral("stderr"));
    env.insert(QStringLiteral("QDX_DVAP27_LOG_ONLY"), QStringLiteral("1"));
    console.setProcessEnvironment(env);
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
    const bool sounding = connection_testkit::spinUntil(
        [&] {
            const QStringList playing =
                playerLog().filter(QLatin1String("\tplay ") + siren + QLatin1String(", repeating"));
            pid = playing.value(0).section(QLatin1Char('\t'), 0, 0);
            return !pid.isEmpty();
        },
        60000);
    console.terminate();
    const bool ended = console.waitForFinished(30000);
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
    const auto playerEnded = [&pid] { return !QFileInfo::exists(QStringLiteral("/proc/") + pid); };
    EXPECT_TRUE(connection_testkit::spinUntil(playerEnded, 10000)) << "the siren still sounds";
    EXPECT_TRUE(playerLog().contains(pid + QStringLiteral("\tterminate")))
        << playerLog().join(QLatin1Char('\n')).toStdString();
    // A player left by a failure is stopped by its id.
    if (!playerEnded())
        ::kill(pid_t(pid.toLongLong()), SIGKILL);
}
