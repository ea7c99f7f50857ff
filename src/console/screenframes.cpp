/*
 * Unwraps the display's stamps, sets them on our clock, and finds the frame that stood at a given
 * moment. StampClock reads each stamp against m_last and places it by the front of m_least.
 * ScreenFrames searches its deque from the newest frame back.
 */
#include "console/screenframes.h"

#include <algorithm>

qint64 StampClock::madeAt(quint64 stamp, qint64 arrivalMs)
{
    if (stamp == 0)
        return arrivalMs;
    const qint64 madeOnTheirs = unwrapped(quint32(stamp), arrivalMs);
    // Kept first, so m_least has a front whose lag is no greater than this event's.
    keep({arrivalMs, arrivalMs - madeOnTheirs});
    return madeOnTheirs + m_least.front().agedAt(arrivalMs);
}

qint64 StampClock::readAnswer(quint32 stamp, qint64 askedMs, qint64 answeredMs)
{
    const qint64 answerOnTheirs = unwrapped(stamp, answeredMs);
    const qint64 leastLagMs = askedMs - answerOnTheirs;
    // An answer of 400 to a question asked at 1000 puts the true lag at 600 or more, so a front
    // reading of 550 goes.
    while (!m_least.empty() && m_least.front().agedAt(answeredMs) < leastLagMs)
        m_least.pop_front();
    keep({answeredMs, answeredMs - answerOnTheirs});
    return answerOnTheirs;
}

qint64 StampClock::onOurClock(qint64 theirsMs, qint64 nowMs) const
{
    return m_least.empty() ? theirsMs : theirsMs + m_least.front().agedAt(nowMs);
}

void StampClock::keep(const Reading& reading)
{
    m_last = reading;
    // Readings age at one rate, so an older one that is no smaller can never be the least again.
    while (!m_least.empty() && m_least.back().agedAt(reading.arrivalMs) >= reading.lagMs)
        m_least.pop_back();
    m_least.push_back(reading);
    while (m_least.size() > 1 && m_least.front().arrivalMs < reading.arrivalMs - kKeptMs)
        m_least.pop_front();
}

qint64 StampClock::unwrapped(quint32 stamp, qint64 arrivalMs)
{
    if (!m_last)
        return stamp;
    // Where the last stamp stands now, had its clock kept pace with ours.
    const qint64 expected = arrivalMs - m_last->lagMs;
    // The signed difference picks the nearest turn: expected 4294967300 is 4 in 32 bits, so stamp
    // 10 gives 4294967306.
    return expected + qint32(stamp - quint32(expected));
}

QString ScreenFrames::Frame::caseAt(int y) const
{
    const auto row =
        std::find_if(rows.begin(), rows.end(), [y](const Row& r) { return y >= r.top && y < r.bottom; });
    return row == rows.end() ? QString() : row->caseId;
}

bool ScreenFrames::Frame::showsAsOn(const Frame& other) const
{
    return tab == other.tab && caseId == other.caseId && rows == other.rows;
}

void ScreenFrames::painted(Frame frame)
{
    if (!m_frames.empty() && m_frames.back().showsAsOn(frame))
        return;
    m_frames.push_back(std::move(frame));
    const qint64 cutoff = m_frames.back().paintedMs - kKeptMs;
    // The front goes only once its successor has reached the cutoff too, so the frame showing at
    // the cutoff stays.
    while (m_frames.size() > 1 && m_frames[1].paintedMs <= cutoff)
        m_frames.pop_front();
}

void ScreenFrames::placeAnswered(const std::function<qint64(qint64 displayMs)>& onOurClock)
{
    for (Frame& frame : m_frames) {
        if (frame.displayMs)
            frame.paintedMs = onOurClock(*frame.displayMs);
    }
}

void ScreenFrames::actedOn()
{
    if (!m_frames.empty())
        m_frames.back().byOperator = true;
}

const ScreenFrames::Frame* ScreenFrames::seenAt(qint64 ms) const
{
    auto onScreen =
        std::find_if(m_frames.rbegin(), m_frames.rend(), [ms](const Frame& f) { return f.paintedMs <= ms; });
    if (onScreen == m_frames.rend())
        return nullptr;
    // For a press at 1000, console frames painted at 950 and 900 are passed over for one at 700.
    while (!onScreen->byOperator && onScreen->paintedMs > ms - kUnseenMs &&
           std::next(onScreen) != m_frames.rend())
        ++onScreen;
    return &*onScreen;
}

bool ScreenFrames::operatorChangedSince(const Frame& seen) const
{
    // Matched by address, so a copy of a kept frame is not found and gives false.
    const auto after =
        std::find_if(m_frames.begin(), m_frames.end(), [&](const Frame& f) { return &f == &seen; });
    return std::any_of(after == m_frames.end() ? after : std::next(after), m_frames.end(),
                       [](const Frame& f) { return f.byOperator; });
}
