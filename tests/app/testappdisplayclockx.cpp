// The display's clock, as the burst's console reads it at the operator's clicks: made-up answers
// from another program, and a clock that steps.
#include "sentbyanother.h"
#include "support/widgetsupport.h"

#include <QApplication>

#include <functional>
#include <optional>
#include <utility>

// Another program floods the root window with changes of a property (the one through which Qt asks
// the display for its time), each stamped 3 s ahead of the display's, as the console takes the
// operator's click on Manage: the click takes the case on the screen at it, a case that came a
// second before, where another case was on show for seconds before it; and so do the clicks after
// it.
TEST_F(SentByAnother, AFloodOfMadeUpDisplayTimesAsAClickIsTakenMovesNoClickInTime)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ASSERT_TRUE(other.connected());
    ASSERT_TRUE(manage && pointAt(*manage));
    deliver(0, 1);
    runBurst();
    ASSERT_TRUE(comesOnShow(caseOf(0)));
    runFor(4000);
    deliver(1, 2);
    runBurst();
    ASSERT_TRUE(comesOnShow(caseOf(1)));
    runFor(1000);
    const std::optional<xcb_timestamp_t> now = other.serverTime();
    ASSERT_TRUE(now);
    bool flooded = false;
    // Watching the whole program, it has the click before the console does.
    const testing_support::EventWatch flooding(*qApp, QEvent::MouseButtonPress, [&] {
        if (!std::exchange(flooded, true)) {
            EXPECT_TRUE(other.sendPropertyChanges("CLIP_TEMPORARY", *now + 3000, 200));
        }
    });
    EXPECT_EQ(takenByManage(), caseOf(1)) << "clicked a second after it came, in the flood";
    EXPECT_TRUE(flooded);
    aClickASecondAfterTakes(2);
    aClickBeforeTheNextTakes(3);
}

// The display's clock steps back 3 s against the console's (a display on another machine that
// slept while the console ran), and later forward 3 s: at once after each step, a click on Manage a
// second after a new case came on show takes that case, and a click made before the next case came,
// read after it did, at once or long after, takes the case before.
TEST_F(BurstOnDisplay, ClicksTakeTheCaseOnTheScreenAtOnceAfterTheDisplaysClockSteps)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ASSERT_TRUE(manage && pointAt(*manage));
    deliver(0, 1);
    runBurst();
    ASSERT_TRUE(comesOnShow(caseOf(0)));
    runFor(1000);
    // The console has read the display's clock from the operator's input.
    aClickASecondAfterTakes(1);
    int next = 3;
    const struct
    {
        const char* what;
        std::function<void()> step;
    } steps[] = {{"stepped back 3 s", [&] { p.k.t.clock.advanceMs(3000); }},
                 {"stepped forward 3 s", [&] { turns.standStill(3000); }}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.step();
        aClickASecondAfterTakes(next);
        aClickBeforeTheNextTakes(next + 1);
        aClickBeforeTheNextTakes(next + 3, kStandsMs);
        next += 5;
    }
}
