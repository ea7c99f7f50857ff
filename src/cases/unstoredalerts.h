#pragma once

#include "messages/msgrecord.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <deque>
#include <list>
#include <unordered_map>
#include <vector>

class EventLog;

// Alerts the inbox refused (their sender and id held by another case, say) after the operator
// was shown them. They are kept for this run so that every later listing of their case shows
// them again, as its stored alerts are shown, and so that the same alert sent again is known as
// listed already; the log line written when one was refused is what outlasts the run. A case
// that closes or is purged lets its own go. A server refusing alert after alert cannot grow them
// without end: beyond the bounds the oldest go. Every text of an alert counts toward them, not its
// message text alone: the inbox refuses an alert most often for a field too long for its column,
// a sender name or an id of megabytes. Nor can one alert hold more than its texts' bound: a text
// longer than kMaxTextChars is kept as its start, which holds all that any view or report shows
// of it (ShownPart) with room to spare; the part of it that a list shows is the same, while the
// count of characters not shown below it counts those of the start. The newest alert is always
// kept, cut so. A cut id is compared by a digest of the whole, so that the alert is listed under
// its own case and known again by its own ids alone; the case id of a listed alert is given back
// whole. Ids are compared without letter case, as the inbox compares them, through indexes: a
// thousand ids of a hundred thousand characters are not walked for every arrival. The alerts of a
// case held without its row are kept here as well: their inbox rows cannot name their case.
class UnstoredAlerts
{
public:
    static constexpr size_t kMaxAlerts = 1000;
    static constexpr qsizetype kMaxChars = 8 * 1024 * 1024;
    static constexpr qsizetype kMaxTextChars = 64 * 1024;

    UnstoredAlerts() = default;
    UnstoredAlerts(const UnstoredAlerts&) = delete;
    UnstoredAlerts& operator=(const UnstoredAlerts&) = delete;

    // False when an alert of that sender, message id and case is kept already. A text cut to
    // keep the alert is said in the log.
    bool keep(const msg_record& alert, EventLog& log);
    // The kept alerts of a case, oldest first.
    std::vector<msg_record> ofCase(const QString& caseId) const;
    void forgetCase(const QString& caseId);

private:
    struct CaseAlerts;
    struct Kept
    {
        // Its texts cut to kMaxTextChars.
        msg_record alert;
        // Of the whole sender and message id without letter case, for those cut; else empty.
        QByteArray fromDigest;
        QByteArray idDigest;
        size_t keyHash;
        qsizetype chars;
        CaseAlerts* ofCase;
    };
    using Alerts = std::list<Kept>;
    // A case's alerts, oldest first; never empty, the group goes with its last alert. Its case id
    // is that of its oldest alert.
    struct CaseAlerts
    {
        size_t hash;
        // Of the whole case id without letter case, when it was cut; else empty.
        QByteArray digest;
        std::deque<Alerts::iterator> alerts;
    };
    using Cases = std::unordered_multimap<size_t, CaseAlerts>;

    void dropOldest();
    // Takes the alert out of the list and the key index, not out of its case.
    void forget(Alerts::iterator kept);

    // Oldest first.
    Alerts m_alerts;
    // By the hash of sender, message id and case without letter case.
    std::unordered_multimap<size_t, Alerts::iterator> m_byKey;
    // By the hash of the case id without letter case.
    Cases m_cases;
    qsizetype m_chars = 0;
};
