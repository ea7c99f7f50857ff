// Input that another program on the display sends the burst's console, stamped as it likes, and
// the operator's clicks after it.
#include "sentbyanother.h"

#include <xcb/xcb.h>

namespace {

// How far from the display's time another program stamps its input.
struct Stamp
{
    const char* what;
    qint64 ms;
};

// The console on the display with another program there, the pointer over Manage and the
// keyboard in the case list, where a key of another program's goes as the operator's would.
class SentToTheConsole : public SentByAnother
{
protected:
    void ready()
    {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ASSERT_TRUE(other.connected());
        ASSERT_TRUE(manage && pointAt(*manage));
        typeInto(*redView);
    }
};

} // namespace

// Another program sends the console a pointer move or a key let go, stamped seconds, days or half
// the X clock's round ahead of the display's time: input that the operator makes after it acts on
// what was on the screen when they made it, at once and a minute later. A click a second after a
// new case came on show takes that case; a click made before the next case came, read after it
// did, takes the case before.
TEST_F(SentToTheConsole, AnInputStampedAheadByAnotherProgramMovesNoLaterInputInTime)
{
    ASSERT_NO_FATAL_FAILURE(ready());
    const struct
    {
        const char* what;
        uint8_t type;
        uint8_t detail;
    } inputs[] = {{"a pointer move", XCB_MOTION_NOTIFY, XCB_MOTION_NORMAL},
                  {"a key let go", XCB_KEY_RELEASE, kKeyA}};
    const Stamp aheads[] = {{"3 s ahead", 3000},
                            {"1,000,000,000 ms ahead", 1'000'000'000},
                            {"2^31 + 1,000 ms ahead", (1u << 31) + 1000}};
    // A case has been on show for seconds: a click read as made seconds before it was puts it back.
    deliver(0, 1);
    runBurst();
    ASSERT_TRUE(comesOnShow(caseOf(0)));
    runFor(3000);
    int next = 1;
    for (const auto& input : inputs) {
        for (const auto& ahead : aheads) {
            SCOPED_TRACE(std::string(input.what) + " " + ahead.what);
            sentAhead({input.type}, input.detail, ahead.ms, besideThePointer());
            aClickASecondAfterTakes(next);
            aClickBeforeTheNextTakes(next + 1);
            next += 3;
        }
    }
    runFor(60'000);
    SCOPED_TRACE("a minute later");
    aClickASecondAfterTakes(next);
    aClickBeforeTheNextTakes(next + 1);
}

// Another program sends the console Shift pressed and let go on the case list, or a click on
// Manage, stamped a second before the display's time, or ahead of it: the console takes it as made
// when it came, though the console brought another case on show by itself a second before. Shift
// puts no case back on show; the click takes the case on show as it came. A click of the operator's
// after it takes the case on the screen at that click.
TEST_F(SentToTheConsole, AKeyOrAClickOfAnotherProgramsActsAsItCameAndMovesNoClickInTime)
{
    ASSERT_NO_FATAL_FAILURE(ready());
    const struct
    {
        const char* what;
        uint8_t press;
        uint8_t release;
        uint8_t detail;
    } inputs[] = {{"Shift", XCB_KEY_PRESS, XCB_KEY_RELEASE, kShift},
                  {"a click", XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE, XCB_BUTTON_INDEX_1}};
    const Stamp stamps[] = {
        {"a second behind", -1000}, {"3 s ahead", 3000}, {"2^31 + 1,000 ms ahead", (1ll << 31) + 1000}};
    int next = 0;
    for (const auto& input : inputs) {
        for (const auto& stamp : stamps) {
            SCOPED_TRACE(std::string(input.what) + " " + stamp.what);
            deliver(next, next + 1);
            runBurst();
            ASSERT_TRUE(comesOnShow(caseOf(next)));
            runFor(1500);
            deliver(next + 1, next + 2);
            runBurst();
            ASSERT_TRUE(comesOnShow(caseOf(next + 1)));
            runFor(500);
            p.k.state.msgStackOutbox[0].clear();
            p.k.t.prompt.answers = {Prompt::Answer::Yes};
            const QStringList painted = idPaintsWhile([&] {
                sentAhead({input.press, input.release}, input.detail, stamp.ms, besideThePointer());
                if (input.press == XCB_BUTTON_PRESS) {
                    EXPECT_TRUE(runUntil([&] { return !taken().isEmpty(); }));
                }
            });
            EXPECT_EQ(painted.filter(worker(next + 1)), painted) << "painted while it came";
            if (input.press == XCB_BUTTON_PRESS) {
                EXPECT_EQ(taken(), caseOf(next + 1));
            }
            aClickASecondAfterTakes(next + 2);
            next += 3;
        }
    }
}
