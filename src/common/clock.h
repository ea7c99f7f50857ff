#pragma once

#include <QDateTime>

// Every read of the time goes through a Clock, so tests can move time by hand.
class Clock
{
public:
    virtual ~Clock() = default;
    // Wall-clock local time, for texts and stored dates.
    virtual QDateTime now() const = 0;
    // The date and time of day now() would give, for texts written many times a second.
    struct WallTime
    {
        QDate date;
        QTime time;
    };
    virtual WallTime wallTime() const;
    // A monotonic count of milliseconds, for deadlines.
    virtual qint64 monotonicMs() const = 0;
};

// The local moment of a calendar date and a clock time, a time that a clock change skips
// moved on by the length of the change.
QDateTime localMoment(const QDate& day, const QTime& time);

class SystemClock final : public Clock
{
public:
    SystemClock();
    QDateTime now() const override;
    WallTime wallTime() const override;
    qint64 monotonicMs() const override;

private:
    qint64 m_start;
};
