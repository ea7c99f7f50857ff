// The real console on a virtual display of the tests' own, in a desktop session of the tests' own,
// against the scripted alerting server, ended from outside while a burst of new red cases that it has
// read waits to be stored: its display goes away (the X server killed, or terminated), it is hung up
// on, or the desktop session ends.
#include "console/consoleonscreen.h"
#include "outsideend.h"
#include "sessionmanager.h"

#include <QDir>

#include <csignal>

using namespace outside_end;
using testing_support::kProgramStepMs;
using testing_support::spinUntilFinishedOwn;
using testing_support::spinUntilOwn;

namespace {

// The console in the tests' desktop session.
class InSession : public OutsideEnd
{
protected:
    void start(const QString& scenario)
    {
        ASSERT_FALSE(session.address().isEmpty()) << session.error().toStdString();
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("SESSION_MANAGER"), session.address());
        OutsideEnd::start(scenario, environment);
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(
            spinUntilOwn([this] { return session.members() == 1; }, console.processId(), kProgramStepMs));
    }

    SessionManager session;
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

class EndedFromOutside : public InSession, public ::testing::WithParamInterface<End>
{
};

// The burst comes in one write right behind the login, and the console has taken it all in a second
// later. The run after it, on the same data folder, logs in.
TEST_P(EndedFromOutside, EveryAlertReadIsStoredAndTheConsoleComesUpWholeAgain)
{
    start(login() + QStringLiteral("rawfile \"{burst}\"\nexpect_close timeout=60000\n") +
          login(kProgramStepMs) + QStringLiteral("expect_close timeout=60000\n"));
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
    EXPECT_EQ(count("SELECT count(*) FROM alertcase WHERE case_id LIKE 'GONE%'"), alerts);
}

INSTANTIATE_TEST_SUITE_P(Ends, EndedFromOutside, ::testing::ValuesIn(kEnds),
                         [](const ::testing::TestParamInfo<End>& info) { return info.param.name; });

// The operator has the case menu's Close Case dialog open on the first case, from the keyboard,
// when the burst comes; the display goes while the console stores it under the dialog.
TEST_F(OutsideEnd, UnderAnOpenDialogEveryAlertReadIsStoredAsTheDisplayGoes)
{
    start(
        login() +
        QStringLiteral("rawfile \"{first}\"\nhold burst\nrawfile \"{burst}\"\nexpect_close timeout=60000\n"));
    ASSERT_FALSE(HasFatalFailure() || IsSkipped());
    ASSERT_TRUE(showsTheFirstCases()) << "the console did not come up on the case";
    const QString window = display->visibleWindow(QStringLiteral("Wendrel Dovrane - Version"));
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
