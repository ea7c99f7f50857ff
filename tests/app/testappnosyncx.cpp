// The burst's console on an X display that keeps no clock for it to ask: the Xvfb fixture's display
// as an X server without the SYNC extension shows it, through the tests' relay.
#include "burstondisplay.h"

// Clicks on Manage on the display, each a second after a new case came on show, or made before the
// next case came and read after it did, at once or long after: each takes the case on the screen
// at it, read by the input's stamps alone, and the event log says once that input is so read.
TEST_F(BurstOnDisplay, ClicksOnADisplayWithoutSyncAreReadByTheirStampsAndTheLogSaysSoOnce)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ASSERT_TRUE(manage && pointAt(*manage));
    aClickASecondAfterTakes(0);
    aClickBeforeTheNextTakes(1);
    aClickBeforeTheNextTakes(3, kStandsMs);
    EXPECT_EQ(p.k.t.logTexts().filter(QStringLiteral("SYNC")).join(u'\n').toStdString(),
              "operator_input() The display has no SYNC extension, input is timed by its stamps alone");
}
