#pragma once

#include <QString>
#include <QtGlobal>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

// The window system's time stamps on our own clock. It stamps an input event as the operator makes
// it, by a clock of its own; the event reaches us later, never earlier, so each event says that
// clock stood at least (arrival less stamp) behind ours when it was made, and the least of these is
// the closest reading of how the two clocks stand. The clocks may drift apart (a display on another
// machine), so an old reading is trusted less by kDriftPpm of its age, more than two machines'
// clocks drift, and one older than kKeptMs, by then worth little, is let go once a newer one has
// come: no single event holds the reading for good. The display's own answer to a question of ours
// bounds the reading from the other side: it was given after we asked, so the display's clock stood
// at most (asked less answer) behind ours. Where the least reading kept is less than that, the
// display's clock has fallen behind since (a machine that slept, a clock set back) and the readings
// it shows wrong go. X stamps are milliseconds in 32 bits that wrap every 49.7 days, so each stamp is
// read as the one nearest to where the last one stands by our clock.
class StampClock
{
public:
    static constexpr qint64 kDriftPpm = 200;
    static constexpr qint64 kKeptMs = 60 * 60 * 1000;

    // The moment on our clock when an event that reached us at `arrivalMs` was made; an event
    // without a stamp (0) was made as it came.
    qint64 madeAt(quint64 stamp, qint64 arrivalMs);
    // The display said its clock stood at `stamp` when asked at `askedMs`, its answer reaching us
    // at `answeredMs`: the moment on our clock it did.
    qint64 displayAnswered(quint32 stamp, qint64 askedMs, qint64 answeredMs)
    {
        return onOurClock(readAnswer(stamp, askedMs, answeredMs), answeredMs);
    }
    // The same moment on the display's own clock, its stamp unwrapped: an answer taken late tells
    // little of how the two clocks stand, and a later reading may place it better.
    qint64 readAnswer(quint32 stamp, qint64 askedMs, qint64 answeredMs);
    // A moment of the display's clock, unwrapped, on ours by the readings at `nowMs`.
    qint64 onOurClock(qint64 theirsMs, qint64 nowMs) const;

private:
    struct Reading
    {
        qint64 arrivalMs = 0;
        // Arrival less stamp.
        qint64 lagMs = 0;
        qint64 agedAt(qint64 ms) const { return lagMs + (ms - arrivalMs) * kDriftPpm / 1000000; }
    };
    qint64 unwrapped(quint32 stamp, qint64 arrivalMs);
    void keep(const Reading& reading);

    std::optional<Reading> m_last;
    // The readings that may yet be the least, oldest first, each less than those after it.
    std::deque<Reading> m_least;
};

// What the console window put on the screen, frame by frame, for the last few seconds: the case on
// show in the list of the tab on show, and where that list showed its cases. A press is stamped as
// the operator makes it; the frame on the screen then is the one they acted on, though the console
// may have painted others before the press reached it.
class ScreenFrames
{
public:
    // A change the console made on the screen this little before a press had not been seen: nobody
    // acts on a new case that fast.
    static constexpr qint64 kUnseenMs = 150;
    // How far back frames are kept, besides the one that was on the screen then.
    static constexpr qint64 kKeptMs = 10000;

    // A case row of the list on show, by its place in the list's viewport.
    struct Row
    {
        QString caseId;
        int top = 0;
        int bottom = 0;
        bool operator==(const Row&) const = default;
    };
    struct Frame
    {
        // When it came on the screen, by our clock.
        qint64 paintedMs = 0;
        int tab = -1;
        // The case on show, empty for none.
        QString caseId;
        std::vector<Row> rows;
        // Painted as the operator's own input had it, or acted on by their input since: not a
        // change of the console's own that they may not have seen.
        bool byOperator = false;
        // When the display answered a question asked after the frame, on its own clock unwrapped;
        // none where it was not asked.
        std::optional<qint64> displayMs;

        // The case of the row at `y`, empty where no row was.
        QString caseAt(int y) const;
        bool showsAsOn(const Frame& other) const;
    };

    // The frame now painted, unless it shows what the last one did.
    void painted(Frame frame);
    // The frames the display answered for come on the screen when their answers put them, by the
    // latest readings of its clock.
    void placeAnswered(const std::function<qint64(qint64 displayMs)>& onOurClock);
    // The frame on the screen now, none before the first paint.
    const Frame* last() const { return m_frames.empty() ? nullptr : &m_frames.back(); }
    // The operator's input has acted on the frame on the screen: it has been seen.
    void actedOn();
    // The frame the operator had in front of them at `ms`: the one on the screen then, or before
    // it where the console had painted it less than kUnseenMs before; none where that is older
    // than what is kept.
    const Frame* seenAt(qint64 ms) const;
    // The operator's input has changed the screen since the frame (one of ours) was painted.
    bool operatorChangedSince(const Frame& seen) const;

private:
    std::deque<Frame> m_frames;
};
