// The window system's time stamps on the console's clock, and the frames the console painted as the
// operator saw them.
#include "console/screenframes.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

ScreenFrames::Frame frame(qint64 paintedMs, const QString& caseId, bool byOperator = false)
{
    ScreenFrames::Frame f;
    f.paintedMs = paintedMs;
    f.tab = 0;
    f.caseId = caseId;
    f.byOperator = byOperator;
    return f;
}

} // namespace

// The least lag seen relates the clocks: a late event is read back to when it was made, an event
// without a stamp was made as it came, and X's 32-bit stamps go on across their wrap.
TEST(ConsoleScreenFrames, StampsAreReadOnOurClock)
{
    constexpr quint64 kWrap = quint64(1) << 32;
    const struct
    {
        const char* what;
        quint64 stamp;
        qint64 arrivalMs;
        qint64 madeAtMs;
    } events[] = {
        {"the first, as it came", kWrap - 100, 1000, 1000},
        {"a later one, 5 ms late", kWrap - 50, 1055, 1050},
        {"one held up 300 ms", kWrap - 20, 1380, 1080},
        {"one less late than the first", kWrap - 10, 1088, 1088},
        {"one held up across the wrap", 20, 1600, 1118},
        {"one without a stamp", 0, 1700, 1700},
        {"on after the wrap", 500, 1600, 1598},
    };
    StampClock clock;
    for (const auto& e : events)
        EXPECT_EQ(clock.madeAt(e.stamp, e.arrivalMs), e.madeAtMs) << e.what;
}

// The reading follows the display's clock: across a gap longer than half the stamps' wrap, on a
// display whose clock runs slower than ours, and past one event stamped ahead of its time. Each time,
// the pointer's move comes at once and a press made a second before comes with it.
TEST(ConsoleScreenFrames, TheReadingFollowsTheDisplaysClock)
{
    constexpr qint64 kMinute = 60 * 1000;
    constexpr qint64 kDay = 24 * 60 * kMinute;
    // The display's clock stands 5 s behind ours, or falls behind by 100 ppm.
    const auto stampAt = [](qint64 ms) { return quint64(quint32(ms - 5000)); };
    const auto slowStampAt = [&](qint64 ms) { return stampAt(ms - ms / 10000); };
    const auto pressHeldUp = [](StampClock& clock, qint64 ms, const std::function<quint64(qint64)>& stamp) {
        clock.madeAt(stamp(ms), ms);
        return clock.madeAt(stamp(ms - 1000), ms);
    };
    {
        SCOPED_TRACE("25 days without an event");
        StampClock clock;
        clock.madeAt(stampAt(kDay), kDay);
        EXPECT_EQ(pressHeldUp(clock, 26 * kDay, stampAt), 26 * kDay - 1000);
    }
    {
        SCOPED_TRACE("a display clock 100 ppm slow, over a day");
        StampClock clock;
        for (qint64 ms = kMinute; ms < kDay; ms += kMinute)
            clock.madeAt(slowStampAt(ms), ms + ms % 3);
        // The display's second is a tenth of a millisecond short.
        EXPECT_NEAR(pressHeldUp(clock, kDay, slowStampAt), kDay - 1000, 1);
    }
    for (const qint64 ahead : {qint64(3000), qint64(1000000000), (qint64(1) << 31) + 1000}) {
        SCOPED_TRACE(std::to_string(ahead) + " ms ahead");
        StampClock clock;
        clock.madeAt(stampAt(kMinute), kMinute);
        clock.madeAt(stampAt(kMinute + ahead), kMinute + 10);
        for (qint64 ms = 2 * kMinute; ms <= kMinute + StampClock::kKeptMs; ms += kMinute)
            clock.madeAt(stampAt(ms), ms);
        const qint64 past = 2 * kMinute + StampClock::kKeptMs;
        EXPECT_EQ(pressHeldUp(clock, past, stampAt), past - 1000) << "once what is kept is past it";
    }
}

// The display's answer to a question of ours bounds the reading from the other side. Where the
// display's clock has fallen 3 s behind ours since the last inputs (a machine that slept), a press
// made a second before it came reads so at once after the display's answer, though the readings
// kept would have it 3 s earlier for the hour they are kept; where it has gone ahead, the press
// reads right by its own stamp. An answer right after a stamp made up ahead of its time lets that
// stamp go; one that agrees with what was read changes nothing.
TEST(ConsoleScreenFrames, TheDisplaysAnswerBoundsTheReadingFromBelow)
{
    constexpr qint64 kMinute = 60 * 1000;
    // The display's clock stands 5 s behind ours, less `stepMs` once it steps.
    const auto stampAt = [](qint64 ms, qint64 stepMs = 0) { return quint64(quint32(ms - 5000 - stepMs)); };
    const struct
    {
        const char* what;
        qint64 stepMs;
        // An input another program stamped this far ahead comes just before the press.
        qint64 madeUpAheadMs;
    } cases[] = {
        {"stepped back 3 s", 3000, 0},
        {"stepped forward 3 s", -3000, 0},
        {"a stamp made up 3 s ahead", 0, 3000},
        {"no step", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StampClock clock;
        for (qint64 ms = kMinute; ms < 2 * kMinute; ms += 1000)
            clock.madeAt(stampAt(ms), ms + 2);
        constexpr qint64 kPressAt = 3 * kMinute;
        if (c.madeUpAheadMs != 0)
            clock.madeAt(stampAt(kPressAt - 10 + c.madeUpAheadMs), kPressAt - 10);
        // Asked as the press comes, the display answers within 3 ms.
        clock.displayAnswered(quint32(stampAt(kPressAt + 1, c.stepMs)), kPressAt, kPressAt + 3);
        EXPECT_NEAR(clock.madeAt(stampAt(kPressAt - 1000, c.stepMs), kPressAt + 3), kPressAt - 1000, 3);
    }
}

// A frame's answer taken long after it came, the console busy, says when the display drew it on the
// display's clock: once a question waited for shows that clock has gone ahead of ours (ours stood
// still, a machine paused), the frame is placed where the display drew it, not where the reading
// taken with its late answer would have it.
TEST(ConsoleScreenFrames, AFrameAnsweredLateIsPlacedByTheLatestReading)
{
    // The display's clock stands 5 s ahead of ours, 240 ms more once ours has stood still.
    const auto stampAt = [](qint64 ms, qint64 stoodStillMs = 0) { return quint32(ms + 5000 + stoodStillMs); };
    StampClock clock;
    clock.displayAnswered(stampAt(1000), 1000, 1000);
    // Asked at 2000, drawn and answered at once; the answer taken 300 ms on.
    ScreenFrames frames;
    ScreenFrames::Frame drawn = frame(2300, QStringLiteral("CASE-A"));
    drawn.displayMs = clock.readAnswer(stampAt(2001, 240), 2000, 2300);
    frames.painted(drawn);
    frames.placeAnswered([&](qint64 displayMs) { return clock.onOurClock(displayMs, 2300); });
    EXPECT_EQ(frames.last()->paintedMs, 2241) << "where the reading before the answer puts it";
    clock.displayAnswered(stampAt(2500, 240), 2500, 2500);
    frames.placeAnswered([&](qint64 displayMs) { return clock.onOurClock(displayMs, 2500); });
    EXPECT_EQ(frames.last()->paintedMs, 2001);
}

// What the operator had in front of them: the frame on the screen then, or the one before it where
// the console itself had painted it less than a glance before; never before what the operator's
// own input painted or acted on. The one on the screen at the start of what is kept stays.
TEST(ConsoleScreenFrames, TheFrameSeenIsTheOneOnTheScreenForAGlance)
{
    ScreenFrames frames;
    frames.painted(frame(1000, "A"));
    frames.painted(frame(1000, "A"));
    frames.painted(frame(5000, "B"));
    frames.painted(frame(5100, "C"));
    frames.painted(frame(6000, "D", true));
    frames.painted(frame(6050, "E"));
    const struct
    {
        qint64 atMs;
        const char* seen;
    } presses[] = {{999, nullptr}, {1000, "A"}, {4999, "A"}, {5100, "A"}, {5149, "A"},
                   {5150, "B"},    {5250, "C"}, {6060, "D"}, {6300, "E"}};
    for (const auto& press : presses) {
        const ScreenFrames::Frame* seen = frames.seenAt(press.atMs);
        EXPECT_EQ(seen ? seen->caseId.toStdString() : std::string("none"), press.seen ? press.seen : "none")
            << "at " << press.atMs;
    }
    const ScreenFrames::Frame* afterB = frames.seenAt(5200);
    ASSERT_TRUE(afterB);
    EXPECT_TRUE(frames.operatorChangedSince(*afterB)) << "D was the operator's";
    EXPECT_FALSE(frames.operatorChangedSince(*frames.seenAt(6060)));

    // The operator's input has acted on E: it has been seen, however soon after.
    frames.actedOn();
    EXPECT_EQ(frames.seenAt(6060)->caseId, "E");

    // Ten seconds on, what was on the screen then is kept, nothing from before it.
    frames.painted(frame(16500, "F"));
    EXPECT_EQ(frames.seenAt(6300)->caseId, "E");
    EXPECT_EQ(frames.seenAt(5200), nullptr);
}
