#pragma once

#include "qdx_dvap27/playertiming.h"
#include "support/ownclock.h"

#include <functional>
#include <gtest/gtest.h>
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

// Waits until done() holds, for up to limitMs of the own time of the player with that pid; a failure
// names what was awaited.
::testing::AssertionResult waitFor(const std::function<bool()>& done, const std::string& what, qint64 player,
                                   int limitMs = kPlayerLimitMs);

} // namespace alarm_harness
