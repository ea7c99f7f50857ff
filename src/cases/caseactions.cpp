/*
 * Composes the operator's two outgoing messages and queues them as packet lines for the primary
 * connection. Both start from a new record with its own id and the common sender fields, add
 * recipient and content, and are made wire safe before they become a line. A case action first
 * needs a recipient looked up from the case's row; a location request goes to the SMS gateway and
 * is written to the outbox before the connection is checked. Both fill the shared OutgoingRecords,
 * so they replace what an earlier message left there.
 */
#include "cases/caseactions.h"

#include "cases/casestore.h"
#include "common/appstate.h"
#include "common/eventlog.h"
#include "common/prompt.h"
#include "common/shownpart.h"
#include "localdb/dataaccess.h"
#include "localdb/userlookups.h"
#include "messages/codes.h"
#include "messages/dbwritemessage.h"
#include "messages/msgid.h"
#include "messages/sendqueue.h"

#include <exception>

using localdb::Db;

namespace {

constexpr qint16 WS_PRIMARY = 0;

// An index outside the list gives an empty id: with two servers, both -1 and 2 do.
QString selectedServerId(const AppState& state)
{
    if (state.server_index >= 0 && size_t(state.server_index) < state.servers.size())
        return state.servers[size_t(state.server_index)].server_id;
    return {};
}

// Expects a record already reset by new_message_record(); recipient, source, style and media type
// are left to the caller.
void fillCommon(const AppState& state, msg_record& m)
{
    m.packet_code = QStringLiteral("MSG");
    m.server_id = selectedServerId(state);
    m.message_from = state.lUser.public_id;
    m.message_from_name = state.lUser.account_name;
    m.message_type = state.default_msg_type.message_type;
    m.message_type_text = state.default_msg_type.message_type_text;
    m.message_status = STATUS_PENDING;
    m.message_response = false;
}

} // namespace

CaseActions::CaseActions(AppState& state, localdb::DataAccess& access, CaseStore& cases,
                         OutgoingRecords& records)
    : m_state(state), m_access(access), m_cases(cases), m_records(records)
{
}

void CaseActions::refuse(const QString& logLine, const QString& operatorText)
{
    m_state.log->Writelog(logLine);
    // Without a prompt the refusal is only logged.
    if (m_state.prompt)
        m_state.prompt->inform(Prompt::Icon::Information, QString(), operatorText);
}

bool CaseActions::send_case_action(const QString& caseId, qint16 mediaType, const QString& text)
{
    const auto notSent = [&](const QString& why) {
        refuse(QStringLiteral("send_case_action() case %1, media type %2 not sent - %3")
                   .arg(cutForLog(caseId))
                   .arg(mediaType)
                   .arg(why),
               QStringLiteral("The action on case %1 could not be sent: %2.").arg(shownText(caseId), why));
        return false;
    };
    try {
        // A case that is not found becomes a default row and does not return here; the recipient
        // lookup below then decides.
        const CaseStore::CaseRow row = m_cases.read_case(caseId).value_or(CaseStore::CaseRow{});
        // This is the shared record, so the lookup replaces the previous recipient even when the
        // action is then refused.
        user_profile& recipient = m_records.recipient_profile;
        // A connection with this id comes first, and a user is looked up only when there is none.
        // Whichever is found must still have one of the two accepted profile types.
        localdb::db_get_connection_profile(m_access, row.brell_id, recipient);
        if (!recipient.found)
            localdb::db_get_user_profile(m_access, row.brell_id, 0, recipient);
        if (!recipient.found)
            return notSent(QStringLiteral("no connection or user answers for it"));
        if (recipient.profile_type != PROFILE_SERVER_CLIENT && recipient.profile_type != PROFILE_CONNECTION)
            return notSent(QStringLiteral("its connection does not take case actions"));

        // From here on the shared messages and conversation are replaced. A refusal for want of a
        // fitting recipient has returned by now and leaves them as they were.
        new_message_record(m_records.msg_out, *m_state.clock);
        msg_record& m = m_records.msg_context;
        new_message_record(m, *m_state.clock);
        new_message_id(m_state, m);
        fillCommon(m_state, m);
        m.message_text = text;
        m.message_to = recipient.public_id;
        m.message_to_name = recipient.account_name;
        m.message_source_id = caseId;
        m.message_source_pid = row.asset_id;
        m.message_style = QString::fromLatin1(STYLE_TO_CONNECTION);
        m.message_mobile_address.clear();
        m.brell_id = row.brell_id;
        m.asset_id = row.asset_id;
        m.wemb_id = m_state.lUser.public_id;
        m.zrv_team_id = row.zrv_team_id;
        m.tessary_team_id = row.tessary_team_id;
        m.zrv_server_id = row.zrv_server_id;
        m.alert_type = row.alert_type;
        m.media_type = mediaType;
        m.broadcast_response = true;
        m.rt_status = 1;
        m.mirrored_connection = m_cases.db_get_case_mirrored(caseId);
        // Done before the copy to msg_out, so the context kept for the next composed message holds
        // the same text as the line that is sent.
        make_wire_safe(m);

        m_records.conv_source_id = caseId;
        m_records.conv_source_pid = row.asset_id;
        m_records.msg_out = m;
        QString line;
        msg_to_packet(m_records.msg_out, line);
        store_pending_message(m_state, WS_PRIMARY, line);
        return true;
    } catch (const std::exception& e) {
        // An exception from the database reads or from any later step ends as a refusal too, with
        // its text as the reason.
        return notSent(QString::fromUtf8(e.what()));
    }
}

bool CaseActions::send_location_request(const user_profile& profile, const QString& command)
{
    // Built directly in msg_out; unlike a case action, it leaves the message context, recipient
    // and conversation alone.
    msg_record& m = m_records.msg_out;
    new_message_record(m, *m_state.clock);
    new_message_id(m_state, m);
    fillCommon(m_state, m);
    m.message_text = command;
    // The gateway is the addressee, while the name and the mobile address are those of the person
    // to be located.
    m.message_to = m_state.sms_gateway.public_id;
    m.message_to_name = profile.account_name;
    // No case lies behind this message, so it is its own source; new_message_id() must have run
    // before this line.
    m.message_source_id = m.message_id;
    m.message_source_pid = m_state.lUser.public_id;
    m.message_style = QString::fromLatin1(STYLE_SMS);
    m.message_mobile_address = profile.phone_1;
    m.alert_type = ALERT_NONE;
    m.media_type = MEDIA_GATEWAY_SMS;
    m.broadcast_response = false;
    m.rt_status = 0;
    make_wire_safe(m);
    QString line;
    msg_to_packet(m, line);
    // A failed outbox write is only logged, and the request can still be queued below.
    try {
        db_write_message(m_state, m_access.database(Db::Message), QStringLiteral("outbox"), m);
    } catch (const std::exception& e) {
        m_state.log->Writelog(QLatin1String("send_location_request() error - ") +
                              QString::fromUtf8(e.what()));
    }
    // The test for an empty list comes first, because indexing it would read past its end. By now
    // the outbox write has been tried, whatever the connection's state.
    if (m_state.wsConn.empty() || !m_state.wsConn[WS_PRIMARY].connected) {
        refuse(QStringLiteral("send_location_request() not connected, request for %1 not sent")
                   .arg(profile.account_name),
               QStringLiteral("The location request for %1 was not sent: the server connection is down.")
                   .arg(profile.account_name));
        return false;
    }
    store_pending_message(m_state, WS_PRIMARY, line);
    return true;
}
