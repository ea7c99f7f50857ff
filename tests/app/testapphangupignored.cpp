// The real console started with the hang-up ignored, as nohup starts it (and as a script's background
// job has the interrupt ignored): it is meant to outlive its terminal.
#include "outsideend.h"

#include <csignal>

using namespace outside_end;
using testing_support::kProgramStepMs;
using testing_support::spinUntilOwn;

namespace {

// The hang-up leaves the console running: it comes up on a case the server sends after it. SIGTERM
// still ends it.
TEST_F(OutsideEnd, StartedIgnoringTheHangUpItGoesOnAfterOne)
{
    start(login() + QStringLiteral("hold after\nrawfile \"{first}\"\nexpect_close timeout=60000\n"), {}, {},
          [](QProcess& console) { console.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); }); });
    ASSERT_FALSE(HasFatalFailure() || IsSkipped());
    ASSERT_EQ(::kill(pid_t(console.processId()), SIGHUP), 0);
    // Time enough for a console that took the hang-up to act on it before the case comes.
    spin(1000);
    server->cue("after");
    ASSERT_TRUE(showsTheFirstCases()) << log().toStdString();
    EXPECT_EQ(console.state(), QProcess::Running);
    EXPECT_FALSE(log().contains(QLatin1String("ending on SIGHUP")));

    ASSERT_EQ(::kill(pid_t(console.processId()), SIGTERM), 0);
    ASSERT_TRUE(testing_support::spinUntilFinishedOwn(console, kProgramStepMs));
    EXPECT_TRUE(consoleLogTexts(ts.sandbox).contains(QStringLiteral("dovrane ending on SIGTERM")));
    EXPECT_EQ(count("SELECT count(*) FROM alertcase WHERE case_id = 'OPEN0'"), 1);
}

} // namespace
