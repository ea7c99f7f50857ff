/*
 * Sends messages from the console in two ways: through the compose window, prefilled from a case,
 * and as an SMS built straight from a form. The compose paths all end in compose(), which writes
 * the case's context into shared records and flags, opens the window, and puts the message context
 * back in the window's callback. The SMS path leaves that context alone: it fills a record of its
 * own, stores it in the outbox, queues its packet and then adds the sent row. The phone box
 * handlers work only on the values passed in and return the settled state.
 */
#include "console/consolecompose.h"

#include "cases/caseactions.h"
#include "cases/caselists.h"
#include "cases/casestore.h"
#include "common/appstate.h"
#include "common/eventlog.h"
#include "common/popupmenu.h"
#include "common/prompt.h"
#include "console/casecommands.h"
#include "console/consoleservices.h"
#include "localdb/dataaccess.h"
#include "localdb/messagetypes.h"
#include "messages/codes.h"
#include "messages/dbwritemessage.h"
#include "messages/msgid.h"
#include "messages/sendqueue.h"

#include <exception>
#include <optional>
#include <stdexcept>

namespace {

constexpr qint16 WS_PRIMARY = 0;
const QString kSmsTitle = QStringLiteral("SMS");

// The boxes as the form has them: setting a box to another state raises its click, so the
// operator's click settles through the other box's handler and back.
struct PhoneBoxes
{
    ConsoleCompose::Phones p;
    QString secondNumber;

    // Acts only on a real change; this is what ends the recursion between the two click handlers.
    void set1(bool ticked)
    {
        if (p.phone1 != ticked) {
            p.phone1 = ticked;
            click1();
        }
    }
    void set2(bool ticked)
    {
        if (p.phone2 != ticked) {
            p.phone2 = ticked;
            click2();
        }
    }
    void click1() { set2(!p.phone1); }
    void click2()
    {
        // Without a second number box 2 cannot stay ticked. From box 1 off and box 2 on,
        // set2(false) runs this handler again, which ticks box 1; back here, set1(true) finds
        // nothing to change. The result is box 1 on, box 2 off.
        if (secondNumber.isEmpty())
            set2(false);
        set1(!p.phone2);
    }
};

} // namespace

ConsoleCompose::ConsoleCompose(AppState& state, Neighbours neighbours)
    : m_state(state), m_n(std::move(neighbours))
{
}

// Empty when no valid row is current, for instance in an empty grid.
QString ConsoleCompose::responderName() const
{
    const GridModel& grid = m_n.lists.responders();
    const int row = grid.currentRow();
    return (row >= 0 && row < grid.entries()) ? grid.cell(row, 1) : QString();
}

void ConsoleCompose::grid_responders_MouseDown(int button)
{
    // The name column is the one read, whatever column the operator pressed on.
    if (button != kRightButton)
        return;
    // The menu is about the case on show and the responder as it opens: another case may come on
    // show, with its own responders, while it is up.
    const QString caseId = m_state.appSettings.selected_case.case_id;
    // Kept with the case id, because the check after the menu must ask about the tab the case was
    // in when the menu opened, not the one on show by then.
    const int tab = m_n.lists.currentTab();
    const QString name = responderName();
    // A menu caption would take a lone "&" as a shortcut mark and hide it.
    const QString caption =
        QStringLiteral("Send message to ") + QString(name).replace(u'&', QStringLiteral("&&"));
    const int chosen = m_state.popup_menu->popup(
        QStringLiteral("mnu_team"),
        {{QStringLiteral("Send message to all Team members"), true, false}, {caption, true, false}});
    // The result is the index of the entry chosen, 0 for the whole team and 1 for the named
    // responder; any other value leaves everything untouched.
    if (chosen != 0 && chosen != 1)
        return;
    if (m_n.lists.caseGone(tab, caseId)) {
        tellCaseLeft(m_state, "mnu_team", caseId);
        return;
    }
    // An empty recipient text stands for the whole team. The name goes in as read from the grid,
    // without the doubled "&" of the caption.
    compose(caseId, chosen == 0 ? QString() : name, true);
}

void ConsoleCompose::compose_team_message(const QString& recipientText)
{
    compose(m_state.appSettings.selected_case.case_id, recipientText, true);
}

void ConsoleCompose::compose_message_to(const QString& recipientText)
{
    compose(m_state.appSettings.selected_case.case_id, recipientText, false);
}

void ConsoleCompose::compose(const QString& caseId, const QString& recipientText, bool forTeam)
{
    OutgoingRecords& r = m_n.records;
    msg_record& context = r.msg_context;
    // A full copy, since the fields below are overwritten in place and the callback needs the
    // earlier context back.
    const msg_record kept = context;
    std::optional<CaseStore::CaseRow> row;
    if (!caseId.isEmpty()) {
        try {
            row = m_n.cases.read_case(caseId);
        } catch (const std::exception& e) {
            // A failed read is only logged: row stays empty and the window still opens, as for a
            // case that was not found.
            m_state.log->Writelog(QLatin1String(forTeam ? "compose_team_message" : "compose_message_to") +
                                  QLatin1String("() error - ") + QString::fromUtf8(e.what()));
        }
    }
    if (row) {
        // The selected case's context, as a case action leaves it: the last message may have
        // been about another case.
        context.brell_id = row->brell_id;
        context.asset_id = row->asset_id;
        context.zrv_team_id = row->zrv_team_id;
        context.tessary_team_id = row->tessary_team_id;
        context.zrv_server_id = row->zrv_server_id;
        context.alert_type = row->alert_type;
        context.mirrored_connection = row->mirrored_connection;
        context.broadcast_response = true;
        context.rt_status = 1;
        // The conversation is tied to the case's asset, while the message source set below names
        // the operator as the sender.
        r.conv_source_id = caseId;
        r.conv_source_pid = row->asset_id;
        context.message_source_id = caseId;
        context.message_source_pid = m_state.lUser.public_id;
    } else if (forTeam || caseId.isEmpty()) {
        // With no case row, the conversation continues from the source of the last context. A
        // message to one recipient whose case id is set but could not be read skips this and keeps
        // the conversation fields as they were.
        r.conv_source_id = context.message_source_id;
        r.conv_source_pid = context.message_source_pid;
    }
    context.message_text.clear();
    context.media_type = 0;
    if (forTeam) {
        // The team can be addressed only if the case was read and has a team id; otherwise the
        // recipient is marked invalid, which also clears a team left from an earlier message.
        m_state.team_recipient.team_pid = row ? row->zrv_team_id : QString();
        m_state.team_recipient.valid = !m_state.team_recipient.team_pid.isEmpty();
    }
    // These flags must be set before the window opens; the callback below clears them.
    m_state.context_prefilled = true;
    m_state.no_main_reshow = true;
    m_state.auto_send = false;
    // The callback may run after this object is gone, so it holds a weak reference and checks it
    // before touching any member. The kept context is captured by value because the local copy
    // ends with this call.
    m_n.messaging.compose_modal(recipientText, [this, alive = std::weak_ptr<bool>(m_alive), kept] {
        if (alive.expired())
            return;
        m_n.records.msg_context = kept;
        m_state.context_prefilled = false;
        m_state.auto_send = false;
        m_state.no_main_reshow = false;
        // The case on show is selected again, so that its list shows what was sent.
        if (m_n.caseGrid_EnterCell)
            m_n.caseGrid_EnterCell(m_n.lists.currentTab());
    });
}

ConsoleCompose::Phones ConsoleCompose::cbPhone1_Click(Phones now, const QString& secondNumber)
{
    // The state passed in already has the click applied. Unticking box 1 with a second number
    // gives box 2 ticked; without one, box 2 is ticked, refused by its own handler, and box 1
    // comes back on.
    PhoneBoxes boxes{now, secondNumber};
    boxes.click1();
    return boxes.p;
}

ConsoleCompose::Phones ConsoleCompose::cbPhone2_Click(Phones now, const QString& secondNumber)
{
    PhoneBoxes boxes{now, secondNumber};
    boxes.click2();
    return boxes.p;
}

// True only once the message is stored, queued and listed. A missing text or number is told to the
// operator; an exception goes to the log alone, and both return false.
bool ConsoleCompose::cmdSMSsend_Click(const SmsForm& form)
{
    if (form.text.isEmpty()) {
        m_state.prompt->inform(Prompt::Icon::Critical, kSmsTitle, QStringLiteral("Message is Empty"));
        return false;
    }
    try {
        msg_record sms;
        new_message_record(sms, *m_state.clock);
        if (!new_message_id(m_state, sms))
            throw std::runtime_error("no message id could be made");
        // Box 1 decides alone: if it is not ticked the second number is used, whatever the state
        // of box 2.
        const QString& number = form.phone1Ticked ? form.phone1 : form.phone2;
        if (number.isEmpty()) {
            m_state.prompt->inform(Prompt::Icon::Critical, kSmsTitle,
                                   QStringLiteral("Mobile Number is not Valid"));
            return false;
        }
        // Indexing the vector does not check its bounds, so it is done here: with two servers, 0
        // and 1 pass, while -1 and 2 throw to the handler below before anything is stored.
        if (m_state.server_index < 0 || size_t(m_state.server_index) >= m_state.servers.size())
            throw std::out_of_range("Subscript out of range");
        // The result lands in the shared m_state.msg_type, from which the type and its text are
        // copied below, so the lookup has to come first.
        localdb::db_get_message_type(m_n.access, m_state.default_msg_type.message_type_text,
                                     m_state.msg_type);
        sms.packet_code = QStringLiteral("MSG");
        sms.server_id = m_state.servers[size_t(m_state.server_index)].server_id;
        sms.message_text = form.text;
        sms.message_from = m_state.lUser.public_id;
        sms.message_from_name = m_state.lUser.account_name;
        sms.message_to = form.publicId;
        sms.message_to_name = form.name;
        sms.message_type = m_state.msg_type.message_type;
        sms.message_type_text = m_state.msg_type.message_type_text;
        // The message is its own source, so it starts a conversation instead of joining that of
        // the selected case.
        sms.message_source_id = sms.message_id;
        sms.message_source_pid = m_state.lUser.public_id;
        sms.message_status = STATUS_PENDING;
        sms.message_response = false;
        sms.message_style = QLatin1String(STYLE_SMS);
        sms.message_mobile_address = number;
        sms.zrv_server_id = m_state.lUser.server_id;
        sms.alert_type = ALERT_NONE;
        sms.media_type = MEDIA_GATEWAY_SMS;
        sms.broadcast_response = false;
        // Must precede both the packet and the outbox write, so that what is sent and what is
        // stored come from the same cleaned record.
        make_wire_safe(sms);
        QString line;
        msg_to_packet(sms, line);
        // Stored before it is queued: if the write throws, no packet is queued and no sent row
        // appears.
        db_write_message(m_state, m_n.access.database(localdb::Db::Message), QStringLiteral("outbox"), sms);
        store_pending_message(m_state, WS_PRIMARY, line);
        m_n.messaging.outbox_add_sent_row(sms);
        return true;
    } catch (const std::exception& e) {
        m_state.log->log_function_error(QString::fromUtf8(e.what()), QStringLiteral("cmdSMSsend_click"));
        return false;
    }
}
