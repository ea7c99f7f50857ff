#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>

#include <functional>

class Clock;

// The log lines of connect attempts. A refused connect is tried again every 100 ms, and
// writing every attempt's lines would roll the event log over within hours of an outage,
// losing everything before it. So while attempts keep being refused, a line that this run of
// refusals has already written is only counted, and one summary a minute tells how often the
// server refused; a line not seen before is written at once, and a connection that comes up
// starts everything afresh.
class AttemptLog
{
public:
    static constexpr qint64 kSummaryEveryMs = 60'000;

    AttemptLog(const Clock& clock, std::function<void(const QString&)> write);

    // A line of a connect attempt.
    void line(const QString& text);
    // The attempt to this address was refused (or failed with an error).
    void refused(const QString& address);
    // The connection is up or no longer tried: the lines are written again from now on.
    void reset();

private:
    void summary();

    const Clock& m_clock;
    std::function<void(const QString&)> m_write;
    // The lines written since the last reset.
    QSet<QString> m_written;
    bool m_refusing = false;
    int m_refusals = 0;
    int m_refusalsSummarised = 0;
    QString m_address;
    QDateTime m_since;
    qint64 m_lastSummaryMs = 0;
};
