#pragma once

#include <QElapsedTimer>
#include <QProcess>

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

// The own time a process takes from now, read whenever elapsedMs() is asked. Once the process has
// ended it keeps what the process had at most: its time at the last reading and all the time
// between that reading and the one that found it ended.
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

// The same until the process ends; its end is then taken in.
::testing::AssertionResult spinUntilFinishedOwn(QProcess& process, qint64 limitMs);

} // namespace testing_support
