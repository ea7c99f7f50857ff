// The real console on a virtual display of the tests' own, in a desktop session of the tests' own,
// against the scripted alerting server, ended from outside while a burst of new red cases that it has
// read waits to be stored: its display goes away (the X server killed, or terminated), it is hung up
// on, or the desktop session ends. The protocol acknowledges no alert, so the server never sends one
// again: whatever the console read and did not store is lost for good.
#include "alertserver/scenario.h"
#include "alertserver/scriptedserver.h"
#include "connectiontestkit.h"
#include "console/consoleonscreen.h"
#include "redburst.h"
#include "sessionmanager.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <SQLiteCpp/SQLiteCpp.h>
#include <csignal>
#include <gtest/gtest.h>

using namespace connection_testkit;
using testing_support::kProgramStepMs;
using testing_support::spinUntilFinishedOwn;
using testing_support::spinUntilOwn;

namespace {

constexpr int kAlerts = 1000;

class OutsideEnd : public ::testing::Test
{
protected:
    // The login of one run of the console, answered.
    static QString login()
    {
        return QStringLiteral("expect_connect timeout=20000\nexpect LGR timeout=30000\n"
                              "send LGT OP01 \"\" \"\" {date} {time}\nexpect ACK\n");
    }

    // The display, the session, and the server playing the scenario, where `{burst}` stands for
    // the burst's file and `{one}` for a file of one more new red case, "OPEN0"; then the console on
    // the display and in the session, once it has logged in.
    void start(const QString& scenario)
    {
        display = std::make_unique<VirtualDisplay>(ts.sandbox.file(QStringLiteral("xvfb")));
        if (display->exitCode() == 77)
            GTEST_SKIP() << "no Xvfb, trayer or xdotool on this machine";
        ASSERT_EQ(display->exitCode(), 0) << display->failure().toStdString();
        ASSERT_FALSE(session.address().isEmpty()) << session.error().toStdString();
        const QString burst = ts.sandbox.file(QStringLiteral("burst.bin"));
        testing_support::writeFile(burst, cases_test::newRedCases(QStringLiteral("GONE"), 0, kAlerts));
        const QString one = ts.sandbox.file(QStringLiteral("one.bin"));
        testing_support::writeFile(one, cases_test::newRedCases(QStringLiteral("OPEN"), 0, 1));
        QString error;
        const auto steps = parseScenario(
            QString(scenario).replace(QStringLiteral("{burst}"), burst).replace(QStringLiteral("{one}"), one),
            ScenarioOptions{QString(), ts.state.appSettings.crypto}, &error);
        ASSERT_TRUE(steps) << error.toStdString();
        server = std::make_unique<ScriptedServer>(*steps);
        ASSERT_TRUE(server->listen());
        prepareDataFolder(ts.state, ts.sandbox, server->port(), QStringLiteral("alice"),
                          QStringLiteral("pw"));
        addCaseParties(ts.state);
        server->start();
        qputenv("QDX_DVAP27_LOG_ONLY", "1");
        qputenv("SESSION_MANAGER", session.address().toLocal8Bit());
        ASSERT_TRUE(startConsole(console, display.get(), server.get()));
        ASSERT_TRUE(spinUntilOwn([this] { return loggedIn(1) && session.members() == 1; },
                                 console.processId(), consoleLoginLimitMs()))
            << log().toStdString();
    }

    bool loggedIn(int run) const
    {
        for (const ScriptedServer::Received& packet : server->received())
            if (packet.connection == run && packet.packet == "ACK")
                return true;
        return false;
    }

    // The console has ended by itself; every alert of the burst is stored, and the event log says
    // why the console ended and how many it stored on its way out.
    void expectEndedStoringTheBurst(const QString& why)
    {
        const ::testing::AssertionResult ended = spinUntilFinishedOwn(console, kProgramStepMs);
        if (!ended)
            console.kill();
        ASSERT_TRUE(ended) << log().toStdString();
        EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(count("SELECT count(*) FROM alertcase WHERE case_id LIKE 'GONE%'"), kAlerts);
        EXPECT_EQ(count("SELECT count(*) FROM inbox WHERE message_source_id LIKE 'GONE%'"), kAlerts);
        const QStringList lines = consoleLogTexts(ts.sandbox);
        const qsizetype ending = lines.indexOf(why);
        ASSERT_GE(ending, 0) << log().toStdString();
        const QRegularExpression storedLine(
            QStringLiteral("^dovrane stored \\d+ received messages on its way out$"));
        const qsizetype stored = lines.indexOf(storedLine, ending);
        EXPECT_GT(stored, ending) << log().toStdString();
        EXPECT_GT(lines.indexOf(QStringLiteral("dovrane Terminated"), ending), stored);
    }

    int count(const char* sql) const
    {
        SQLite::Database messages(
            (ts.state.appSettings.SysPath + QStringLiteral("kv_message.mdb")).toStdString(),
            SQLite::OPEN_READONLY);
        return messages.execAndGet(sql).getInt();
    }

    QString log() const { return consoleLogTexts(ts.sandbox).join(QLatin1Char('\n')); }

    testing_support::TestState ts;
    SessionManager session;
    std::unique_ptr<VirtualDisplay> display;
    std::unique_ptr<ScriptedServer> server;
    QProcess console;
};

struct End
{
    const char* name;
    enum
    {
        DisplayKilled,
        DisplayTerminated,
        HungUp,
        SessionEnded,
    } how;
    const char* logged;
};

const End kEnds[] = {
    {"TheDisplayKilled", End::DisplayKilled, "dovrane ending, its display gone"},
    {"TheDisplayTerminated", End::DisplayTerminated, "dovrane ending, its display gone"},
    {"HungUp", End::HungUp, "dovrane ending on SIGHUP"},
    {"TheSessionEnded", End::SessionEnded, "dovrane ending, told to quit"},
};

class EndedFromOutside : public OutsideEnd, public ::testing::WithParamInterface<End>
{
};

// The burst comes in one write right behind the login, and the console has taken it all in a second
// later. The run after it, on the same data folder, logs in.
TEST_P(EndedFromOutside, EveryAlertReadIsStoredAndTheConsoleComesUpWholeAgain)
{
    start(login() + QStringLiteral("rawfile \"{burst}\"\nexpect_close timeout=60000\n") + login() +
          QStringLiteral("expect_close timeout=60000\n"));
    ASSERT_FALSE(HasFatalFailure() || IsSkipped());
    spin(1000);
    switch (GetParam().how) {
    case End::DisplayKilled:
        ASSERT_TRUE(display->signalServer(SIGKILL));
        break;
    case End::DisplayTerminated:
        ASSERT_TRUE(display->signalServer(SIGTERM));
        break;
    case End::HungUp:
        ASSERT_EQ(::kill(pid_t(console.processId()), SIGHUP), 0);
        break;
    case End::SessionEnded:
        session.endSession();
        break;
    }
    expectEndedStoringTheBurst(QLatin1String(GetParam().logged));
    ASSERT_FALSE(HasFatalFailure());

    // Offscreen, whatever became of the display.
    QProcess again;
    ASSERT_TRUE(startConsole(again, nullptr, server.get()));
    const ::testing::AssertionResult up =
        spinUntilOwn([this] { return loggedIn(2); }, again.processId(), consoleLoginLimitMs());
    again.terminate();
    if (!spinUntilFinishedOwn(again, kProgramStepMs))
        again.kill();
    ASSERT_TRUE(up) << log().toStdString();
    EXPECT_TRUE(server->outcome().passed) << server->outcome().message.toStdString();
    EXPECT_EQ(QDir(ts.state.appSettings.SysPath).entryList({QStringLiteral("*.corrupted")}), QStringList())
        << "a database was found damaged";
    EXPECT_EQ(count("SELECT count(*) FROM alertcase WHERE case_id LIKE 'GONE%'"), kAlerts);
}

INSTANTIATE_TEST_SUITE_P(Ends, EndedFromOutside, ::testing::ValuesIn(kEnds),
                         [](const ::testing::TestParamInfo<End>& info) { return info.param.name; });

// The operator has the case menu's Close Case dialog open on the first case, from the keyboard,
// when the burst comes; the display goes while the console stores it under the dialog.
TEST_F(OutsideEnd, UnderAnOpenDialogEveryAlertReadIsStoredAsTheDisplayGoes)
{
    start(login() +
          QStringLiteral("rawfile \"{one}\"\nhold burst\nrawfile \"{burst}\"\nexpect_close timeout=60000\n"));
    ASSERT_FALSE(HasFatalFailure() || IsSkipped());
    const QString loaded = QStringLiteral("get_case_alerts() Case OPEN0 loaded successfully");
    QString window;
    ASSERT_TRUE(spinUntilOwn(
        [&] {
            window = display->visibleWindow(QStringLiteral("Wendrel Dovrane - Version"));
            return !window.isEmpty() && consoleLogTexts(ts.sandbox).contains(loaded);
        },
        console.processId(), kProgramStepMs))
        << "the console did not come up on the case";
    // The case menu, by the right button on the case list; its third item closes the case.
    console_on_screen::placeConsole(*display, window);
    const auto visibleWindows = [&] {
        return display
            ->xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                       QString::number(console.processId())})
            .count(QLatin1Char('\n'));
    };
    const qsizetype before = visibleWindows();
    const QPoint at = console_on_screen::caseGridMiddle();
    display->xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                      QString::number(at.x()), QString::number(at.y())});
    display->xdotool({QStringLiteral("click"), QStringLiteral("3")});
    ASSERT_TRUE(spinUntilOwn([&] { return visibleWindows() > before; }, console.processId(), kProgramStepMs))
        << "no menu popped up";
    display->xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100"),
                      QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                      QStringLiteral("Return")});
    ASSERT_TRUE(spinUntilOwn([&] { return !display->visibleWindow(QStringLiteral("Close Case")).isEmpty(); },
                             console.processId(), kProgramStepMs))
        << "no Close Case dialog came up\n"
        << log().toStdString();

    server->cue("burst");
    ASSERT_TRUE(spinUntilOwn([&] { return log().contains(QLatin1String("Case Created GONE0")); },
                             console.processId(), kProgramStepMs));
    ASSERT_TRUE(display->signalServer(SIGKILL));
    expectEndedStoringTheBurst(QStringLiteral("dovrane ending, its display gone"));
    EXPECT_EQ(count("SELECT count(*) FROM alertcase WHERE case_id = 'OPEN0'"), 1);
}

} // namespace
