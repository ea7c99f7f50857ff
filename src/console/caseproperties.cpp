/*
 * Builds what the properties panel shows for a case and sends the operator's close, reply or note
 * on it. Reading starts from the case's row in the message database, whose worker and team ids
 * then lead to the names shown beside them. Both sending methods turn away blank text through the
 * same test, put the operator's name in front and pass the result to CaseActions. Around those
 * sends they raise flags in the shared AppState and lower them afterwards.
 */
#include "console/caseproperties.h"

#include "cases/caseactions.h"
#include "cases/caselists.h"
#include "cases/casestore.h"
#include "common/appstate.h"
#include "common/clock.h"
#include "common/eventlog.h"
#include "console/gridloadinghold.h"
#include "localdb/dataaccess.h"
#include "localdb/lookups.h"
#include "localdb/userlookups.h"
#include "messages/codes.h"
#include "messages/dbwritemessage.h"

#include <QDateTime>

#include <exception>

using localdb::Db;
using localdb::Query;

const QString CaseDialogActions::kNoReasonText =
    QStringLiteral("You must enter a valid reason for closing this case");
const QString CaseDialogActions::kBlankReplyText = QStringLiteral("Message cannot be blank !");

CaseDialogActions::CaseDialogActions(AppState& state, localdb::DataAccess& access, CaseActions& actions,
                                     CaseLists& lists)
    : m_state(state), m_access(access), m_actions(actions), m_lists(lists)
{
}

std::optional<CaseDialogContent> CaseDialogActions::read_case_properties(const QString& caseId)
{
    Query q(m_access, Db::Message,
            "SELECT asset_id, zrv_team_id, alert_type, open_date, case_status, close_date, close_comment "
            "FROM alertcase WHERE case_id = ?");
    q.bind(1, caseId);
    if (!q.next())
        return std::nullopt;
    // Columns are read by position: the SELECT list and these indexes must change together.
    const QString assetId = localdb::textOrEmpty(q.column(0));
    const QString teamId = localdb::textOrEmpty(q.column(1));
    const qint16 alertType = qint16(q.column(2).getInt());
    const QString opened = stored_date_text(localdb::textOrEmpty(q.column(3)));
    const qint16 status = qint16(q.column(4).getInt());
    const QString closed = stored_date_text(localdb::textOrEmpty(q.column(5)));
    const QString comment = localdb::textOrEmpty(q.column(6));

    CaseDialogContent c;
    c.panel = CaseDialogContent::Panel::Properties;
    c.caption = QStringLiteral("Properties");
    // For other alert types the strip's case id and picture key stay empty.
    if (alertType == ALERT_AMBER || alertType == ALERT_RED) {
        c.caseId = caseId;
        c.pictureKey = get_alert_type_name(alertType);
    }
    c.opened = opened;
    const QDateTime openedAt = plain_message_moment(opened);
    const QDateTime closedAt = plain_message_moment(closed);
    // A case with status 1 and a readable close date stops counting there; otherwise the duration
    // runs up to now. Opened at 10:00 and closed at 10:45 it spans 45 minutes; still open at
    // 11:30, it spans 90.
    const QDateTime end = (status == 1 && closedAt.isValid()) ? closedAt : m_state.clock->now();
    if (openedAt.isValid())
        c.duration = format_case_duration(openedAt, end);
    user_profile worker;
    localdb::db_get_user_profile(m_access, assetId, 0, worker);
    // Without a user record both worker boxes stay empty, even though the case row holds an id.
    if (worker.found) {
        c.assetId = worker.public_id;
        c.assetName = worker.account_name;
    }
    team_record team;
    localdb::db_get_team(m_access, teamId, team);
    c.teamId = team.team_pid;
    c.teamName = team.team_name;
    c.status = case_status_text(status) + closed;
    c.comment = comment;
    return c;
}

QString CaseDialogActions::counterText(const QString& text)
{
    // Blanks inside the text count, those at the ends do not: "  on site " gives "7 of 120".
    return QStringLiteral("%1 of %2").arg(localdb::trimSpaces(text).size()).arg(kMaxText);
}

bool CaseDialogActions::sendable(const QString& text)
{
    return !localdb::trimSpaces(text).isEmpty();
}

QString CaseDialogActions::operatorName() const
{
    return localdb::trimSpaces(m_state.lUser.account_name);
}

CaseDialogActions::Closing
CaseDialogActions::cmdConfirm_Click(const QString& caseId, const QString& assetName, const QString& reason)
{
    GridLoadingHold loading(m_state);
    // Tested before the reason, so that nobody is asked for a reason to close a case that has
    // gone.
    if (!m_lists.listsOpenCase(caseId))
        return Closing::CaseGone;
    // A reason of blanks would close the case without one.
    if (!sendable(reason))
        return Closing::NoReason;
    // Raised only after both early returns, which therefore have no flags to lower.
    m_state.case_action_busy = true;
    m_state.skip_outbox_write = true;
    m_actions.send_case_action(caseId, MEDIA_CASE_CLOSE_REASON, operatorName() + QLatin1Char(':') + reason);
    m_actions.send_case_action(caseId, MEDIA_CASE_CLOSED,
                               operatorName() + QStringLiteral(" has closed case:") +
                                   localdb::trimSpaces(caseId) + QStringLiteral(", for ") + assetName);
    m_state.case_action_busy = false;
    m_state.skip_outbox_write = false;
    return Closing::Sent;
}

bool CaseDialogActions::cmdReplySend_Click(const QString& caseId, const QString& reply)
{
    if (!sendable(reply))
        return false;
    m_state.skip_outbox_write = true;
    bool closed = false;
    try {
        closed = localdb::db_is_case_closed(m_access, caseId);
    } catch (const std::exception& e) {
        // Read as an open case, as one the database does not hold.
        m_state.log->Writelog(QLatin1String("cmdReplySend_Click() error - ") + QString::fromUtf8(e.what()));
    }
    // The database is asked at the moment of sending, so a case closed while the panel was open
    // gets a note instead of a reply.
    m_actions.send_case_action(caseId, closed ? MEDIA_CASE_CLOSED_NOTE : MEDIA_CASE_REPLY,
                               operatorName() + QLatin1Char(':') + reply);
    m_state.skip_outbox_write = false;
    // True means the text was not blank and was handed on, not that it was delivered.
    return true;
}
