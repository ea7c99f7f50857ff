#include "console/casehistory.h"

#include "cases/caselists.h"
#include "common/appstate.h"
#include "common/clock.h"
#include "common/eventlog.h"
#include "common/prompt.h"
#include "console/datetext.h"
#include "localdb/dataaccess.h"
#include "messages/codes.h"
#include "messages/dbwritemessage.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <exception>

using localdb::Db;
using localdb::Query;

namespace {

// "yyyy-MM-dd hh:mm:ss" as the number yyyyMMddhhmmss, which sorts as the text does; -1 for
// anything else.
qint64 openedKey(const QString& stored)
{
    static const int digits[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
    if (stored.size() != 19)
        return -1;
    qint64 key = 0;
    for (int at : digits) {
        const QChar c = stored.at(at);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        key = key * 10 + (c.unicode() - '0');
    }
    return key;
}

} // namespace

CaseHistory::CaseHistory(AppState& state, localdb::DataAccess& access, CaseLists& lists,
                         std::function<void()> enterFirstRow, QObject* parent)
    : QObject(parent), m_state(state), m_access(access), m_lists(lists),
      m_enterFirstRow(std::move(enterFirstRow))
{
    m_slice.setSingleShot(true);
    m_slice.setInterval(0);
    connect(&m_slice, &QTimer::timeout, this, &CaseHistory::slice);
    // The search runs from its own tab. Another tab shown meanwhile, by an arriving alert or by
    // the operator, stays with its case: the search then only lists.
    connect(&lists, &CaseLists::tabShown, this, [this](int tab) {
        if (tab != CaseLists::History)
            m_fill.thenSelect = false;
    });
}

CaseHistory::~CaseHistory() = default;

void CaseHistory::setSearchFROM(const QString& text)
{
    m_from = text;
    emit searchFROMChanged(text);
}

void CaseHistory::setSearchTO(const QString& text)
{
    m_to = text;
    emit searchTOChanged(text);
}

void CaseHistory::cmdQuickSearch_Click(int index, const HistoryFilters& filters)
{
    const QDate today = m_state.clock->now().date();
    setSearchTO(date_text::shortDate(today));
    if (index >= 0 && index <= 4)
        setSearchFROM(date_text::shortDate(today.addDays(-7 * index)));
    else if (index == 5) {
        setSearchTO(QString());
        setSearchFROM(QString());
    }
    cmdSearch_Click(filters);
}

void CaseHistory::cmdSearch_Click(const HistoryFilters& filters)
{
    const auto firstSelected =
        std::find(filters.alertTypeOptions.begin(), filters.alertTypeOptions.end(), true);
    const qint16 alertType = firstSelected == filters.alertTypeOptions.end()
                                 ? 0
                                 : qint16(firstSelected - filters.alertTypeOptions.begin());
    const QString loneWorkerId =
        filters.loneWorkerText.trimmed().isEmpty() ? QString() : filters.loneWorkerId;
    const QString departmentId =
        filters.departmentText.trimmed().isEmpty() ? QString() : filters.departmentId;
    m_lists.historyAlerts().clearRows();
    if (m_from.isEmpty())
        setSearchFROM(QStringLiteral("0"));
    if (m_to.isEmpty())
        setSearchTO(date_text::generalDate(m_state.clock->now()));
    db_load_history(date_text::dateOf(m_from), date_text::dateOf(m_to), alertType, loneWorkerId,
                    departmentId);
    m_fill.searching = true;
    m_fill.thenSelect = true;
}

void CaseHistory::db_load_history(const QDateTime& from, const QDateTime& to, qint16 alertType,
                                  QString loneWorkerId, const QString& departmentId)
{
    m_slice.stop();
    m_fill = Fill();
    m_lists.historyCases().clearRows();
    if (loneWorkerId.size() != 4)
        loneWorkerId.clear();
    // Only fixed texts make the statement; every value is bound.
    std::string sql = "SELECT rowid, open_date, asset_id, alert_type, case_id FROM alertcase WHERE rowid > ?";
    std::vector<QString> values;
    if (!loneWorkerId.isEmpty()) {
        sql += " AND asset_id = ?";
        values.push_back(loneWorkerId);
    }
    if (alertType != 0) {
        sql += " AND alert_type = ?";
        values.push_back(QString::number(alertType));
    }
    if (from.isValid() && to.isValid()) {
        QDate first = from.date(), last = to.date();
        if (first > last)
            std::swap(first, last);
        // The bounds of the days as open_date stores its dates, so that they compare as text.
        sql += " AND open_date BETWEEN ? AND ?";
        values.push_back(stored_day_text(first, "00:00:00"));
        values.push_back(stored_day_text(last, "23:59:59"));
    }
    sql += " ORDER BY rowid LIMIT " + std::to_string(kStepRows);
    m_fill.sql = std::move(sql);
    m_fill.values = std::move(values);
    m_fill.departmentId = departmentId;
    m_fill.phase = Phase::Scan;
    m_slice.start();
}

void CaseHistory::slice()
{
    QElapsedTimer spent;
    spent.start();
    bool more = true;
    try {
        while (more && spent.elapsed() < kSliceMs)
            more = step();
    } catch (const std::exception& e) {
        const QString description = QString::fromUtf8(e.what());
        m_state.log->Writelog(QStringLiteral("db_load_history() error - ") + description);
        m_fill.phase = Phase::Idle;
        m_state.prompt->inform(Prompt::Icon::Critical, QStringLiteral("db_load_history"), description);
        more = false;
    }
    if (more)
        m_slice.start();
    else if (m_fill.searching)
        finish();
}

bool CaseHistory::step()
{
    switch (m_fill.phase) {
    case Phase::Scan:
        scanStep();
        break;
    case Phase::Users:
        usersStep();
        break;
    case Phase::List:
        listStep();
        break;
    case Phase::Idle:
        break;
    }
    return m_fill.phase != Phase::Idle;
}

// The matching cases in pages along the table's own order, each page a short statement of its
// own: sorting the whole table in one statement would hold the event loop for as long as it
// takes, and no read outlives its page.
void CaseHistory::scanStep()
{
    Query q(m_access, Db::Message, m_fill.sql.c_str());
    q.bind(1, QVariant(m_fill.lastRowid));
    for (size_t i = 0; i < m_fill.values.size(); ++i)
        q.bind(int(i) + 2, m_fill.values[i]);
    int rows = 0;
    while (q.next()) {
        ++rows;
        Found f;
        f.rowid = q.column(0).getInt64();
        f.openDate = localdb::textOrEmpty(q.column(1));
        f.openedKey = openedKey(f.openDate);
        f.assetId = localdb::textOrEmpty(q.column(2));
        f.alertTypeNull = q.column(3).isNull();
        f.alertType = qint16(q.column(3).getInt());
        f.caseId = localdb::textOrEmpty(q.column(4));
        m_fill.lastRowid = f.rowid;
        const QString key = f.assetId.toLower();
        if (!m_fill.seenAssetIds.contains(key)) {
            m_fill.seenAssetIds.insert(key);
            m_fill.assetIds << f.assetId;
        }
        m_fill.found.push_back(std::move(f));
    }
    if (rows == kStepRows)
        return;
    // Newest first; cases opened in the same second keep the newer row first.
    std::sort(m_fill.found.begin(), m_fill.found.end(), [](const Found& a, const Found& b) {
        return a.openedKey != b.openedKey ? a.openedKey > b.openedKey : a.rowid > b.rowid;
    });
    m_fill.seenAssetIds = QSet<QString>();
    m_fill.phase = m_fill.found.empty() ? Phase::Idle : Phase::Users;
}

// The lone workers of the listed cases, read together rather than once per case.
void CaseHistory::usersStep()
{
    const QStringList batch = m_fill.assetIds.mid(m_fill.usersRead, kStepRows);
    m_fill.usersRead += batch.size();
    // Each id looks its user up through the public_id index.
    Query q(m_access, Db::System,
            "SELECT u.public_id, u.account_name, u.department FROM json_each(?) AS j CROSS JOIN c_users AS u "
            "ON u.public_id = j.value");
    q.bind(1, QString::fromUtf8(
                  QJsonDocument(QJsonArray::fromStringList(batch)).toJson(QJsonDocument::Compact)));
    while (q.next()) {
        User user;
        user.name = localdb::textOrEmpty(q.column(1));
        user.departmentNull = q.column(2).isNull();
        user.department = localdb::textOrEmpty(q.column(2));
        m_fill.users.insert(localdb::textOrEmpty(q.column(0)).toLower(), user);
    }
    if (m_fill.usersRead >= m_fill.assetIds.size()) {
        m_fill.assetIds = QStringList();
        m_fill.phase = Phase::List;
    }
}

void CaseHistory::listStep()
{
    std::vector<GridModel::RowData> rows;
    const size_t end = std::min(m_fill.found.size(), m_fill.listed + size_t(kStepRows));
    // The texts move into the rows, so that little is left to free when the fill ends.
    for (; m_fill.listed < end; ++m_fill.listed) {
        Found f = std::move(m_fill.found[m_fill.listed]);
        const auto user = m_fill.users.constFind(f.assetId.toLower());
        // A lone worker missing from the users table counts as one without a department.
        if (user != m_fill.users.constEnd() && !m_fill.departmentId.isEmpty() && !user->departmentNull &&
            user->department != m_fill.departmentId)
            continue;
        const QString name =
            user != m_fill.users.constEnd() ? user->name : m_lists.missingWorkerName(f.assetId, f.caseId);
        rows.push_back({{message_date_general(stored_date_text(f.openDate)), name, QString(),
                         f.alertTypeNull ? QString() : QString::number(f.alertType), std::move(f.caseId)},
                        {QString(), QString(), get_alert_type_name(f.alertType)},
                        {GridModel::Background::Light},
                        nullptr});
    }
    m_lists.historyCases().appendRows(std::move(rows));
    if (m_fill.listed >= m_fill.found.size())
        m_fill.phase = Phase::Idle;
}

void CaseHistory::finish()
{
    const bool thenSelect = m_fill.thenSelect;
    m_fill = Fill();
    GridModel& cases = m_lists.historyCases();
    // The tab first: only the case of the tab on show can be the one on show.
    if (thenSelect) {
        m_lists.showTab(CaseLists::History);
        if (cases.entries() > 0) {
            cases.setCurrentRow(0);
            m_enterFirstRow();
        }
    }
    m_lists.recountCaption(CaseLists::History);
    emit searchFinished();
}
