#pragma once

#include "qdx_dvap27/playertiming.h"

#include <QElapsedTimer>

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace alarm_harness {

// A player's work on the way to anything the tests wait for: starting the program, loading the
// sound library, decoding a sound, a few passes of the tests' short sounds. A fraction of a second
// of a processor's time in all.
inline constexpr int kPlayerWorkMs = 5000;
// How much of its own time a player may take to reach anything the tests wait for: its own waits
// on the way (to start, to decode its sound, to end) and its work.
inline constexpr int kPlayerLimitMs =
    player_timing::kStartLimitMs + player_timing::kDecodeStallMs + player_timing::kEndLimitMs + kPlayerWorkMs;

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

// Waits until done() holds, for up to limitMs of the own time of the player with that pid; a failure
// names what was awaited.
::testing::AssertionResult waitFor(const std::function<bool()>& done, const std::string& what, qint64 player,
                                   int limitMs = kPlayerLimitMs);

} // namespace alarm_harness
