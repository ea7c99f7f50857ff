#pragma once

// The player's own time limits: how long it waits for each thing it waits for. Whoever waits for
// the player waits by them.
namespace player_timing {

// A lock held elsewhere is waited for this long; then the player goes on without it.
inline constexpr int kLockWaitMs = 10'000;
// Connecting to the running player, and handing it the request, take at most this long each.
inline constexpr int kSocketWaitMs = 2000;
// Time without a decoded piece after which a file counts as unreadable.
inline constexpr int kDecodeStallMs = 10'000;

// The longest a start waits before it has handed its request over or become the player: it looks
// for the running player under the shared lock and then alone, connecting and writing each time.
inline constexpr int kStartLimitMs = 2 * (kLockWaitMs + 2 * kSocketWaitMs);
// The longest a player with nothing left to play waits before it ends: for the lock alone, then
// for what a start that came meanwhile hands over.
inline constexpr int kEndLimitMs = kLockWaitMs + kSocketWaitMs;

} // namespace player_timing
