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
    EXPECT_TRUE(received.isEmpty()) << "nothing of ours runs inside the handler";
    testing_support::waitForOwn([&] { return received.size() >= 3; });
    EXPECT_EQ(received, (QList<int>{SIGTERM, SIGINT, SIGHUP}));
}
