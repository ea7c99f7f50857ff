/*
 * Records which team responds to a case and who its members are, and closes the open cases whose
 * main team no longer lists the operator. A team message puts the team id into the case's row and
 * then copies the team's members from the system database into alertcase_responders in the message
 * database. The check of the open cases looks for the operator's own id in each case's team, and a
 * case it closes gets a closing note in the inbox and loses its kept alerts. Failures of the check
 * and of the member copy end in the event log, while those of the case update are thrown.
 */
#include "cases/responders.h"

#include "cases/casestore.h"
#include "cases/unstoredalerts.h"
#include "common/appstate.h"
#include "common/clock.h"
#include "common/eventlog.h"
#include "localdb/dataaccess.h"
#include "localdb/userlookups.h"
#include "messages/codes.h"
#include "messages/dbwritemessage.h"
#include "messages/msgid.h"
#include "messages/msgrecord.h"

#include <SQLiteCpp/Transaction.h>
#include <exception>
#include <optional>
#include <stdexcept>

using localdb::Db;
using localdb::Query;

Responders::Responders(AppState& state, localdb::DataAccess& access, CaseStore& cases,
                       UnstoredAlerts& unstored)
    : m_state(state), m_access(access), m_cases(cases), m_unstored(unstored)
{
}

// The column to fill is found by media type in responder_types(), so a further kind of team needs
// its entry there. The members are stored even when the case has no row yet; only the update of
// the case is skipped then.
void Responders::set_case_team(qint16 mediaType, const QString& caseId, const QString& teamId)
{
    const char* column = nullptr;
    for (const ResponderType& type : responder_types())
        if (type.code == mediaType)
            column = type.alertcaseColumn;
    if (!column)
        throw std::invalid_argument("not a team message");
    if (m_cases.read_case(caseId)) {
        const auto result = m_cases.writer("alertcase").update({{column, teamId}}, "case_id", caseId);
        for (const QString& refused : result.refused)
            m_state.log->Writelog(QLatin1String("set_case_team() refused ") + refused);
        // A refused column is only logged and the members are still stored, but an error of the
        // update leaves the method before they are.
        if (!result.error.isEmpty())
            throw std::runtime_error(result.error.toStdString());
    }
    db_store_case_responders(caseId, teamId, mediaType);
}

// Adds the team's current members and leaves rows that are already there as they are, so a
// repeated team message adds only newcomers and removes nobody. The first insert that fails ends
// the loop: the rows before it are not taken back here, and the caller learns nothing of it except
// through the log.
void Responders::db_store_case_responders(const QString& caseId, const QString& teamId, qint16 type)
{
    try {
        struct Member
        {
            QString publicId;
            QString accountName;
        };
        // The members are read to the end first, and the block ends the query, so that no read of
        // the team is still open during the lookups and inserts below.
        std::vector<Member> members;
        {
            Query q(m_access, Db::System,
                    "SELECT public_id, account_name FROM c_teams_members WHERE team_pid = ?");
            q.bind(1, teamId);
            while (q.next())
                members.push_back({localdb::textOrEmpty(q.column(0)), localdb::textOrEmpty(q.column(1))});
        }
        if (members.empty())
            return;
        m_state.log->Writelog(
            QStringLiteral("db_store_case_responders() caseid = %1, TeamID = %2, Media Type = %3")
                .arg(cutForLog(caseId), teamId)
                .arg(type));
        for (const Member& member : members) {
            // All four values make up the identity of a row. If media types 22 and 23 name the
            // same team for a case, each member gets two rows, one for each type.
            Query stored(
                m_access, Db::Message,
                "SELECT 1 FROM alertcase_responders WHERE case_id = ? AND public_id = ? AND team_id = ? "
                "AND responder_type = ?");
            stored.bind(1, caseId).bind(2, member.publicId).bind(3, teamId).bind(4, int(type));
            if (stored.next()) {
                m_state.log->Writelog(QStringLiteral("db_store_case_responders() caseid = %1, Responder %2 "
                                                     "Already stored for Media Type %3")
                                          .arg(caseId, member.publicId)
                                          .arg(type));
                continue;
            }
            // A member whose phone number is not found is stored all the same, with an empty
            // phone_1.
            const auto result =
                m_cases.writer("alertcase_responders")
                    .insert(
                        {{"case_id", caseId},
                         {"public_id", member.publicId},
                         {"account_name", member.accountName},
                         {"phone_1", localdb::db_get_phone_1(m_access, member.publicId).value_or(QString())},
                         {"team_id", teamId},
                         {"responder_type", int(type)}});
            if (!result.written)
                throw std::runtime_error(result.error.toStdString());
        }
    } catch (const std::exception& e) {
        m_state.log->Writelog(QLatin1String("db_store_case_responders() error - ") +
                              QString::fromUtf8(e.what()));
    }
}

void Responders::validate_open_case_responders()
{
    // The ids are gathered before any check runs, because a check changes case_status, the very
    // column this query selects by.
    QStringList open;
    {
        Query q(m_access, Db::Message, "SELECT case_id FROM alertcase WHERE case_status = 0");
        while (q.next())
            open << localdb::textOrEmpty(q.column(0));
    }
    bool closed = false;
    {
        // The login's answer waits for the check: every case it closes reaches the disk in one flush,
        // where each took two. A case that fails keeps what it wrote, as it did on its own.
        std::optional<SQLite::Transaction> together;
        // If the shared transaction cannot begin, together stays empty and the checks go on, each
        // statement then being written on its own.
        try {
            together.emplace(m_access.database(Db::Message));
        } catch (const std::exception& e) {
            logFailure(e);
        }
        // The call stands to the left of || so that it runs for every case. The other way round,
        // the first closed case would make closed true and the remaining cases would never be
        // checked.
        for (const QString& caseId : open)
            closed = validate_case_responder(caseId) || closed;
        try {
            // This has to be reached with a live transaction: one that is destroyed uncommitted
            // rolls back every closing made in the loop.
            if (together)
                together->commit();
        } catch (const std::exception& e) {
            logFailure(e);
        }
    }
    m_state.appSettings.reload_case_grids = closed ? 1 : 0;
}

void Responders::logFailure(const std::exception& e)
{
    m_state.log->Writelog(QLatin1String("validate_open_case_responders() error - ") +
                          QString::fromUtf8(e.what()));
}

// Answers true only when the case was closed and its note written. False covers a blank operator
// id, a case without a row, an operator who is still in the team, and an error.
bool Responders::validate_case_responder(const QString& caseId)
{
    const user_profile& own = m_state.lUser;
    // A blank id would match no ordinary member below, so without this exit the open cases would
    // be closed one after the other.
    if (own.public_id.isEmpty()) {
        m_state.log->Writelog(
            QStringLiteral("validate_case_responder(%1) lUser.public_id is BLANK ").arg(caseId));
        return false;
    }
    try {
        const auto row = m_cases.read_case(caseId);
        if (!row)
            return false;
        {
            // Only the main team, zrv_team_id, counts here; a place in another team of the case
            // does not keep it open.
            Query member(m_access, Db::System,
                         "SELECT 1 FROM c_teams_members WHERE team_pid = ? AND public_id = ?");
            member.bind(1, row->zrv_team_id).bind(2, own.public_id);
            if (member.next())
                return false;
        }
        m_cases.db_set_case_status(caseId, CASE_CLOSED);

        msg_record note;
        new_message_id(m_state, note);
        const QDateTime now = m_state.clock->now();
        const qint32 seqNum = db_next_seq_num(m_access.database(Db::Message), caseId,
                                              m_cases.writer("inbox").statementSource());
        // The note runs from the operator to the operator and is stored as done, under the case's
        // id and with the media type of a closing, so it belongs to the case's history without
        // waiting to be handled.
        const auto result = m_cases.writer("inbox").insert({
            {"server_id", QStringLiteral("XX")},
            {"message_id", note.message_id},
            {"message_text", own.account_name + QLatin1String(" is no longer a responder for this case")},
            {"message_date", now},
            {"message_arrival_date", now},
            {"message_from", own.public_id},
            {"message_to", own.public_id},
            {"message_from_name", own.account_name},
            {"message_to_name", own.account_name},
            {"message_type", QStringLiteral("01")},
            {"message_type_text", QStringLiteral("Normal")},
            {"message_source_id", row->case_id},
            {"message_source_pid", row->brell_id},
            {"message_status", int(STATUS_DONE)},
            {"message_response", false},
            {"broadcast_response", false},
            {"mirrored_connection", false},
            {"message_style", QString::fromLatin1(STYLE_VIA_CONNECTION)},
            {"message_mobile_address", QString()},
            {"asset_id", row->asset_id},
            {"wemb_id", own.public_id},
            {"brell_id", row->brell_id},
            {"zrv_team_id", QString()},
            {"tessary_team_id", QString()},
            {"zrv_server_id", row->brell_id},
            {"alert_type", QString::number(row->alert_type)},
            {"media_type", QString::number(MEDIA_CASE_CLOSED)},
            {"rt_status", 1},
            {"seq_num", seqNum},
        });
        if (!result.written)
            throw std::runtime_error(result.error.toStdString());
        m_state.log->Writelog(
            QStringLiteral("CASE ID %1 CLOSED, RESPONDER %2 IS NO LONGER PART OF THE RESPONSE TEAM")
                .arg(caseId, own.account_name));
        // Reached only once the note is written, so a failure above leaves the kept alerts of the
        // case in place.
        m_unstored.forgetCase(caseId);
        return true;
    } catch (const std::exception& e) {
        m_state.log->Writelog(QLatin1String("validate_case_responder() error - ") +
                              QString::fromUtf8(e.what()));
        return false;
    }
}
