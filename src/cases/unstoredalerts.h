#pragma once

#include "messages/msgrecord.h"

#include <QString>

#include <deque>
#include <vector>

// Alerts the inbox refused (their sender and id held by another case, say) after the operator
// was shown them. They are kept for this run so that every later listing of their case shows
// them again, and so that the same alert sent again is known as listed already; the log line
// written when one was refused is what outlasts the run. A case that closes lets its own go. A
// server refusing alert after alert cannot grow them without end: beyond the bounds the oldest go.
// Every text of an alert counts toward them, not its message text alone: the inbox refuses an
// alert most often for a field too long for its column, a sender name or an id of megabytes.
// Each field is kept whole all the same, so that the alert is listed under its own case, known
// again by its own ids and shown as it came; the newest alert is kept whatever its size.
class UnstoredAlerts
{
public:
    static constexpr size_t kMaxAlerts = 1000;
    static constexpr qsizetype kMaxChars = 8 * 1024 * 1024;

    // False when an alert of that sender, message id and case is kept already.
    bool keep(const msg_record& alert);
    // The kept alerts of a case, oldest first.
    std::vector<msg_record> ofCase(const QString& caseId) const;
    void forgetCase(const QString& caseId);

private:
    std::deque<msg_record> m_alerts;
    qsizetype m_chars = 0;
};
