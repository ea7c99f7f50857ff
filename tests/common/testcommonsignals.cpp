/*
 * Checks that termination signals raised in the process come out as Qt signals from the event
 * loop, in the order they were raised, and how a signal ignored beforehand is treated. The
 * TerminationSignals object has to exist before a signal is raised, since the default action would
 * end the test program.
 */
#include "common/terminationsignals.h"
#include "support/ownclock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <csignal>
#include <gtest/gtest.h>

TEST(TerminationSignals, ArriveOnTheEventLoopInsteadOfEndingTheProcess)
{
    TerminationSignals terminations;
    ASSERT_TRUE(terminations.active());
    QList<int> received;
    QObject::connect(&terminations, &TerminationSignals::received,
                     [&received](int number) { received << number; });
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        ASSERT_EQ(std::raise(number), 0);
    // raise() returns after the handler has run, so an empty list shows that delivery waits for
    // the event loop.
    EXPECT_TRUE(received.isEmpty()) << "nothing of ours runs inside the handler";
    testing_support::waitForOwn([&] { return received.size() >= 3; });
    EXPECT_EQ(received, (QList<int>{SIGTERM, SIGINT, SIGHUP}));
}

// Started under nohup, or as a script's background job: the hang-up or the interrupt that the
// program was started with ignored stays ignored, and SIGTERM still arrives.
TEST(TerminationSignals, LeaveWhatTheProgramWasStartedIgnoringIgnored)
{
    for (const int ignored : {SIGHUP, SIGINT, SIGTERM}) {
        const auto previous = std::signal(ignored, SIG_IGN);
        {
            TerminationSignals terminations;
            ASSERT_TRUE(terminations.active());
            QList<int> received;
            QObject::connect(&terminations, &TerminationSignals::received,
                             [&received](int number) { received << number; });
            ASSERT_EQ(std::raise(ignored), 0);
            // Raised last, SIGTERM marks the end of the wait: a signal raised before it would have
            // arrived by then.
            ASSERT_EQ(std::raise(SIGTERM), 0);
            testing_support::waitForOwn([&] { return received.contains(SIGTERM); });
            const QList<int> expected =
                ignored == SIGTERM ? QList<int>{SIGTERM, SIGTERM} : QList<int>{SIGTERM};
            EXPECT_EQ(received, expected) << "ignored from the start: " << ignored;
        }
        // std::signal returns the disposition it replaces, so one call both restores the old one
        // and shows what the destructor left: SIG_DFL for SIGTERM, SIG_IGN for the other two.
        EXPECT_EQ(std::signal(ignored, previous), ignored == SIGTERM ? SIG_DFL : SIG_IGN) << ignored;
    }
}
