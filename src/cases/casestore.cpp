#include "cases/casestore.h"

#include "common/appstate.h"
#include "common/clock.h"
#include "common/eventlog.h"
#include "localdb/dataaccess.h"
#include "messages/codes.h"
#include "messages/dbwritemessage.h"
#include "messages/msgrecord.h"

#include <QVariant>

#include <exception>

using localdb::Db;
using localdb::Query;

namespace {

void logRefusals(AppState& state, const QString& procedure, const schema::TableWriter::Result& result)
{
    for (const QString& refused : result.refused)
        state.log->Writelog(procedure + QLatin1String(" refused ") + refused);
}

} // namespace

QString sql_quoted(const QString& text)
{
    return QString(text).replace(QLatin1Char('\''), QLatin1String("''"));
}

QString format_case_duration(const QDateTime& start, const QDateTime& end)
{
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
            if (m.media_type == MEDIA_CASE_OPENED) {
                const auto result =
                    writer("alertcase")
                        .update({{"brell_id", m.zrv_server_id}, {"zrv_server_id", m.zrv_server_id}},
                                "case_id", caseId);
                logRefusals(m_state, QStringLiteral("db_create_alert_case()"), result);
                if (!result.error.isEmpty())
                    throw std::runtime_error(result.error.toStdString());
            }
            return false;
        }
        m_state.log->Writelog(
            QStringLiteral("db_create_alert_case() New %1, %2").arg(loggedAsset, loggedCase));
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
        logRefusals(m_state, QStringLiteral("db_create_alert_case()"), result);
        if (!result.written)
            throw std::runtime_error(result.error.toStdString());
        created = true;

        m_state.log->Writelog(QStringLiteral("db_create_alert_case() Case Created ") + caseId);
        Query info(m_access, Db::System, "SELECT account_info FROM c_users WHERE public_id = ?");
        info.bind(1, m.asset_id);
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

std::optional<CaseStore::CaseRow> CaseStore::read_case(const QString& caseId)
{
    Query q(m_access, Db::Message,
            "SELECT case_id, asset_id, brell_id, zrv_team_id, tessary_team_id, zrv_server_id, alert_type, "
            "case_status, mirrored_connection FROM alertcase WHERE case_id = ?");
    q.bind(1, caseId);
    if (!q.next())
        return std::nullopt;
    CaseRow row;
    row.case_id = localdb::textOrEmpty(q.column(0));
    row.asset_id = localdb::textOrEmpty(q.column(1));
    row.brell_id = localdb::textOrEmpty(q.column(2));
    row.zrv_team_id = localdb::textOrEmpty(q.column(3));
    row.tessary_team_id = localdb::textOrEmpty(q.column(4));
    row.zrv_server_id = localdb::textOrEmpty(q.column(5));
    row.alert_type = q.column(6).isNull() ? 0 : qint16(q.column(6).getInt());
    row.case_status = q.column(7).isNull() ? 0 : qint16(q.column(7).getInt());
    row.mirrored_connection = localdb::flag(q.column(8));
    return row;
}

qint16 CaseStore::db_get_case_status(const QString& caseId)
{
    const auto row = read_case(caseId);
    return row ? row->case_status : qint16(-1);
}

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

void CaseStore::db_set_case_status(const QString& caseId, qint16 status)
{
    try {
        if (!read_case(caseId))
            return;
        const auto result = writer("alertcase").update({{"case_status", int(status)}}, "case_id", caseId);
        if (!result.error.isEmpty())
            throw std::runtime_error(result.error.toStdString());
    } catch (const std::exception& e) {
        m_state.log->Writelog(QLatin1String("An error occured, ") + QString::fromUtf8(e.what()));
    }
}

std::optional<CaseStore::CaseRow> CaseStore::close_case_row(const QString& caseId, const QString& comment)
{
    const auto row = read_case(caseId);
    if (!row) {
        m_state.log->Writelog(
            QStringLiteral("case_close()SELECT * FROM alertcase WHERE case_id = '%1', FAILED")
                .arg(sql_quoted(cutForLog(caseId))));
        return std::nullopt;
    }
    const auto result = writer("alertcase")
                            .update({{"close_date", m_state.clock->now()},
                                     {"case_status", int(CASE_CLOSED)},
                                     {"close_comment", comment}},
                                    "case_id", caseId);
    logRefusals(m_state, QStringLiteral("case_close()"), result);
    if (!result.error.isEmpty())
        m_state.log->Writelog(QLatin1String("An error occured, ") + result.error);
    m_state.log->Writelog(QStringLiteral("Case %1 closed").arg(caseId));
    return row;
}

void CaseStore::set_extended_account_info(const QString& caseId, const QString& accountInfo)
{
    const auto result =
        writer("alertcase_extended").update({{"account_info", accountInfo}}, "case_id", caseId);
    if (!result.error.isEmpty())
        throw std::runtime_error(result.error.toStdString());
}
