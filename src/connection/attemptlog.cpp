/*
 * Thins out the log of repeated connect attempts: line() writes a text once per run of refusals,
 * refused() counts them and sends a summary through the same callback at intervals, and reset()
 * ends the run.
 */
#include "connection/attemptlog.h"

#include "common/clock.h"

AttemptLog::AttemptLog(const Clock& clock, std::function<void(const QString&)> write)
    : m_clock(clock), m_write(std::move(write))
{
}

void AttemptLog::line(const QString& text)
{
    const bool seen = m_written.contains(text);
    if (seen && m_refusing)
        return;
    if (!seen)
        m_written.insert(text);
    m_write(text);
}

void AttemptLog::refused(const QString& address)
{
    // Intervals use the monotonic clock, so setting the system time cannot delay a summary.
    const qint64 now = m_clock.monotonicMs();
    if (!m_refusing) {
        m_refusing = true;
        m_refusals = m_refusalsSummarised = 0;
        m_since = m_clock.now();
        m_lastSummaryMs = now;
    }
    m_address = address;
    ++m_refusals;
    if (now - m_lastSummaryMs >= kSummaryEveryMs) {
        summary();
        m_lastSummaryMs = now;
    }
}

void AttemptLog::reset()
{
    // With 600 refusals summarised and 605 counted, a closing summary follows; a single refusal
    // gets none.
    if (m_refusing && m_refusals > m_refusalsSummarised && m_refusals > 1)
        summary();
    m_refusing = false;
    m_written.clear();
}

void AttemptLog::summary()
{
    m_write(QStringLiteral("ws_set_Connection() %1 refused %2 times since %3")
                .arg(m_address)
                .arg(m_refusals)
                .arg(m_since.toString(QStringLiteral("hh:mm:ss"))));
    m_refusalsSummarised = m_refusals;
}
