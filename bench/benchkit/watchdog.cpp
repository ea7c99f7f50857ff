/*
 * Measures how late a repeating timer's ticks come; the longest delay and the tick count carry
 * over from one arming to the next.
 */
#include "benchkit/watchdog.h"

#include <algorithm>

Watchdog::Watchdog()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kIntervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        const qint64 now = m_clock.nsecsElapsed();
        // A tick 35 ms after the last counts as a 25 ms block.
        m_longestNs = std::max(m_longestNs, now - m_last - qint64(kIntervalMs) * 1000000);
        m_last = now;
        ++m_ticks;
    });
    m_clock.start();
}

void Watchdog::arm()
{
    // Otherwise the time spent disarmed would count as a block.
    m_last = m_clock.nsecsElapsed();
    m_timer.start();
}

void Watchdog::disarm()
{
    m_timer.stop();
}
