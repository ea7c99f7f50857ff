/*
 * Runs the right-button menu of the operator messages grid, with reply and close working on the
 * current row. Reply opens a modeless dialog on the message's case, close answers "Message Ended"
 * and then removes the row, and clear all empties the grid. The answer is built in the shared
 * recipient_profile and msg_out records, queued as a packet for server clients and connections,
 * written to the outbox table and then added to the outbox grid. A std::exception while answering
 * is logged and does not keep the row.
 */
#include "console/operatormessages.h"

#include "cases/caseactions.h"
#include "cases/caselists.h"
#include "common/appstate.h"
#include "common/eventlog.h"
#include "common/popupmenu.h"
#include "common/prompt.h"
#include "console/caseproperties.h"
#include "console/consoleservices.h"
#include "localdb/dataaccess.h"
#include "localdb/userlookups.h"
#include "messages/codes.h"
#include "messages/dbwritemessage.h"
#include "messages/msgid.h"
#include "messages/sendqueue.h"

#include <exception>
#include <stdexcept>

namespace {

constexpr qint16 WS_PRIMARY = 0;
constexpr qint16 kLoneWorkerPhone = 2;

// The values are positions in the menu list of grid_alerts_wemb_MouseDown. Position 2 is the entry
// with no text, which is why ClearAll is 3; a change to that list needs the same change here.
enum MenuItem
{
    Reply = 0,
    Close = 1,
    ClearAll = 3
};

} // namespace

OperatorMessages::OperatorMessages(AppState& state, Neighbours neighbours) : m_state(state), m_n(neighbours)
{
}

void OperatorMessages::grid_alerts_wemb_MouseDown(int button)
{
    if (button == kRightButton) {
        const int chosen = m_state.popup_menu->popup(QStringLiteral("mnu_alert_wemb"),
                                                     {{QStringLiteral("Reply"), true, false},
                                                      {QStringLiteral("Close message"), true, false},
                                                      {QString(), true, false},
                                                      {QStringLiteral("Clear All"), true, false}});
        if (chosen == Reply)
            mnu_alert_wemb_reply_Click();
        else if (chosen == Close)
            mnu_alert_wemb_close_Click();
        else if (chosen == ClearAll)
            mnu_alert_wemb_clear_all_Click();
    }
    // The grid sits on its own tab, so the tab shown is the operator messages.
    m_n.lists.recountCaption(CaseLists::OperatorMessages);
}

const msg_record* OperatorMessages::currentMessage() const
{
    // A current row outside 0 to entries() - 1, as in an empty grid, gives null, so callers test
    // the pointer first. It leads to the row's own record and must not be used once that row is
    // removed.
    const GridModel& grid = m_n.lists.operatorMessages();
    const int row = grid.currentRow();
    return (row >= 0 && row < grid.entries()) ? grid.record(row) : nullptr;
}

void OperatorMessages::mnu_alert_wemb_reply_Click()
{
    const msg_record* message = currentMessage();
    if (!message || message->message_source_id.isEmpty()) {
        m_state.prompt->inform(Prompt::Icon::Information, QLatin1String(product::kProductName),
                               QStringLiteral("Case ID not found in alert message. Cannot Reply."));
        return;
    }
    CaseDialogContent content;
    content.panel = CaseDialogContent::Panel::Reply;
    content.caption = QStringLiteral("Reply");
    content.caseId = message->message_source_id;
    m_n.dialogs.openModeless(content);
}

void OperatorMessages::mnu_alert_wemb_close_Click()
{
    // Without a found fyi_msg_type there is no message type to give the answer, so the row is then
    // removed with no answer sent.
    if (const msg_record* message = currentMessage(); message && m_state.fyi_msg_type.found) {
        // The row goes whatever happens to the answer, so the answer works on a copy.
        const msg_record answered = *message;
        try {
            answerMessageEnded(answered);
        } catch (const std::exception& e) {
            m_state.log->Writelog(QLatin1String("mnu_alert_wemb_close_Click() error - ") +
                                  QString::fromUtf8(e.what()));
        }
    }
    removeCurrentRow();
}

void OperatorMessages::answerMessageEnded(const msg_record& answered)
{
    // The style of the answered message is used twice: it picks the profile lookup here and the
    // style of the answer below, where STYLE_VIA_CONNECTION is met with STYLE_TO_CONNECTION and
    // any other style with STYLE_SILENT.
    const bool viaConnection = answered.message_style == QLatin1String(STYLE_VIA_CONNECTION);
    user_profile& recipient = m_n.records.recipient_profile;
    if (viaConnection)
        localdb::db_get_connection_profile(m_n.access, answered.message_from, recipient);
    else
        localdb::db_get_user_profile(m_n.access, answered.message_from, 0, recipient);
    if (!recipient.found)
        return;

    // Without a chosen server the answer would go out with no server id: refused, as the SMS is.
    if (m_state.server_index < 0 || size_t(m_state.server_index) >= m_state.servers.size())
        throw std::out_of_range("Subscript out of range");
    // The shared record is first written here, after the recipient and server checks, so an answer
    // refused by either leaves msg_out as it was.
    msg_record& m = m_n.records.msg_out;
    new_message_record(m, *m_state.clock);
    new_message_id(m_state, m);
    m.packet_code = QStringLiteral("MSG");
    m.server_id = m_state.servers[size_t(m_state.server_index)].server_id;
    m.message_text = QStringLiteral("Message Ended");
    m.message_from = m_state.lUser.public_id;
    m.message_from_name = m_state.lUser.account_name;
    m.message_to = recipient.public_id;
    m.message_to_name = recipient.account_name;
    m.message_type = m_state.fyi_msg_type.message_type;
    m.message_type_text = m_state.fyi_msg_type.message_type_text;
    m.message_response = false;
    m.message_status = STATUS_PENDING;
    m.message_style = QLatin1String(viaConnection ? STYLE_TO_CONNECTION : STYLE_SILENT);
    m.media_type = 0;
    // These fields are copied so that the answer stays tied to the same source, asset and team as
    // the message it ends.
    m.message_source_id = answered.message_source_id;
    m.message_source_pid = answered.message_source_pid;
    m.brell_id = answered.brell_id;
    m.asset_id = answered.asset_id;
    m.zrv_team_id = answered.zrv_team_id;
    m.alert_type = answered.alert_type;
    m.broadcast_response = answered.broadcast_response;
    m.rt_status = answered.rt_status;
    // This has to come before msg_to_packet, which builds the packet line from the record as it
    // then stands.
    make_wire_safe(m);

    if (recipient.profile_type == PROFILE_SERVER_CLIENT || recipient.profile_type == PROFILE_CONNECTION) {
        // The packet is stored as pending, not sent from here, and the outbox row below keeps
        // STATUS_PENDING to match.
        QString line;
        msg_to_packet(m, line);
        store_pending_message(m_state, WS_PRIMARY, line);
    } else if (recipient.profile_type == kLoneWorkerPhone) {
        // The lone worker's phone is the one the answered message came from; the shared context
        // may hold whatever message last used it.
        m.message_to_name = answered.message_from_name;
        m.message_mobile_address = answered.message_mobile_address;
        m.message_status = STATUS_DONE;
    }
    // The grid row is added only after this write has returned; if it throws, the two calls below
    // are skipped and mnu_alert_wemb_close_Click logs the error.
    db_write_message(m_state, m_n.access.database(localdb::Db::Message), QStringLiteral("outbox"), m);
    m_n.messaging.outbox_add_sent_row(m);
    m_n.messaging.outbox_sort();
}

void OperatorMessages::removeCurrentRow()
{
    GridModel& grid = m_n.lists.operatorMessages();
    // A lone row is cleared even when the grid has no current row. With several rows, one must be
    // current and in range, or nothing is removed.
    if (grid.entries() == 1) {
        grid.clearRows();
        return;
    }
    const int row = grid.currentRow();
    if (row >= 0 && row < grid.entries())
        grid.removeDataRow(row);
}

void OperatorMessages::mnu_alert_wemb_clear_all_Click()
{
    GridModel& grid = m_n.lists.operatorMessages();
    if (grid.entries() > 0)
        grid.clearRows();
}
