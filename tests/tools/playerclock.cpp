/*
 * Waits on a player's own clock through waitUntilOwn and adds the awaited thing's name only to a
 * failure.
 */
#include "playerclock.h"

namespace alarm_harness {

::testing::AssertionResult waitFor(const std::function<bool()>& done, const std::string& what, qint64 player,
                                   int limitMs)
{
    ::testing::AssertionResult result = testing_support::waitUntilOwn(done, player, limitMs);
    if (!result)
        result << ": no " << what;
    return result;
}

} // namespace alarm_harness
