#pragma once

#include <QElapsedTimer>
#include <QTimer>

// The longest block of the event loop while armed: the largest gap between the ticks of a
// 10 ms timer, less the 10 ms.
class Watchdog
{
public:
    static constexpr int kIntervalMs = 10;

    Watchdog();
    void arm();
    void disarm();
    int ticks() const { return m_ticks; }
    double longestMs() const { return m_longestNs / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longestNs = 0;
    int m_ticks = 0;
};
