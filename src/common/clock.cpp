#include "common/clock.h"

#include <chrono>
#include <limits>

namespace {
qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

QDateTime localMoment(const QDate& day, const QTime& time)
{
    const QDateTime moment(day, time);
    if (moment.isValid() || !day.isValid() || !time.isValid())
        return moment;
    // The offset in force the day before, when the skipped time was still read that way.
    const int offsetBefore = day.addDays(-1).startOfDay().offsetFromUtc();
    return QDateTime(day, time, Qt::UTC).addSecs(-offsetBefore).toLocalTime();
}

SystemClock::SystemClock() : m_start(steadyMs()) {}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

Clock::WallTime Clock::wallTime() const
{
    const QDateTime local = now();
    return {local.date(), local.time()};
}

// Each local-time conversion re-reads the zone file, which showed in the cost of every log line.
// Offsets only change on a whole second, so the local time of the current second is kept (one
// per thread) and only the milliseconds are added to it.
Clock::WallTime SystemClock::wallTime() const
{
    thread_local qint64 cachedSecond = std::numeric_limits<qint64>::min();
    thread_local QDate cachedDate;
    thread_local int cachedMsOfDay = 0;

    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    const qint64 second = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    if (second != cachedSecond) {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(second * 1000);
        cachedDate = local.date();
        cachedMsOfDay = local.time().msecsSinceStartOfDay();
        cachedSecond = second;
    }
    return {cachedDate, QTime::fromMSecsSinceStartOfDay(cachedMsOfDay + int(ms - second * 1000))};
}

qint64 SystemClock::monotonicMs() const
{
    return steadyMs() - m_start;
}
