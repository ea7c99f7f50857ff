/*
 * Drives the writing and sending of a message, from filling the form to queueing the packets.
 * Leaving the To box and the type box resolves recipients and type into the shared AppState, and
 * the change rule reads them to enable Send. Sending splits the To text at semicolons and handles
 * one entry at a time: each fills the shared msg_out record, which is then saved to the outbox,
 * queued for the server, or both. The recipients of one send share a conversation id, which lasts
 * until the form unloads and clears the shared state for the next message.
 */
#include "messenger/newmessage.h"

#include "cases/caseactions.h"
#include "cases/casestore.h"
#include "common/appstate.h"
#include "common/clock.h"
#include "common/eventlog.h"
#include "common/prompt.h"
#include "localdb/dataaccess.h"
#include "localdb/messagetypes.h"
#include "localdb/userlookups.h"
#include "messages/codes.h"
#include "messages/dbwritemessage.h"
#include "messages/msgid.h"
#include "messages/recipients.h"
#include "messages/sendqueue.h"
#include "messenger/composerhost.h"

#include <QRegularExpression>

#include <exception>
#include <stdexcept>

using localdb::Db;

namespace {

// Both the index into wsConn and the connection that packets are queued for.
constexpr qint16 WS_PRIMARY = 0;
const QString kTitle = QStringLiteral("New Message");

// " " followed by each part, in order: the text then starts with one blank and every
// separator has become one blank. A text without the separator is left as it is.
QString joinParts(const QString& text, const QRegularExpression& separator)
{
    if (!text.contains(separator))
        return text;
    // "a", TAB, "b" becomes " a b"; two separators in a row give two blanks, since split keeps the
    // empty part.
    QString joined;
    for (const QString& part : text.split(separator))
        joined += QLatin1Char(' ') + part;
    return joined;
}

// Gives an empty id when the index is negative or past the end of the server list.
QString selectedServerId(const AppState& state)
{
    if (state.server_index >= 0 && size_t(state.server_index) < state.servers.size())
        return state.servers[size_t(state.server_index)].server_id;
    return {};
}

} // namespace

NewMessageComposer::NewMessageComposer(AppState& state, localdb::DataAccess& access, OutgoingRecords& records,
                                       CaseStore& cases, ComposerHost& host)
    : m_state(state), m_access(access), m_records(records), m_cases(cases), m_host(host)
{
}

// An empty connection list counts as offline.
bool NewMessageComposer::connected() const
{
    return !m_state.wsConn.empty() && m_state.wsConn[WS_PRIMARY].connected;
}

void NewMessageComposer::Form_Load()
{
    send_in_progress = false;
    send_done = false;
    m_state.CNM = true;
    // Nothing in the system answers a message through the composer: there is no type to answer.
    m_state.answered_type.clear();
    m_state.compose_cancelled = false;
    // Send stays disabled until resolveToBox has judged the To text.
    m_state.recipients_valid = false;
    sendEnabled = false;
    // A name left from an earlier look-up that found nobody would be an unknown recipient.
    const user_profile& recipient = m_records.recipient_profile;
    // Appended, so text already in the To box stays. The closing semicolon yields an empty entry
    // when the text is split, which cmdSend_Click skips.
    if (recipient.found && !recipient.account_name.trimmed().isEmpty())
        toText += recipient.account_name.trimmed() + QLatin1Char(';');
    typeText = m_state.msg_type.message_type_text;
    // An automatic send starts straight from the load, and cmdSend_Click then leaves the form
    // open.
    if (m_state.auto_send)
        cmdSend_Click();
}

NewMessageComposer::Focus NewMessageComposer::Form_Activate(bool windowVisible) const
{
    if (send_in_progress || !windowVisible)
        return Focus::None;
    return toText.isEmpty() ? Focus::ToBox : Focus::MessageBox;
}

// Blanks at either end do not count: "  hi " is shown as length 2. maxLength only feeds the
// counter and takes no part in enabling Send.
void NewMessageComposer::applyChangeRule()
{
    const qsizetype length = messageText.trimmed().size();
    letterCount = QString::number(length) + QLatin1String(" of ") + QString::number(maxLength);
    sendEnabled = length > 0 && m_state.recipients_valid && m_state.msg_type.found;
}

// Text changes go through here so that the counter and the Send state follow the text.
void NewMessageComposer::setMessageText(const QString& text)
{
    messageText = text;
    applyChangeRule();
}

void NewMessageComposer::messageGotFocus()
{
    sendEnabled = m_state.recipients_valid && !messageText.trimmed().isEmpty();
}

void NewMessageComposer::toBoxLostFocus()
{
    // Resolving must come first: it sets recipients_valid and maxLength, which the change rule
    // reads.
    resolveToBox();
    applyChangeRule();
}

void NewMessageComposer::resolveToBox()
{
    try {
        LocalRecipientDirectory directory(m_access);
        const AppSettings& settings = m_state.appSettings;
        const auto check = check_recipient_list(toText, m_state.lUser.external_sms, settings.autosignSMS,
                                                settings.signature_text, directory);
        // Without a result the To text and the previous verdict stay as they are.
        if (!check)
            return;
        m_state.recipients_valid = check->valid;
        // The box takes the checker's version of the list, so its text may change when focus
        // leaves it.
        toText = check->text;
        toInvalid = !check->valid;
        maxLength = std::max(0, check->maxTextLength);
    } catch (const std::exception& e) {
        m_state.log->log_function_error(QString::fromUtf8(e.what()),
                                        QStringLiteral("process_new_message_names"), toText);
    }
}

void NewMessageComposer::typeBoxLostFocus()
{
    localdb::db_get_message_type(m_access, typeText, m_state.msg_type);
    typeNotFound = !m_state.msg_type.found;
    // On a match the box takes the stored wording; otherwise the typed text stays for correction.
    if (m_state.msg_type.found)
        typeText = m_state.msg_type.message_type_text;
}

void NewMessageComposer::cmdFooter_Click()
{
    // Works on a copy, so the setting keeps its "[ID]" mark. With public id "AB12", a footer "From
    // [ID]" is added as "From AB12".
    QString footer = m_state.appSettings.autofooter;
    footer.replace(QLatin1String("[ID]"), m_state.lUser.public_id);
    setMessageText(messageText + footer);
}

void NewMessageComposer::CancelButton_Click()
{
    // Set before close() so that the onClose callback can already see the cancellation.
    m_state.compose_cancelled = true;
    close();
}

void NewMessageComposer::tmrMsgQueued_Timer()
{
    const QString text = QLatin1String("New Message - You have ") +
                         QString::number(m_state.msgStackQueued.size()) + QLatin1String(" stored message(s)");
    // The caption is assigned only when the count has changed it, not on each tick.
    if (caption != text)
        caption = text;
}

void NewMessageComposer::close()
{
    if (onClose)
        onClose();
}

void NewMessageComposer::cleanUpMessageText()
{
    static const QRegularExpression tab(QStringLiteral("\t"));
    // A line break may be CR LF (text that came over the wire) or a lone CR or LF (our own box,
    // pasted text); each becomes one blank.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    // Tabs go first, then line breaks, and each pass that finds something adds one leading blank:
    // "a", TAB, "b", CR LF, "c" ends as "  a b c". CR LF is the first alternative in the pattern,
    // so the pair gives one blank and not two.
    setMessageText(joinParts(joinParts(messageText, tab), lineBreak));
}

// Sends to each entry in turn. An exception from one entry ends the run, is logged, and leaves
// that entry and the later ones to be reported as not sent.
void NewMessageComposer::cmdSend_Click()
{
    send_in_progress = true;
    sendEnabled = false;
    if (onTopMost)
        onTopMost(false);
    // A composer sends once: send_done is set after a complete run, and Form_Load clears it.
    if (send_done) {
        m_state.prompt->inform(
            Prompt::Icon::Information, QString(),
            QStringLiteral("There appears to be a problem, all message have been sent, Wemb "
                           "needs to be restarted, possible MEMORY problems"));
    } else {
        cleanUpMessageText();
        QStringList entries = toText.split(u';');
        const msg_record& context = m_records.msg_context;
        if (db_is_connection(m_state, m_access, context.brell_id) && !entries.contains(context.brell_id))
            entries << context.message_from;
        SendNotes notes;
        bool finished = false;
        // Declared outside the try because it marks where the run stopped. If the second of three
        // entries throws, it is 1 and the last two are reported; after a full run it equals the
        // size and the list stays empty.
        qsizetype at = 0;
        try {
            for (; at < entries.size(); ++at) {
                const QString s = entries[at].trimmed();
                if (!s.isEmpty())
                    sendTo(s, notes);
            }
            finished = true;
        } catch (const std::exception& e) {
            m_state.log->log_function_error(QString::fromUtf8(e.what()), QStringLiteral("cmdSend_click"));
        }
        // Invalidating the recipients here keeps them from being taken over by the next message.
        // After an exception they stay as they were.
        if (finished) {
            send_in_progress = false;
            m_host.outbox_sort();
            send_done = true;
            m_records.recipient_profile.found = false;
            m_state.mobile_recipient.valid = false;
            m_state.group_recipient.valid = false;
            m_state.team_recipient.valid = false;
        }
        QStringList notSent;
        for (qsizetype i = at; i < entries.size(); ++i)
            if (!entries[i].trimmed().isEmpty())
                notSent << entries[i].trimmed();
        tellAfterSend(notSent, notes);
    }
    if (!m_state.auto_send)
        close();
}

// The two notices are independent, so one send can show both: some entries saved while offline,
// and a later one that failed.
void NewMessageComposer::tellAfterSend(const QStringList& notSent, const SendNotes& notes)
{
    if (!notSent.isEmpty())
        m_state.prompt->inform(Prompt::Icon::Warning, kTitle,
                               QLatin1String("The message was not sent to:\r\n") +
                                   notSent.join(QLatin1String("\r\n")));
    if (!notes.savedOnly.isEmpty())
        m_state.prompt->inform(Prompt::Icon::Information, kTitle,
                               QLatin1String("You are currently offline. The message was saved in the "
                                             "outbox but not sent to:\r\n") +
                                   notes.savedOnly.join(QLatin1String("\r\n")));
}

// Text that is not a whole number, such as "", "3x" or "2.5", throws, as does a count out of
// range. cmdSend_Click catches it and reports the entry as not sent.
int NewMessageComposer::sequenceCount() const
{
    bool whole = false;
    const int count = txtSendQty.toInt(&whole);
    if (!whole)
        throw std::invalid_argument("Type mismatch");
    if (count < 0 || count > kMaxSequenceCount)
        throw std::out_of_range("the sequence count must be from 0 to 999");
    return count;
}

// Writes whatever msg_out holds, so the caller must have filled it. Numbered copies pass true and
// are stored even when skip_outbox_write is set.
void NewMessageComposer::writeOutbox(bool evenWhenSkipped)
{
    if (evenWhenSkipped || !m_state.skip_outbox_write)
        db_write_message(m_state, m_access.database(Db::Message), QStringLiteral("outbox"),
                         m_records.msg_out);
}

// Parses one entry, finds its recipient, chooses network or SMS, fills msg_out, then saves or
// queues it. s is a copy because it is cut down to the bare address. Exceptions go to
// cmdSend_Click.
void NewMessageComposer::sendTo(QString s, SendNotes& notes)
{
    message_type_record& type = m_state.msg_type;
    const AppSettings& settings = m_state.appSettings;
    const user_profile& own = m_state.lUser;
    const msg_record& context = m_records.msg_context;
    user_profile& recipient = m_records.recipient_profile;
    const QString signature = settings.autosignSMS ? settings.signature_text : QString();

    // The type record is shared between entries, so an SMS choice made for the previous one must
    // be undone here.
    type.message_style = QString::fromLatin1(STYLE_NETWORK);

    // Address forms: "AB12@07700900123(Name)" is an SMS address; "07700900123(Name)" and a bare
    // number are numbers, named by their bracket or by themselves.
    QString displayName;
    if (s.size() > 5 && s.at(4) == u'@') {
        // Without a bracket the entry is taken whole.
        if (s.contains(u'('))
            s = s.left(s.indexOf(u'('));
    } else {
        const QStringList parts = s.split(u'(');
        // Only a numeric first part is cut at the bracket; a name that contains a bracket keeps
        // its whole text.
        if (is_numeric(parts.first())) {
            s = parts.first();
            // "07700900123(Name)" splits into the number and "Name)", and dropping the last
            // character leaves "Name". The min covers "07700900123(", whose second part is empty.
            displayName = parts.size() == 2 ? parts[1].chopped(std::min<qsizetype>(1, parts[1].size())) : s;
        }
    }

    QString smsText = signature + messageText.trimmed();
    // Clears what the previous entry left, so its data cannot end up in this message.
    localdb::clear_user_profile(recipient);
    if (!is_numeric(s) && s.size() > 4)
        localdb::db_get_user_profile(m_access, s, 1, recipient);

    // A broadcast response is not sent back to the operator's own id or name. Returning before
    // msg_out is filled means no row and no packet, and the entry still counts as handled.
    if (context.broadcast_response &&
        ((s.size() == 4 && s == own.public_id) || s == own.account_name.trimmed()))
        return;

    const bool smsAddress = s.contains(u'@');
    if (smsAddress) {
        recipient.found = false;
        // For "AB12@07700900123", own id "CD34", no signature and text "hi", this gives
        // "CD34/AB12hi".
        smsText = own.public_id + QLatin1Char('/') + s.section(u'@', 0, 0) + signature + messageText;
    }

    bool queueWhileDown = false;
    // A connection keeps the network style set above and needs no on-line check.
    if (db_is_connection(m_state, m_access, s)) {
        localdb::db_get_connection_profile(m_access, s, recipient);
    } else {
        bool online = false;
        if (!smsAddress) {
            localdb::db_get_user_profile(m_access, s, s.size() > 4 ? 1 : 0, recipient);
            online = is_user_online(m_host.users_grid(), recipient.public_id);
        }
        // Only an offline user with SMS service gets here. Profile type 0 switches to SMS without
        // asking, types 1 and 2 ask unless autosendMSG is set, and other types stay on the
        // network.
        if (recipient.found && !online && recipient.sms_service) {
            if (recipient.profile_type == 0) {
                type.message_style = QString::fromLatin1(STYLE_SMS);
            } else if (recipient.profile_type == 1 || recipient.profile_type == 2) {
                if (autosendMSG) {
                    type.message_style = QString::fromLatin1(STYLE_SMS);
                } else {
                    const QString phone = recipient.phone_1.trimmed();
                    const QString question =
                        connected() ? recipient.account_name.trimmed() +
                                          QLatin1String(" is currently offline. Would you like to SMS the "
                                                        "message to ") +
                                          phone
                                    : QLatin1String("You are currently offline. Would you like to SMS the "
                                                    "message to ") +
                                          phone + QLatin1String(" when you reconnect");
                    const bool yes =
                        m_state.prompt->ask(Prompt::Icon::Question, QStringLiteral("User Offline"), question,
                                            Prompt::Buttons::YesNo) == Prompt::Answer::Yes;
                    // No does not drop the message; it goes by network instead.
                    type.message_style = QString::fromLatin1(yes ? STYLE_SMS : STYLE_NETWORK);
                    // The operator asked for it to go when the connection is back.
                    queueWhileDown = yes && !connected();
                }
            }
        }
        if (recipient.found && online)
            type.message_style = QString::fromLatin1(STYLE_NETWORK);
        // With nobody found, the message goes as an SMS through the gateway, with the entry itself
        // as the mobile address.
        if (!recipient.found)
            type.message_style = QString::fromLatin1(STYLE_SMS);
    }

    msg_record& m = m_records.msg_out;
    new_message_record(m, *m_state.clock);
    new_message_id(m_state, m);
    // The first message's own id starts the conversation, so this must follow new_message_id.
    // Later entries find the id set and join the same conversation.
    if (m_records.conv_source_id.isEmpty()) {
        m_records.conv_source_id = m.message_id;
        m_records.conv_source_pid = own.public_id;
    }
    // Taken from the type's style, before a connection recipient replaces the style in the message
    // alone.
    const bool sms = type.message_style == QLatin1String(STYLE_SMS);
    m.packet_code = QStringLiteral("MSG");
    m.server_id = selectedServerId(m_state);
    // The signed SMS text is used only for an SMS to a non-zero profile type; otherwise the text
    // goes as typed.
    m.message_text = sms && recipient.profile_type != 0 ? smsText : messageText;
    m.message_from = own.public_id;
    m.message_from_name = own.account_name;
    m.message_to = recipient.found ? recipient.public_id : m_state.sms_gateway.public_id;
    m.message_to_name = recipient.found ? recipient.account_name : displayName;
    m.message_mobile_address =
        recipient.found ? (sms ? recipient.phone_1.trimmed() : QStringLiteral(" ")) : s;
    m.message_type = type.message_type;
    m.message_type_text = type.message_type_text;
    m.message_source_id = m_records.conv_source_id;
    m.message_source_pid = m_records.conv_source_pid;
    m.message_status = STATUS_PENDING;
    // Form_Load clears answered_type, so while it stays empty a type with a non-empty code asks
    // for a response.
    m.message_response = type.message_type != m_state.answered_type || m_state.compose_response;
    m.message_style = recipient.found && recipient.profile_type == PROFILE_CONNECTION
                          ? QString::fromLatin1(STYLE_TO_CONNECTION)
                          : type.message_style;
    m.brell_id = context.brell_id;
    // Without an asset in the context, the recipient's public id stands in.
    m.asset_id = context.asset_id.isEmpty() ? recipient.public_id : context.asset_id;
    m.zrv_team_id = context.zrv_team_id;
    m.tessary_team_id = context.tessary_team_id;
    m.zrv_server_id = context.zrv_server_id;
    m.wemb_id = recipient.public_id;
    // Looked up by conversation, so conv_source_id must be set by now.
    m.alert_type = m_cases.db_get_case_alert_type(m_records.conv_source_id);
    m.media_type = context.media_type;
    m.broadcast_response = context.broadcast_response;
    m.rt_status = context.rt_status;
    m.mirrored_connection = context.mirrored_connection;
    // Runs after the fields are filled and before the packet is built, so the outbox row and the
    // packet carry the same text.
    make_wire_safe(m);
    QString line;
    msg_to_packet(m, line);

    // A mirrored message is only saved, with no notice. Otherwise, when offline, it is saved and
    // noted, unless the operator agreed to an SMS on reconnecting, in which case it is queued as
    // if online.
    if (m.mirrored_connection || !(connected() || queueWhileDown)) {
        writeOutbox(false);
        if (!m.mirrored_connection)
            notes.savedOnly << s;
    } else {
        // Read before anything is written or queued, so a bad quantity leaves no trace of this
        // entry.
        const int copies = chkSeqAppend ? sequenceCount() : 0;
        // Numbered copies stand in for the message: it is not queued, and gets no row when
        // there is a copy to show instead.
        if (copies == 0)
            writeOutbox(false);
        if (!chkSeqAppend)
            store_pending_message(m_state, WS_PRIMARY, line);
        for (int j = 1; j <= copies; ++j) {
            // With quantity 3, "Test" goes out as "Test,1", "Test,2" and "Test,3". The text is
            // made wire safe again because it replaces the one already treated.
            m.message_text = wire_safe_text(messageText.trimmed() + QLatin1Char(',') + QString::number(j));
            // Each copy needs its own id before it is stored and packed; the conversation id stays
            // the same.
            new_message_id(m_state, m);
            writeOutbox(true);
            msg_to_packet(m, line);
            store_pending_message(m_state, WS_PRIMARY, line);
        }
        chkSeqAppend = false;
    }
    // Reached whether the message was saved or queued. After numbered copies, the record holds the
    // last one.
    m_host.outbox_add_sent_row(m);
}

void NewMessageComposer::Form_Unload()
{
    // no_main_reshow suppresses both ways of bringing the host window back.
    if (!m_state.no_main_reshow) {
        if (m_state.CNM) {
            m_host.showMain();
            m_host.setMainWindowState(m_state.main_window_state);
        } else if (m_state.compose_from_main) {
            m_host.showMain();
        }
    }
    // Clearing these makes the next message start a new conversation in sendTo.
    m_records.conv_source_id.clear();
    m_records.conv_source_pid.clear();
    // Otherwise the next Form_Load would put this recipient in the To box again.
    m_records.recipient_profile.found = false;
    m_state.msg_type.found = false;
    m_state.mobile_recipient.valid = false;
    m_state.group_recipient.valid = false;
    m_state.team_recipient.valid = false;
    m_state.folder_recipient.valid = false;
    m_state.loc_dep.valid = false;
    m_state.context_prefilled = false;
    // Cleared only now because the window restore above depends on it.
    m_state.CNM = false;
    // Comes last so that this preference overrides the window state restored above.
    if (m_state.appSettings.accessabilityminimisedpreferred)
        m_host.setMainWindowState(1);
}
