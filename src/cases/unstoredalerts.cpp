#include "cases/unstoredalerts.h"

#include "messages/dbwritemessage.h"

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

template <typename Cases> auto findCase(Cases& cases, const QString& caseId, size_t hash)
{
    auto [it, end] = cases.equal_range(hash);
    while (it != end && !same(it->second.alerts.front()->alert.message_source_id, caseId))
        ++it;
    return it == end ? cases.end() : it;
}

} // namespace

bool UnstoredAlerts::keep(const msg_record& alert)
{
    const size_t caseHash = foldedHash(alert.message_source_id);
    const size_t key = keyHash(alert, caseHash);
    for (auto [it, end] = m_byKey.equal_range(key); it != end; ++it) {
        const msg_record& m = it->second->alert;
        if (same(m.message_from, alert.message_from) && same(m.message_id, alert.message_id) &&
            same(m.message_source_id, alert.message_source_id))
            return false;
    }
    auto group = findCase(m_cases, alert.message_source_id, caseHash);
    if (group == m_cases.end())
        group = m_cases.emplace(caseHash, CaseAlerts{caseHash, {}});
    // Listed as a stored alert is, with the date its row would give back.
    msg_record listed = alert;
    listed.message_date = stored_message_date(alert.message_date);
    const qsizetype chars = text_chars(listed);
    const Alerts::iterator kept =
        m_alerts.insert(m_alerts.end(), Kept{std::move(listed), key, chars, &group->second});
    m_byKey.emplace(key, kept);
    group->second.alerts.push_back(kept);
    m_chars += chars;
    while (m_alerts.size() > 1 && (m_alerts.size() > kMaxAlerts || m_chars > kMaxChars))
        dropOldest();
    return true;
}

std::vector<msg_record> UnstoredAlerts::ofCase(const QString& caseId) const
{
    const auto group = findCase(m_cases, caseId, foldedHash(caseId));
    if (group == m_cases.end())
        return {};
    std::vector<msg_record> alerts;
    alerts.reserve(group->second.alerts.size());
    for (const Alerts::iterator& kept : group->second.alerts)
        alerts.push_back(kept->alert);
    return alerts;
}

void UnstoredAlerts::forgetCase(const QString& caseId)
{
    const auto group = findCase(m_cases, caseId, foldedHash(caseId));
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
