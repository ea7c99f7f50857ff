#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>

#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace testing_support {

// How much of its own time one of the programs the tests run may take for a step that waits for
// nothing of its own: the console coming up, taking in what arrives or answering the operator, a
// helper doing its one job. A second or two at the most on a quiet machine. A loaded one stretches
// that several times over even by the program's own clock: the program also waits for its disk,
// the display and the programs it talks to, and they wait for a processor in turn.
inline constexpr int kProgramStepMs = 20'000;

// A process's own time since it started: its age less the longest that any of its threads has
// waited for a processor, which nothing the process does or sets bounds and a loaded machine
// stretches to seconds. Nothing once the process has ended.
std::optional<qint64> ownMs(qint64 pid);

// The own time a process takes from now, read whenever elapsedMs() is asked; never more than the
// time on the clock, which a thread that ends, its waits gone from the reading, would give. Once
// the process has ended it keeps what the process had at most: its time at the last reading and
// all the time between that reading and the one that found it ended.
class OwnClock
{
public:
    explicit OwnClock(qint64 pid);
    qint64 elapsedMs();
    // The process had ended at the last reading.
    bool ended() const { return m_final.has_value(); }

private:
    qint64 m_pid;
    qint64 m_from;
    qint64 m_last = 0;
    QElapsedTimer m_sinceStart;
    QElapsedTimer m_sinceReading;
    std::optional<qint64> m_final;
};

// Runs the event loop until the condition holds, for up to limitMs of the own time that the
// process with that pid takes from now: how long a step of another program may take, whatever a
// loaded machine keeps it waiting for a processor. A failure when the limit passes first, or when
// the process ends without the condition holding.
::testing::AssertionResult spinUntilOwn(const std::function<bool()>& condition, qint64 pid, qint64 limitMs);

// The same without running the event loop, as the code under test here stands still meanwhile.
::testing::AssertionResult waitUntilOwn(const std::function<bool()>& condition, qint64 pid, qint64 limitMs);
// Either until the process ends; its end is then taken in.
::testing::AssertionResult spinUntilFinishedOwn(QProcess& process, qint64 limitMs);
::testing::AssertionResult waitForFinishedOwn(QProcess& process, qint64 limitMs);
// What a program writes to its standard output when run to its end, waited for by its own clock
// for a step without running the event loop; nothing when it has not ended by then.
std::optional<QByteArray> outputOf(const QString& program, const QStringList& arguments);

// How much of this test's own time a step of the code under test here may take when nothing of
// the step's own bounds it: milliseconds of work on a quiet machine.
inline constexpr int kStepMs = 5000;

// Runs the event loop until the condition holds, for up to limitMs of this test's own time: how
// long a step of the code under test here may take, whatever a loaded machine keeps the test
// waiting for a processor. A failure when the limit passes first.
::testing::AssertionResult waitForOwn(const std::function<bool()>& condition, qint64 limitMs = kStepMs);
// The same until the spy has taken one more signal.
::testing::AssertionResult waitForOwn(QSignalSpy& spy, qint64 limitMs = kStepMs);

} // namespace testing_support
