/*
 * Creates, reads, changes and closes cases in the alertcase table of the message database, and
 * keeps in memory those whose id the table refuses. Held cases live in m_held, oldest first, with
 * m_heldById as the index by folded id and m_heldChars as the running size of their texts; these
 * three have to change together. read_case() asks the table first and the held cases second, so
 * callers need not know where a case is kept. When the bounds are passed the oldest held cases are
 * dropped, and the m_letGo callback is told of each.
 */
#include "cases/casestore.h"

#include "common/appstate.h"
#include "common/clock.h"
#include "common/eventlog.h"
#include "localdb/dataaccess.h"
#include "messages/codes.h"
#include "messages/dbwritemessage.h"
#include "messages/msgrecord.h"

#include <QVariant>

#include <algorithm>
#include <exception>

using localdb::Db;
using localdb::Query;

namespace {

// Writes one line per refused value, with the calling procedure in front. Nothing is written when
// the writer refused nothing.
void logRefusals(AppState& state, const QString& procedure, const schema::TableWriter::Result& result)
{
    for (const QString& refused : result.refused)
        state.log->Writelog(procedure + QLatin1String(" refused ") + refused);
}

// Folds the letter case, so "AB1" and "ab1" reach the same held case. Every insert, lookup and
// removal in m_heldById has to go through it.
QString heldKey(const QString& caseId)
{
    return caseId.toCaseFolded();
}

// Every text a held case keeps, its id twice: as it came and as it is looked up.
qsizetype heldChars(const CaseStore::HeldCase& held)
{
    const CaseStore::CaseRow& r = held.row;
    // The result changes with the texts, so whoever edits a held case must subtract its size from
    // m_heldChars before the edit and add it again after.
    return 2 * r.case_id.size() + r.asset_id.size() + r.brell_id.size() + r.zrv_team_id.size() +
           r.tessary_team_id.size() + r.zrv_server_id.size() + held.openDate.size();
}

} // namespace

// Doubles each single quote, so O'Neil becomes O''Neil. The surrounding quotes are left to the
// caller.
QString sql_quoted(const QString& text)
{
    return QString(text).replace(QLatin1Char('\''), QLatin1String("''"));
}

// Counts the minute boundaries between the two times, not full 60-second spans: 10:00:59 to
// 10:01:01 gives one minute. 1505 minutes come out as "1 Day(s) 01 Hours 05 Min(s)". An end before
// the start gives zero.
QString format_case_duration(const QDateTime& start, const QDateTime& end)
{
    // Integer division rounds towards zero, so a time before 1970 that is not on a full minute
    // needs one less: -1 second belongs to minute -1, not 0.
    const qint64 startMinute = start.toSecsSinceEpoch() / 60 - (start.toSecsSinceEpoch() % 60 < 0 ? 1 : 0);
    const qint64 endMinute = end.toSecsSinceEpoch() / 60 - (end.toSecsSinceEpoch() % 60 < 0 ? 1 : 0);
    qint64 total = std::max<qint64>(0, endMinute - startMinute);
    const qint64 days = total / 1440;
    total -= days * 1440;
    const qint64 hours = total / 60;
    const qint64 minutes = total - hours * 60;
    return QStringLiteral("%1 Day(s) %2 Hours %3 Min(s)")
        .arg(days)
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'));
}

CaseStore::CaseStore(AppState& state, localdb::DataAccess& access) : m_state(state), m_access(access) {}

CaseStore::~CaseStore() = default;

// Hands out one writer per table, made at first use and kept for as long as the database object
// stays the same. The reference should not be kept across calls, as a change of database clears
// all writers.
schema::TableWriter& CaseStore::writer(const char* table)
{
    // A reopened database (after a compaction) gets writers of its own.
    SQLite::Database& db = m_access.database(Db::Message);
    if (&db != m_writersDb) {
        m_writers.clear();
        m_writersDb = &db;
    }
    auto& slot = m_writers[table];
    if (!slot)
        slot = std::make_unique<schema::TableWriter>(db, QLatin1String(table),
                                                     [this](const std::string& sql) -> SQLite::Statement& {
                                                         return m_access.statement(Db::Message, sql.c_str());
                                                     });
    return *slot;
}

// Returns true only when the case is new and was saved or held. A case already known gives false,
// even when its server ids are updated, and so does a failure before the row was saved. Exceptions
// are logged here and do not reach the caller.
bool CaseStore::db_create_alert_case(const msg_record& m)
{
    const QString& caseId = m.message_source_id;
    // The ids come from the server as they stand: a line keeps what a log line keeps of them.
    const QString loggedAsset = cutForLog(m.asset_id);
    const QString loggedCase = cutForLog(caseId);
    m_state.log->Writelog(QStringLiteral("db_create_alert_case() User %1, %2").arg(loggedAsset, loggedCase));
    bool created = false;
    try {
        if (read_case(caseId)) {
            m_state.log->Writelog(
                QStringLiteral("db_create_alert_case() Existing %1, %2").arg(loggedAsset, loggedCase));
            // Only a case-opened message may change the server ids of a known case; other messages
            // leave it as it is.
            if (m.media_type != MEDIA_CASE_OPENED)
                return false;
            // A held case has no row to update, so its copy in memory is changed instead.
            if (HeldCase* held = findHeld(caseId)) {
                // The old size has to come off before the ids change, or the total would drift
                // from the texts really held.
                m_heldChars -= heldChars(*held);
                held->row.brell_id = held->row.zrv_server_id = m.zrv_server_id;
                m_heldChars += heldChars(*held);
                // The new ids may be longer and push the total over its bound. This can drop the
                // very case just changed, so held must not be used after the call.
                keepHeldBounds();
                return false;
            }
            const auto result =
                writer("alertcase")
                    .update({{"brell_id", m.zrv_server_id}, {"zrv_server_id", m.zrv_server_id}}, "case_id",
                            caseId);
            logRefusals(m_state, QStringLiteral("db_create_alert_case()"), result);
            if (!result.error.isEmpty())
                throw std::runtime_error(result.error.toStdString());
            return false;
        }
        m_state.log->Writelog(
            QStringLiteral("db_create_alert_case() New %1, %2").arg(loggedAsset, loggedCase));
        // A message date that cannot be read is stored as null, so the case is still created.
        const QDateTime opened = message_date_value(m.message_date);
        const auto result = writer("alertcase")
                                .insert({
                                    {"case_id", caseId},
                                    {"open_date", opened.isValid() ? QVariant(opened) : QVariant()},
                                    {"brell_id", m.zrv_server_id},
                                    {"asset_id", m.asset_id},
                                    {"zrv_team_id", m.zrv_team_id},
                                    {"zrv_server_id", m.zrv_server_id},
                                    {"tessary_team_id", m.tessary_team_id},
                                    {"operator_id", m.message_to},
                                    {"alert_type", int(m.alert_type)},
                                    {"case_status", int(CASE_OPEN)},
                                    {"mirrored_connection", m.mirrored_connection},
                                });
        // hold() is tried before the refusals are logged, since it writes a warning of its own. If
        // it declines, the refusals are logged and the error is thrown.
        if (!result.written && hold(m, result))
            return true;
        logRefusals(m_state, QStringLiteral("db_create_alert_case()"), result);
        if (!result.written)
            throw std::runtime_error(result.error.toStdString());
        // From here on the case counts as created: if the account lookup or the extended row
        // fails, the catch block still returns true.
        created = true;

        m_state.log->Writelog(QStringLiteral("db_create_alert_case() Case Created ") + caseId);
        Query info(m_access, Db::System, "SELECT account_info FROM c_users WHERE public_id = ?");
        info.bind(1, m.asset_id);
        // A worker missing from c_users only means that no extended row is written; the case
        // itself stands.
        if (!info.next()) {
            m_state.log->Writelog(
                QStringLiteral("db_create_alert_case() User %1 not found in table c_users, , %2")
                    .arg(loggedAsset, loggedCase));
            return true;
        }
        const QString accountInfo = localdb::textOrEmpty(info.column(0));
        const auto extended =
            writer("alertcase_extended")
                .insert({{"case_id", caseId}, {"public_id", m.asset_id}, {"account_info", accountInfo}});
        logRefusals(m_state, QStringLiteral("db_create_alert_case()"), extended);
        if (!extended.written)
            throw std::runtime_error(extended.error.toStdString());
        return true;
    } catch (const std::exception& e) {
        m_state.log->log_function_error(QString::fromUtf8(e.what()), QStringLiteral("db_create_alert_case"),
                                        loggedCase);
        // Reported created only when its row was saved, whatever failed after that.
        return created;
    }
}

// Takes the case into memory when the table refused its id, and returns false for any other
// failure. The caller has already found no case under this id through read_case(), so the index
// gets no second entry for the same key.
bool CaseStore::hold(const msg_record& m, const schema::TableWriter::Result& refused)
{
    const QString& caseId = m.message_source_id;
    // Only a case whose own id does not fit: any other failure is reported as a failure.
    const bool idRefused = std::any_of(refused.refused.begin(), refused.refused.end(), [](const QString& r) {
        // Each refusal text begins with the column's name and a colon, which is how a refused id
        // is told from a refused value in another column.
        return r.startsWith(QLatin1String("case_id: "));
    });
    if (caseId.isEmpty() || !idRefused)
        return false;
    HeldCase held;
    held.row.case_id = caseId;
    held.row.asset_id = m.asset_id;
    held.row.brell_id = m.zrv_server_id;
    held.row.zrv_team_id = m.zrv_team_id;
    held.row.tessary_team_id = m.tessary_team_id;
    held.row.zrv_server_id = m.zrv_server_id;
    held.row.alert_type = m.alert_type;
    held.row.case_status = CASE_OPEN;
    held.row.mirrored_connection = m.mirrored_connection;
    // The date is kept as display text, because the case list shows it without converting it
    // again.
    held.openDate = message_date_general(stored_message_date(m.message_date));
    // The size has to be counted before the move below, which may leave held without its texts.
    m_heldChars += heldChars(held);
    // The index stores the iterator that insert() returns, so m_held has to be a container whose
    // iterators stay valid while other cases are added or dropped.
    m_heldById.insert(heldKey(caseId), m_held.insert(m_held.end(), std::move(held)));
    m_state.log->Writelog(
        QStringLiteral("WARNING - db_create_alert_case() Case %1 not stored, listed until the console ends: "
                       "case_id of %2 characters, %3")
            .arg(cutForLog(caseId))
            .arg(caseId.size())
            .arg(refused.error));
    keepHeldBounds();
    return true;
}

// Drops held cases from the front, the oldest first, until both the number and the text size fit.
// The last one is never dropped, so a single case stays held even if its texts alone pass
// kMaxHeldChars.
void CaseStore::keepHeldBounds()
{
    while (m_held.size() > 1 && (m_held.size() > kMaxHeldCases || m_heldChars > kMaxHeldChars)) {
        // Copied because the callback needs the row after the case has left the list.
        const CaseRow letGo = m_held.front().row;
        m_state.log->Writelog(
            QStringLiteral("WARNING - db_create_alert_case() Case %1 no longer held, for newer ones")
                .arg(cutForLog(letGo.case_id)));
        // The size and the index entry are taken from the front case while it still exists, so
        // both steps come before pop_front().
        m_heldChars -= heldChars(m_held.front());
        m_heldById.remove(heldKey(letGo.case_id));
        m_held.pop_front();
        // Called after the removal, so a callback that asks the store no longer finds the case
        // among the held ones.
        if (m_letGo)
            m_letGo(letGo);
    }
}

// The pointer leads into m_held itself, so changes through it stick. It is good only until the
// case is dropped, which keepHeldBounds() can do.
CaseStore::HeldCase* CaseStore::findHeld(const QString& caseId) const
{
    if (m_held.empty())
        return nullptr;
    const auto it = m_heldById.constFind(heldKey(caseId));
    // The first star gives the stored iterator, the second the case it points to.
    return it == m_heldById.constEnd() ? nullptr : &**it;
}

bool CaseStore::held(const QString& caseId) const
{
    return findHeld(caseId) != nullptr;
}

// Returns copies in the order the cases came in. A held case that was closed stays in m_held but
// no longer matches a search for open or managed ones.
std::vector<CaseStore::HeldCase> CaseStore::heldCases(qint16 status, qint16 alertType) const
{
    std::vector<HeldCase> found;
    for (const HeldCase& held : m_held)
        if (held.row.case_status == status && held.row.alert_type == alertType)
            found.push_back(held);
    return found;
}

// Returns a copy of the row, so later changes to the case do not show in it. Database errors are
// not caught here and pass through to the caller.
std::optional<CaseStore::CaseRow> CaseStore::read_case(const QString& caseId)
{
    Query q(m_access, Db::Message,
            "SELECT case_id, asset_id, brell_id, zrv_team_id, tessary_team_id, zrv_server_id, alert_type, "
            "case_status, mirrored_connection FROM alertcase WHERE case_id = ?");
    q.bind(1, caseId);
    if (!q.next()) {
        if (const HeldCase* held = findHeld(caseId))
            return held->row;
        return std::nullopt;
    }
    CaseRow row;
    row.case_id = localdb::textOrEmpty(q.column(0));
    row.asset_id = localdb::textOrEmpty(q.column(1));
    row.brell_id = localdb::textOrEmpty(q.column(2));
    row.zrv_team_id = localdb::textOrEmpty(q.column(3));
    row.tessary_team_id = localdb::textOrEmpty(q.column(4));
    row.zrv_server_id = localdb::textOrEmpty(q.column(5));
    // A null type or status is read as 0, so callers cannot tell it from a stored 0.
    row.alert_type = q.column(6).isNull() ? 0 : qint16(q.column(6).getInt());
    row.case_status = q.column(7).isNull() ? 0 : qint16(q.column(7).getInt());
    row.mirrored_connection = localdb::flag(q.column(8));
    return row;
}

// Gives -1 for an unknown case, which keeps it apart from a row whose status is null and reads as
// 0.
qint16 CaseStore::db_get_case_status(const QString& caseId)
{
    const auto row = read_case(caseId);
    return row ? row->case_status : qint16(-1);
}

// Here 0 stands both for an unknown case and for a row without a type.
qint16 CaseStore::db_get_case_alert_type(const QString& caseId)
{
    const auto row = read_case(caseId);
    return row ? row->alert_type : qint16(0);
}

bool CaseStore::db_get_case_mirrored(const QString& caseId)
{
    const auto row = read_case(caseId);
    return row && row->mirrored_connection;
}

// Changes a held case in memory and a stored one in its row; an unknown case is passed over
// without a log line. Database errors are logged and go no further.
void CaseStore::db_set_case_status(const QString& caseId, qint16 status)
{
    try {
        if (HeldCase* held = findHeld(caseId)) {
            held->row.case_status = status;
            return;
        }
        if (!read_case(caseId))
            return;
        const auto result = writer("alertcase").update({{"case_status", int(status)}}, "case_id", caseId);
        if (!result.error.isEmpty())
            throw std::runtime_error(result.error.toStdString());
    } catch (const std::exception& e) {
        m_state.log->Writelog(QLatin1String("An error occured, ") + QString::fromUtf8(e.what()));
    }
}

// Returns the row as it was before the close, because the old status tells the caller which list
// the case was in. An unknown case is logged and gives no row.
std::optional<CaseStore::CaseRow> CaseStore::close_case_row(const QString& caseId, const QString& comment)
{
    // Has to be read before the status changes. For a held case too this is a copy, so setting
    // CASE_CLOSED below does not alter what is returned.
    const auto row = read_case(caseId);
    if (!row) {
        m_state.log->Writelog(
            QStringLiteral("case_close()SELECT * FROM alertcase WHERE case_id = '%1', FAILED")
                .arg(sql_quoted(cutForLog(caseId))));
        return std::nullopt;
    }
    // A held case stays held, closed: a late alert of it must not open it again.
    if (HeldCase* held = findHeld(caseId)) {
        held->row.case_status = CASE_CLOSED;
    } else {
        const auto result = writer("alertcase")
                                .update({{"close_date", m_state.clock->now()},
                                         {"case_status", int(CASE_CLOSED)},
                                         {"close_comment", comment}},
                                        "case_id", caseId);
        logRefusals(m_state, QStringLiteral("case_close()"), result);
        if (!result.error.isEmpty())
            m_state.log->Writelog(QLatin1String("An error occured, ") + result.error);
    }
    m_state.log->Writelog(QStringLiteral("Case %1 closed").arg(cutForLog(caseId)));
    return row;
}

// Unlike db_set_case_status(), a failed update is thrown and not logged, so the caller has to
// handle it.
void CaseStore::set_extended_account_info(const QString& caseId, const QString& accountInfo)
{
    const auto result =
        writer("alertcase_extended").update({{"account_info", accountInfo}}, "case_id", caseId);
    if (!result.error.isEmpty())
        throw std::runtime_error(result.error.toStdString());
}
