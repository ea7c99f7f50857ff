// The composer's send: how each To box entry becomes one outgoing message, its outbox row and
// its queued line, with the operator's answers scripted.
#include "composerkit.h"
#include "messages/codes.h"
#include "messenger/newmessage.h"

#include <QRegularExpression>

#include <gtest/gtest.h>
#include <optional>

using messenger_test::ComposerKit;
using Answer = Prompt::Answer;

namespace {

// Gives each test a fresh kit with five users who differ in profile type, SMS permission and
// presence. Within one test the sends share the same composer, records and outbox, so a test that
// sends repeatedly has to reset what it compares.
class Composer : public ::testing::Test
{
protected:
    Composer()
    {
        // The blanks around the number are deliberate: the message must carry it trimmed.
        kit.addUser("U000", "Zero Worker", " 07000000000 ", 0, true);
        kit.addUser("U001", "Client One", "07111111111", 1, true);
        kit.addUser("U002", "Worker Two", "07222222222", 2, true);
        // The last argument is off for this user alone, and a send to them while off line must go
        // out without the SMS question.
        kit.addUser("U003", "No Sms User", "07333333333", 1, false);
        kit.addUser("U004", "Online Client", "07444444444", 1, true);
        kit.host.setOnline("U004");
        // The signature goes in front of an SMS to profile types 1 and 2, and there the text is
        // trimmed: " Hi there " becomes "(Ops)Hi there".
        kit.state.appSettings.autosignSMS = true;
        kit.state.appSettings.signature_text = "(Ops)";
    }

    void send(const QString& to, const QString& text)
    {
        // Loading comes first because it fills in the To box and the type itself and could replace
        // what the test puts there.
        composer.Form_Load();
        composer.toText = to;
        composer.setMessageText(text);
        composer.cmdSend_Click();
    }

    QStringList promptTexts() const
    {
        QStringList texts;
        for (const auto& shown : kit.k.t.prompt.shown)
            texts << shown.text;
        return texts;
    }

    // Members are built in this order, and the composer is given parts of the kit, so the kit must
    // stay above it. The constructor body adds the users only after the composer exists.
    ComposerKit kit;
    NewMessageComposer composer{kit.state, kit.k.access, kit.records, kit.k.store, kit.host};
};

struct SendCase
{
    const char* to;
    // When on, an SMS goes out without asking. When off, the operator is asked about an off-line
    // recipient who may get SMS.
    bool autosend;
    bool connected;
    // Left empty where no question is expected, so no answer is scripted for that case.
    std::optional<Answer> answer;
    // What msg_out holds afterwards.
    const char* messageTo;
    const char* toName;
    // A message that doesn't go by SMS carries a single blank here, not an empty string.
    const char* mobile;
    // In these cases "2" goes with a mobile address, "1" with a user reached directly and "7" with
    // PC01.
    const char* style;
    const char* text;
    // False only where the operator is off line and declines the SMS: the outbox row is still
    // saved, but no line waits to be sent.
    bool queued;
    // The boxes shown, in order.
    QStringList prompts;
};

// The question names whoever is off line, the recipient here and the operator in the next one.
// Both end in U002's number from the fixture.
const QString kAskTwo = "Worker Two is currently offline. Would you like to SMS the message to 07222222222";
const QString kAskTwoDown =
    "You are currently offline. Would you like to SMS the message to 07222222222 when you reconnect";

TEST_F(Composer, EachKindOfRecipientGetsItsMessage)
{
    // Entries that match no user or centre go to GW01 with the entry as the mobile address.
    // "07700900123(Ann)" is split into number and name, a bare number serves as its own name, and
    // other text leaves the name empty.
    const SendCase cases[] = {
        {"07700900123(Ann)", true, true, {}, "GW01", "Ann", "07700900123", "2", " Hi there ", true, {}},
        {"07700900124", true, true, {}, "GW01", "07700900124", "07700900124", "2", " Hi there ", true, {}},
        {"Nobody Here", true, true, {}, "GW01", "", "Nobody Here", "2", " Hi there ", true, {}},
        // Profile type 0 by SMS: the box text as it is, no signature.
        {"Zero Worker", true, true, {}, "U000", "Zero Worker", "07000000000", "2", " Hi there ", true, {}},
        {"Client One", true, true, {}, "U001", "Client One", "07111111111", "2", "(Ops)Hi there", true, {}},
        {"U001", true, true, {}, "U001", "Client One", "07111111111", "2", "(Ops)Hi there", true, {}},
        {"Worker Two",
         false,
         true,
         Answer::No,
         "U002",
         "Worker Two",
         " ",
         "1",
         " Hi there ",
         true,
         {kAskTwo}},
        {"Worker Two",
         false,
         true,
         Answer::Yes,
         "U002",
         "Worker Two",
         "07222222222",
         "2",
         "(Ops)Hi there",
         true,
         {kAskTwo}},
        // Yes while off line: queued now, it leaves when the connection is back.
        {"Worker Two",
         false,
         false,
         Answer::Yes,
         "U002",
         "Worker Two",
         "07222222222",
         "2",
         "(Ops)Hi there",
         true,
         {kAskTwoDown}},
        {"Worker Two",
         false,
         false,
         Answer::No,
         "U002",
         "Worker Two",
         " ",
         "1",
         " Hi there ",
         false,
         {kAskTwoDown, "You are currently offline. The message was saved in the outbox but not sent to:\r\n"
                       "Worker Two"}},
        {"Online Client", false, true, {}, "U004", "Online Client", " ", "1", " Hi there ", true, {}},
        {"No Sms User", false, true, {}, "U003", "No Sms User", " ", "1", " Hi there ", true, {}},
        {"PC01", true, true, {}, "PC01", "Plain Centre", " ", "7", " Hi there ", true, {}},
        {"AB12@07700900123", true, true, {}, "GW01", "", "AB12@07700900123", "2", " Hi there ", true, {}},
    };
    for (const SendCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1, autosend %2, connected %3")
                         .arg(c.to)
                         .arg(c.autosend)
                         .arg(c.connected)
                         .toStdString());
        // The cases share one kit, so the connection, queue, prompts and host rows are set afresh
        // each time.
        kit.state.wsConn[0].connected = c.connected;
        kit.state.msgStackOutbox[0].clear();
        kit.k.t.prompt.shown.clear();
        if (c.answer)
            kit.k.t.prompt.answers = {*c.answer};
        kit.host.rows.clear();
        composer.autosendMSG = c.autosend;
        // The composer is reused, so the mark of the previous send is taken back before the next
        // one.
        composer.send_done = false;
        // The outbox isn't emptied between cases, so the check is that it grows by one.
        const int rowsBefore = kit.outboxRows().size();

        send(c.to, " Hi there ");

        const msg_record& m = kit.records.msg_out;
        EXPECT_EQ(m.message_to, c.messageTo);
        EXPECT_EQ(m.message_to_name, c.toName);
        EXPECT_EQ(m.message_mobile_address, c.mobile);
        EXPECT_EQ(m.message_style, c.style);
        EXPECT_EQ(m.message_text, c.text);
        EXPECT_EQ(promptTexts(), c.prompts);
        EXPECT_EQ(kit.outboxRows().size(), rowsBefore + 1);
        ASSERT_EQ(kit.host.rows.size(), 1u);
        // The host is handed the complete record, equal in every compared field to the one left in
        // msg_out.
        EXPECT_EQ(kit.host.rows[0], m);
        QString line;
        // The expected line is encoded from the record itself, so the queue must hold exactly that
        // packet, or nothing at all.
        msg_to_packet(m, line);
        EXPECT_EQ(kit.queued(), c.queued ? QStringList{line} : QStringList{});
    }
}

// Sends twice: first to two recipients with no conversation set, then to one within an existing
// case.
TEST_F(Composer, EveryMessageCarriesTheSenderTypeContextAndConversation)
{
    // Stored before either send, so that the second can find the alert type by the case's id.
    msg_record opened = cases_test::alert("CASE-9", MEDIA_CASE_OPENED, ALERT_AMBER);
    kit.k.store.db_create_alert_case(opened);
    // A reference, so these writes go into the record the composer reads. The values all differ,
    // which would expose a field copied from the wrong place.
    msg_record& context = kit.records.msg_context;
    context.brell_id = "XX99";
    context.zrv_team_id = "TM01";
    context.tessary_team_id = "TS01";
    context.zrv_server_id = "ZS01";
    context.media_type = 5;
    context.rt_status = 3;
    // The message is still expected to be marked as a response below, because of its type.
    kit.state.compose_response = false;

    // The semicolon separates recipients; each gets its own message, in the order typed.
    send("Client One;Zero Worker", "Hi");
    ASSERT_EQ(kit.host.rows.size(), 2u);
    // Both references point into the host's rows and aren't used after the next send, which adds a
    // row and could move them.
    const msg_record& first = kit.host.rows[0];
    const msg_record& second = kit.host.rows[1];
    EXPECT_EQ(first.packet_code, "MSG");
    EXPECT_EQ(first.server_id, "01");
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{26}OP01$").match(first.message_id).hasMatch());
    EXPECT_TRUE(QRegularExpression("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                    .match(first.message_date)
                    .hasMatch());
    EXPECT_EQ(first.message_from, "OP01");
    EXPECT_EQ(first.message_from_name, "Operator One");
    EXPECT_EQ(first.message_type, "01");
    EXPECT_EQ(first.message_type_text, "Normal");
    EXPECT_EQ(first.message_status, 2);
    // The type differs from the (empty) type being answered.
    EXPECT_TRUE(first.message_response);
    EXPECT_EQ(first.brell_id, "XX99");
    EXPECT_EQ(first.zrv_team_id, "TM01");
    EXPECT_EQ(first.tessary_team_id, "TS01");
    EXPECT_EQ(first.zrv_server_id, "ZS01");
    EXPECT_EQ(first.media_type, 5);
    EXPECT_EQ(first.rt_status, 3);
    // Without a context asset the recipient stands in; wemb_id is the recipient.
    EXPECT_EQ(first.asset_id, "U001");
    EXPECT_EQ(first.wemb_id, "U001");
    EXPECT_EQ(second.asset_id, "U000");
    // The first message opens the conversation; no case of that id, so no alert type.
    EXPECT_EQ(first.message_source_id, first.message_id);
    EXPECT_EQ(first.message_source_pid, "OP01");
    // Both messages share one conversation: the second has its own id but takes the first one's id
    // as its source.
    EXPECT_EQ(second.message_source_id, first.message_id);
    EXPECT_NE(second.message_id, first.message_id);
    EXPECT_EQ(first.alert_type, 0);

    // A conversation set by the opener is kept, and its case gives the alert type.
    kit.records.conv_source_id = "CASE-9";
    kit.records.conv_source_pid = "LW01";
    composer.send_done = false;
    send("Zero Worker", "Hi");
    EXPECT_EQ(kit.records.msg_out.message_source_id, "CASE-9");
    // The pid set by the opener is kept too; the operator's id doesn't replace it.
    EXPECT_EQ(kit.records.msg_out.message_source_pid, "LW01");
    EXPECT_EQ(kit.records.msg_out.alert_type, ALERT_AMBER);
}

// Besides the blank in place of each break, the text gains one blank in front if it has tabs and
// one if it has line breaks. A tab plus a line feed therefore gives two in front, while a carriage
// return and a separate line feed give one. A CR LF pair counts as a single break.
TEST_F(Composer, TabsAndLineBreaksBecomeBlanks)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a\tb", " a b"},      {"a\tb\nc", "  a b c"},           {"a\r\nb", " a b"},
        {"a\rb\nc", " a b c"}, {"  as typed  ", "  as typed  "},
    };
    for (const auto& [typed, sent] : cases) {
        SCOPED_TRACE(typed);
        composer.send_done = false;
        send("Online Client", typed);
        EXPECT_EQ(kit.records.msg_out.message_text, sent);
        // The box is rewritten as well, so it shows the text that was sent.
        EXPECT_EQ(composer.messageText, sent);
    }
}

struct SequenceCase
{
    // Text, as typed into the quantity box; the composer does the conversion.
    const char* count;
    bool connected;
    // Each outbox row reads as recipient, style and text.
    QStringList rows;
    int queued;
    // Whether the sequence box is still ticked after the send.
    bool checkedAfter;
};

// Only the first recipient is numbered: a count of 3 gives "Hi,1" to "Hi,3" from the trimmed text,
// then PC01's single copy as typed, so 3 + 1 = 4 lines are queued. A count of 0 still saves the
// first recipient's row, unnumbered. Off line nothing is queued, so nothing is numbered and the
// box stays ticked.
TEST_F(Composer, SequenceAppendNumbersTheFirstQueuedRecipientsCopies)
{
    const SequenceCase cases[] = {
        {"3", true, {"U004 1 Hi,1", "U004 1 Hi,2", "U004 1 Hi,3", "PC01 7  Hi "}, 4, false},
        {"0", true, {"U004 1  Hi ", "PC01 7  Hi "}, 1, false},
        {"3", false, {"U004 1  Hi ", "PC01 7  Hi "}, 0, true},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("count %1, connected %2").arg(c.count).arg(c.connected).toStdString());
        // The outbox is compared as a whole, so each case needs an empty one.
        ComposerKit fresh;
        fresh.host.setOnline("U004");
        fresh.addUser("U004", "Online Client", "07444444444", 1, true);
        fresh.state.wsConn[0].connected = c.connected;
        NewMessageComposer seq(fresh.state, fresh.k.access, fresh.records, fresh.k.store, fresh.host);
        seq.Form_Load();
        seq.toText = "Online Client;PC01";
        seq.setMessageText(" Hi ");
        seq.chkSeqAppend = true;
        seq.txtSendQty = c.count;
        seq.cmdSend_Click();
        EXPECT_EQ(fresh.outboxRows(), c.rows);
        EXPECT_EQ(fresh.queued().size(), c.queued);
        EXPECT_EQ(seq.chkSeqAppend, c.checkedAfter);
        // Only the first case queues four lines; index 2 is the third numbered copy.
        if (c.queued == 4) {
            EXPECT_TRUE(parse_message_line(fresh.queued()[2]).message_text == "Hi,3");
        }
    }
}

TEST(ComposerSequence, ABadCountStopsTheSendAndTheOperatorHearsWhoWasMissed)
{
    // Text that isn't a whole number is a type mismatch, while a whole number outside 0 to 999
    // gets the range message. -1 and 1000 lie just beyond the two ends, and a far larger number is
    // still reported as out of range.
    const std::pair<const char*, const char*> cases[] = {
        {"", "Type mismatch"},
        {"x", "Type mismatch"},
        {"1.5", "Type mismatch"},
        {"-1", "the sequence count must be from 0 to 999"},
        {"1000", "the sequence count must be from 0 to 999"},
        {"99999999", "the sequence count must be from 0 to 999"},
    };
    for (const auto& [count, description] : cases) {
        SCOPED_TRACE(count);
        ComposerKit kit;
        NewMessageComposer composer(kit.state, kit.k.access, kit.records, kit.k.store, kit.host);
        bool closed = false;
        composer.onClose = [&] { closed = true; };
        composer.Form_Load();
        // The empty entry between the two semicolons must not appear in the list of missed
        // recipients; the others are listed as typed.
        composer.toText = "PC01;Lone Worker;;LW01";
        composer.setMessageText("Hi");
        composer.chkSeqAppend = true;
        composer.txtSendQty = count;
        composer.cmdSend_Click();
        // The bad count stops the send before the first recipient, so even PC01 has neither a
        // queued line nor a row.
        EXPECT_TRUE(kit.queued().isEmpty());
        EXPECT_TRUE(kit.outboxRows().isEmpty());
        ASSERT_EQ(kit.k.t.prompt.shown.size(), 1u);
        EXPECT_EQ(kit.k.t.prompt.shown[0].text,
                  "The message was not sent to:\r\nPC01\r\nLone Worker\r\nLW01");
        // The technical reason goes to the log only; the operator's box just names the recipients.
        EXPECT_EQ(kit.k.t.logTexts().last(),
                  QStringLiteral("ERROR - Function cmdSend_click failed with %1 - ").arg(description));
        // The composer closes even though the send failed, so send_done is what tells the two
        // outcomes apart.
        EXPECT_TRUE(closed);
        EXPECT_FALSE(composer.send_done);
    }
}

TEST_F(Composer, BroadcastRepliesLeaveTheOperatorOutAndConnectionsBringTheSenderIn)
{
    struct ContextCase
    {
        const char* to;
        // When set, the operator is dropped from the recipients, whether entered by id or by name.
        // Otherwise a message to oneself goes out like any other.
        bool broadcast;
        // ZC01 brings the context's sender in; an empty id or XX99 adds nobody.
        const char* brell;
        bool mirrored;
        QStringList rows;
        // Can be lower than the number of rows: a mirrored context saves both rows and queues
        // neither.
        int queued;
    };
    const ContextCase cases[] = {
        {"OP01;Operator One;Zero Worker", true, "", false, {"U000 2  Hi "}, 1},
        {"OP01;Zero Worker", false, "", false, {"OP01 1  Hi ", "U000 2  Hi "}, 2},
        // The context's sender (LW01) is added unless the connection itself is in the box.
        {"Zero Worker", false, "ZC01", false, {"U000 2  Hi ", "LW01 1  Hi "}, 2},
        {"Zero Worker;ZC01", false, "ZC01", false, {"U000 2  Hi ", "ZC01 7  Hi "}, 2},
        {"Zero Worker", false, "XX99", false, {"U000 2  Hi "}, 1},
        // A mirrored context never queues, and the operator is not told of it as off line.
        {"Zero Worker", false, "ZC01", true, {"U000 2  Hi ", "LW01 1  Hi "}, 0},
    };
    for (const ContextCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1, brell %2").arg(c.to, c.brell).toStdString());
        ComposerKit fresh;
        fresh.addUser("U000", "Zero Worker", "07000000000", 0, true);
        fresh.records.msg_context.broadcast_response = c.broadcast;
        fresh.records.msg_context.brell_id = c.brell;
        fresh.records.msg_context.message_from = "LW01";
        fresh.records.msg_context.mirrored_connection = c.mirrored;
        // Hides the fixture's composer of the same name, so the case runs on the fresh kit alone.
        NewMessageComposer composer(fresh.state, fresh.k.access, fresh.records, fresh.k.store, fresh.host);
        composer.Form_Load();
        composer.toText = c.to;
        composer.setMessageText(" Hi ");
        composer.cmdSend_Click();
        EXPECT_EQ(fresh.outboxRows(), c.rows);
        EXPECT_EQ(fresh.queued().size(), c.queued);
        EXPECT_TRUE(fresh.k.t.prompt.shown.empty());
    }
}

// The steps build on one another: each changes one condition and keeps the rest from the step
// before.
TEST_F(Composer, SendNeedsRecipientsTextAndATypeButTheFocusRuleSkipsTheType)
{
    composer.Form_Load();
    EXPECT_FALSE(composer.sendEnabled);
    composer.toText = "Zero Worker;AB12";
    // One unknown entry marks the whole box invalid, and the text stays as typed.
    composer.toBoxLostFocus();
    EXPECT_EQ(composer.toText, "Zero Worker;AB12");
    EXPECT_TRUE(composer.toInvalid);
    EXPECT_FALSE(kit.state.recipients_valid);
    composer.setMessageText("  Hello  ");
    // Nine characters were typed, but the outer blanks aren't counted, which leaves 5.
    EXPECT_EQ(composer.letterCount, "5 of 155");
    // There is text now, but the recipients are still invalid.
    EXPECT_FALSE(composer.sendEnabled);

    composer.toText = "U000";
    composer.toBoxLostFocus();
    // A known id is replaced by the account name. Leaving the box also re-evaluates Send, without
    // the message being touched.
    EXPECT_EQ(composer.toText, "Zero Worker");
    EXPECT_FALSE(composer.toInvalid);
    EXPECT_TRUE(composer.sendEnabled);
    // A signature and an SMS address lower the limit.
    kit.state.lUser.external_sms = true;
    composer.toText = "OP01@07700900123";
    composer.toBoxLostFocus();
    // The limit is worked out again when the To box loses focus, with the message unchanged.
    EXPECT_EQ(composer.letterCount, "5 of 150");

    composer.typeText = "No Such Type";
    composer.typeBoxLostFocus();
    EXPECT_TRUE(composer.typeNotFound);
    composer.setMessageText("Hello");
    EXPECT_FALSE(composer.sendEnabled) << "the Change rule needs a found type";
    composer.messageGotFocus();
    EXPECT_TRUE(composer.sendEnabled) << "the focus rule does not";
    // Blanks alone don't count as text, even under the looser focus rule.
    composer.setMessageText("   ");
    composer.messageGotFocus();
    EXPECT_FALSE(composer.sendEnabled);

    composer.typeText = "Normal";
    composer.typeBoxLostFocus();
    EXPECT_FALSE(composer.typeNotFound);
    // The result also goes into the shared state, not just the composer's own flag.
    EXPECT_TRUE(kit.state.msg_type.found);
}

TEST_F(Composer, LoadTakesTheRecipientOnlyWhileFoundAndFooterAndCaptionFollowTheState)
{
    // The name is set but the profile isn't marked as found, so loading must ignore it.
    kit.records.recipient_profile.account_name = " Zero Worker ";
    composer.Form_Load();
    EXPECT_EQ(composer.toText, "");
    EXPECT_TRUE(kit.state.CNM);

    // A second composer on the same state and records, so that only the found flag differs from
    // the first load.
    NewMessageComposer found(kit.state, kit.k.access, kit.records, kit.k.store, kit.host);
    kit.records.recipient_profile.found = true;
    found.Form_Load();
    // The name is trimmed and a semicolon added, ready for another recipient.
    EXPECT_EQ(found.toText, "Zero Worker;");
    EXPECT_EQ(found.typeText, "Normal");
    // Focus goes to the message when a recipient is already filled in, and to the To box when it
    // is empty. Passing false moves no focus.
    EXPECT_EQ(found.Form_Activate(true), NewMessageComposer::Focus::MessageBox);
    EXPECT_EQ(composer.Form_Activate(true), NewMessageComposer::Focus::ToBox);
    EXPECT_EQ(composer.Form_Activate(false), NewMessageComposer::Focus::None);

    // Every [ID] is replaced by the operator's id, not just the first. The leading blank keeps the
    // footer apart from the text, giving 18 characters with "Hi".
    kit.state.appSettings.autofooter = " [ID] desk, [ID]";
    found.setMessageText("Hi");
    found.cmdFooter_Click();
    EXPECT_EQ(found.messageText, "Hi OP01 desk, OP01");
    EXPECT_EQ(found.letterCount, "18 of 156");

    // Only the number of stored messages matters to the caption, so two default entries are
    // enough.
    kit.state.msgStackQueued.resize(2);
    found.tmrMsgQueued_Timer();
    EXPECT_EQ(found.caption, "New Message - You have 2 stored message(s)");
}

struct CloseCase
{
    const char* what;
    bool noMainReshow;
    bool cnm;
    bool fromMain;
    bool minimisedPreferred;
    // What the host window is asked to do, in order; empty when it must be left alone.
    QStringList hostEvents;
};

TEST(ComposerClose, ClearsTheComposeStateAndGivesTheHostWindowBack)
{
    // The window is shown when no_main_reshow is off and either CNM or compose_from_main is on.
    // The third case has CNM off and is shown without its state being restored; the last prefers
    // minimised and gets state 1 without being shown.
    const CloseCase cases[] = {
        {"open composer", false, true, false, false, {"show", "state 2"}},
        {"console's modal composer", true, true, true, false, {}},
        {"after another composer closed", false, false, true, false, {"show"}},
        {"after another, not from the host", false, false, false, false, {}},
        {"minimised preferred", true, true, false, true, {"state 1"}},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.what);
        ComposerKit kit;
        NewMessageComposer composer(kit.state, kit.k.access, kit.records, kit.k.store, kit.host);
        composer.Form_Load();
        AppState& s = kit.state;
        // Set after Form_Load, because loading turns CNM on and would overwrite the case's value.
        s.CNM = c.cnm;
        s.no_main_reshow = c.noMainReshow;
        s.compose_from_main = c.fromMain;
        s.appSettings.accessabilityminimisedpreferred = c.minimisedPreferred;
        // This is the 2 that comes back as "state 2" in the first case.
        s.main_window_state = 2;
        s.context_prefilled = true;
        s.loc_dep.valid = true;
        s.mobile_recipient.valid = s.group_recipient.valid = true;
        s.team_recipient.valid = s.folder_recipient.valid = true;
        // Closing clears only the valid flag and leaves the old name, so the name means nothing
        // unless valid is set.
        s.mobile_recipient.name = "kept";
        kit.records.conv_source_id = "CASE-1";
        kit.records.conv_source_pid = "LW01";
        kit.records.recipient_profile.found = true;
        // Keeps CS set until the end of the case, so a release by the composer would show in the
        // last check.
        const CsHold dialog(s.CS);

        composer.Form_Unload();

        EXPECT_EQ(kit.host.events, c.hostEvents);
        EXPECT_FALSE(s.CNM);
        EXPECT_FALSE(s.context_prefilled);
        EXPECT_FALSE(s.loc_dep.valid);
        EXPECT_FALSE(s.mobile_recipient.valid || s.group_recipient.valid || s.team_recipient.valid ||
                     s.folder_recipient.valid);
        EXPECT_EQ(s.mobile_recipient.name, "kept");
        EXPECT_FALSE(kit.records.recipient_profile.found);
        EXPECT_FALSE(s.msg_type.found);
        // Left in place, these ids would draw the next composer's message into this conversation,
        // since ids already set are kept.
        EXPECT_EQ(kit.records.conv_source_id, "");
        EXPECT_EQ(kit.records.conv_source_pid, "");
        EXPECT_EQ(s.compose_from_main, c.fromMain) << "nothing clears it";
        EXPECT_TRUE(s.CS.isSet()) << "the composer holds and releases no CS";
    }
}

} // namespace
