/*
 * Checks that a CsCount stays set as long as at least one CsHold counts on it.
 */
#include "common/cshold.h"

#include <gtest/gtest.h>
#include <optional>

TEST(CommonCsHold, SetWhileAnyHolderRemainsWhateverTheOrderOfRelease)
{
    CsCount cs;
    std::optional<CsHold> first(std::in_place, cs);
    CsHold second(cs);
    EXPECT_TRUE(cs.isSet());
    EXPECT_EQ(cs.holders(), 2);

    // The first holder lets go before the second: the second still holds it.
    first.reset();
    EXPECT_TRUE(cs.isSet());
    second.release();
    EXPECT_FALSE(cs.isSet());
    EXPECT_EQ(cs.holders(), 0);
}

TEST(CommonCsHold, UnheldReleaseAndSecondHoldChangeNothing)
{
    CsCount cs;
    CsHold other(cs);
    CsHold idle;
    idle.release();
    EXPECT_EQ(cs.holders(), 1);

    CsHold twice;
    twice.hold(cs);
    // Holding again adds nothing: with other the total stays 2, and of the two releases below only
    // the first counts, which leaves 1.
    twice.hold(cs);
    EXPECT_EQ(cs.holders(), 2);
    twice.release();
    twice.release();
    EXPECT_EQ(cs.holders(), 1);
    EXPECT_TRUE(other.held());
    EXPECT_FALSE(twice.held());
}
