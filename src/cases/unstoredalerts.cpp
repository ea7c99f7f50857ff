#include "cases/unstoredalerts.h"

#include "common/eventlog.h"
#include "messages/dbwritemessage.h"

#include <QCryptographicHash>
#include <QHashFunctions>

#include <utility>

namespace {

// As the inbox compares them: without letter case.
bool same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The same for texts that are the same without letter case: Qt folds each character alike here
// and in its comparison without case. Seeded per run, so that a server cannot choose ids that
// all fall on one hash.
size_t foldedHash(const QString& text, size_t seed = QHashSeed::globalSeed())
{
    return qHash(text.toCaseFolded(), seed);
}

size_t keyHash(const msg_record& alert, size_t caseHash)
{
    return foldedHash(alert.message_id, foldedHash(alert.message_from, caseHash));
}

// Of an id too long to be kept whole: the whole without letter case, as the inbox compares it.
// Empty for an id kept whole.
QByteArray wholeDigest(const QString& id)
{
    if (id.size() <= UnstoredAlerts::kMaxTextChars)
        return {};
    const QString folded = id.toCaseFolded();
    return QCryptographicHash::hash(QByteArrayView(reinterpret_cast<const char*>(folded.utf16()),
                                                   folded.size() * qsizetype(sizeof(char16_t))),
                                    QCryptographicHash::Sha256);
}

// A whole id, with its digest, against a kept one, with its.
bool sameId(const QString& whole, const QByteArray& wholeDigest, const QString& kept,
            const QByteArray& keptDigest)
{
    return wholeDigest.isEmpty() ? keptDigest.isEmpty() && same(whole, kept) : wholeDigest == keptDigest;
}

// Cuts a text to the start that a kept alert holds, no character split in two halves; how many
// characters it left out.
qsizetype cutToKept(QString& text)
{
    if (text.size() <= UnstoredAlerts::kMaxTextChars)
        return 0;
    qsizetype length = UnstoredAlerts::kMaxTextChars;
    if (text.at(length - 1).isHighSurrogate())
        --length;
    const qsizetype leftOut = text.size() - length;
    // A copy of its own: the whole text goes with the arrived alert.
    text = text.left(length);
    return leftOut;
}

template <typename Cases>
auto findCase(Cases& cases, const QString& caseId, size_t hash, const QByteArray& digest)
{
    auto [it, end] = cases.equal_range(hash);
    while (it != end &&
           !sameId(caseId, digest, it->second.alerts.front()->alert.message_source_id, it->second.digest))
        ++it;
    return it == end ? cases.end() : it;
}

} // namespace

bool UnstoredAlerts::keep(const msg_record& alert, EventLog& log)
{
    QByteArray fromDigest = wholeDigest(alert.message_from);
    QByteArray idDigest = wholeDigest(alert.message_id);
    QByteArray caseDigest = wholeDigest(alert.message_source_id);
    const size_t caseHash = foldedHash(alert.message_source_id);
    const size_t key = keyHash(alert, caseHash);
    for (auto [it, end] = m_byKey.equal_range(key); it != end; ++it) {
        const Kept& k = *it->second;
        if (sameId(alert.message_from, fromDigest, k.alert.message_from, k.fromDigest) &&
            sameId(alert.message_id, idDigest, k.alert.message_id, k.idDigest) &&
            sameId(alert.message_source_id, caseDigest, k.alert.message_source_id, k.ofCase->digest))
            return false;
    }
    auto group = findCase(m_cases, alert.message_source_id, caseHash, caseDigest);
    if (group == m_cases.end())
        group = m_cases.emplace(caseHash, CaseAlerts{caseHash, std::move(caseDigest), {}});
    // Listed as a stored alert is, with the date its row would give back.
    msg_record listed = alert;
    listed.message_date = stored_message_date(alert.message_date);
    qsizetype leftOut = 0;
    for_each_text(listed, [&](QString& text) { leftOut += cutToKept(text); });
    if (leftOut > 0)
        log.Writelog(
            QStringLiteral("store_message() Message %1 of case %2 kept for its list with its texts cut "
                           "to their first %3 characters, %4 characters left out")
                .arg(cutForLog(alert.message_id), cutForLog(alert.message_source_id))
                .arg(kMaxTextChars)
                .arg(leftOut));
    const qsizetype chars = text_chars(listed);
    const Alerts::iterator kept =
        m_alerts.insert(m_alerts.end(), Kept{std::move(listed), std::move(fromDigest), std::move(idDigest),
                                             key, chars, &group->second});
    m_byKey.emplace(key, kept);
    group->second.alerts.push_back(kept);
    m_chars += chars;
    while (m_alerts.size() > 1 && (m_alerts.size() > kMaxAlerts || m_chars > kMaxChars))
        dropOldest();
    return true;
}

std::vector<msg_record> UnstoredAlerts::ofCase(const QString& caseId) const
{
    const QByteArray digest = wholeDigest(caseId);
    const auto group = findCase(m_cases, caseId, foldedHash(caseId), digest);
    if (group == m_cases.end())
        return {};
    std::vector<msg_record> alerts;
    alerts.reserve(group->second.alerts.size());
    for (const Alerts::iterator& kept : group->second.alerts) {
        alerts.push_back(kept->alert);
        // A cut case id goes on from its own start as the id asked for goes on: the one held by
        // the case's list wherever the start is the same.
        if (QString& id = alerts.back().message_source_id; !digest.isEmpty())
            id = id == QStringView(caseId).first(id.size()) ? caseId : id + caseId.sliced(id.size());
    }
    return alerts;
}

void UnstoredAlerts::forgetCase(const QString& caseId)
{
    const auto group = findCase(m_cases, caseId, foldedHash(caseId), wholeDigest(caseId));
    if (group == m_cases.end())
        return;
    for (const Alerts::iterator& kept : group->second.alerts)
        forget(kept);
    m_cases.erase(group);
}

void UnstoredAlerts::dropOldest()
{
    const Alerts::iterator oldest = m_alerts.begin();
    CaseAlerts& group = *oldest->ofCase;
    // The oldest of all is the oldest of its case.
    group.alerts.pop_front();
    if (group.alerts.empty()) {
        auto it = m_cases.equal_range(group.hash).first;
        while (&it->second != &group)
            ++it;
        m_cases.erase(it);
    }
    forget(oldest);
}

void UnstoredAlerts::forget(Alerts::iterator kept)
{
    auto it = m_byKey.equal_range(kept->keyHash).first;
    while (it->second != kept)
        ++it;
    m_byKey.erase(it);
    m_chars -= kept->chars;
    m_alerts.erase(kept);
}
