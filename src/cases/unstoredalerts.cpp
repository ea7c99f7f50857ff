#include "cases/unstoredalerts.h"

#include <algorithm>

namespace {

// As the inbox compares them: without letter case.
bool same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

bool UnstoredAlerts::keep(const msg_record& alert)
{
    const bool kept = std::any_of(m_alerts.begin(), m_alerts.end(), [&](const msg_record& m) {
        return same(m.message_from, alert.message_from) && same(m.message_id, alert.message_id) &&
               same(m.message_source_id, alert.message_source_id);
    });
    if (kept)
        return false;
    m_alerts.push_back(alert);
    m_chars += text_chars(alert);
    while (m_alerts.size() > 1 && (m_alerts.size() > kMaxAlerts || m_chars > kMaxChars)) {
        m_chars -= text_chars(m_alerts.front());
        m_alerts.pop_front();
    }
    return true;
}

std::vector<msg_record> UnstoredAlerts::ofCase(const QString& caseId) const
{
    std::vector<msg_record> alerts;
    for (const msg_record& m : m_alerts)
        if (same(m.message_source_id, caseId))
            alerts.push_back(m);
    return alerts;
}

void UnstoredAlerts::forgetCase(const QString& caseId)
{
    const auto gone = std::remove_if(m_alerts.begin(), m_alerts.end(), [&](const msg_record& m) {
        if (!same(m.message_source_id, caseId))
            return false;
        m_chars -= text_chars(m);
        return true;
    });
    m_alerts.erase(gone, m_alerts.end());
}
