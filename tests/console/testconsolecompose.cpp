/*
 * Checks how the console writes messages: to a team or one person through the composer, from the
 * responders' right-button menu, and as an SMS. Composing rewrites the context in out(), opens the
 * composer through RecordingMessaging, and restores the context when closeCompose runs, so the
 * tests look at the rewritten context inside the onCompose hook. An SMS skips the composer and
 * must show up in three places: the line queue in msgStackOutbox[0], the outbox table and the
 * listed outbox rows.
 */
#include "cases/caseskit.h"
#include "console/caseselection.h"
#include "console/consolecompose.h"
#include "messages/codes.h"
#include "recordingmessaging.h"
#include "schema/rules.h"
#include "selectionkit.h"

#include <gtest/gtest.h>

using namespace cases_test;
using namespace console_test;
using Phones = ConsoleCompose::Phones;

namespace {

class ConsoleComposeTest : public ::testing::Test
{
protected:
    ConsoleComposeTest()
    {
        k.useServer("01");
        k.state.lUser.found = true;
        // The default type is held as text, and the row inserted below gives that text the code
        // "01". The SMS test expects both on the queued message.
        k.state.default_msg_type.message_type_text = "Normal";
        schema::TableWriter types(k.core(), "messagetype");
        EXPECT_TRUE(types.insert({{"message_type", "01"}, {"message_type_text", "Normal"}}).written);
        // The queue starts empty so that a test counts only the lines it caused itself.
        k.state.msgStackOutbox[0].clear();
        followHandler(k, selection);
    }
    // The context of the last message handled: another case's (each with its own id).
    static msg_record lastMessage()
    {
        // The values here differ from what CASE-SEL yields, such as PC01 against ZC01, T999
        // against T001, and the three flags the other way round. A field left over from this
        // context therefore cannot pass for the selected case's own.
        msg_record m = alert("CASE-OTHER", MEDIA_CASE_OPENED, ALERT_AMBER);
        m.message_source_pid = "LW09";
        m.brell_id = "PC01";
        m.asset_id = "LW09";
        m.zrv_team_id = "T999";
        m.tessary_team_id = "TT9";
        m.zrv_server_id = "PC01";
        m.broadcast_response = false;
        m.rt_status = 0;
        m.mirrored_connection = true;
        m.message_mobile_address = "0700999";
        return m;
    }
    std::vector<msg_record> queued() const
    {
        std::vector<msg_record> lines;
        // Lines are parsed back from their queued form, so assertions see only what survived being
        // written as a message line.
        for (const QString& line : k.state.msgStackOutbox[0])
            lines.push_back(parse_message_line(line));
        return lines;
    }
    OutgoingRecords& out() { return k.cases.outgoing; }
    ConsoleCompose::SmsForm form(const QString& text)
    {
        // Both numbers are filled in and the first is ticked. Clearing phone1Ticked makes the send
        // use 0700333444 instead of 0700111222.
        return {"Lone Worker", "0700111222", "0700333444", "LW01", true, text};
    }

    // Order matters here: selection and compose are built from the kit and the members above them,
    // so they have to be declared later. The last argument to compose records each tab it enters
    // in entered.
    CasesKit k;
    QuietDetails details;
    CaseSelection selection{k.state, k.access, k.lists, k.responders, k.calls, k.console, details};
    RecordingMessaging messaging;
    std::vector<int> entered;
    ConsoleCompose compose{k.state,
                           {k.access, k.store, k.lists, k.cases.outgoing, messaging,
                            [this](int tab) { entered.push_back(tab); }}};
};

TEST_F(ConsoleComposeTest, ComposeKeepsTheContextAndPutsItBackWhenTheComposerCloses)
{
    k.lists.showTab(CaseLists::Amber);
    for (bool forTeam : {true, false}) {
        SCOPED_TRACE(forTeam);
        entered.clear();
        out().msg_context = lastMessage();
        // The copy is taken before composing, because compose changes the context in place.
        const msg_record kept = out().msg_context;
        // This starts as true to prove that composing turns it off. Unlike the context, it is not
        // put back when the composer closes.
        k.state.auto_send = true;
        bool checked = false;
        messaging.onCompose = [&] {
            EXPECT_TRUE(k.state.context_prefilled);
            EXPECT_TRUE(k.state.no_main_reshow);
            EXPECT_FALSE(k.state.auto_send);
            EXPECT_EQ(out().msg_context.message_text, "");
            EXPECT_EQ(out().msg_context.media_type, 0);
            EXPECT_TRUE(entered.empty()) << "nothing runs before the composer closes";
            // Whatever the composer does to the context.
            out().msg_context = msg_record{};
            // The hook's assertions count for nothing if it never runs, and this flag is how the
            // test notices.
            checked = true;
        };
        forTeam ? compose.compose_team_message("Ann") : compose.compose_message_to("Ann");
        ASSERT_TRUE(checked);
        EXPECT_EQ(messaging.composes.last(), "Ann");
        messaging.closeCompose();
        // The hook replaced the whole context with a blank record, so equality here shows that
        // compose restores from its own earlier copy, message text and media type included.
        EXPECT_EQ(out().msg_context, kept);
        EXPECT_FALSE(k.state.context_prefilled);
        EXPECT_FALSE(k.state.no_main_reshow);
        EXPECT_FALSE(k.state.auto_send);
        // The case on show is selected again, whichever list it is in.
        EXPECT_EQ(entered, std::vector<int>({CaseLists::Amber}));
    }
}

TEST_F(ConsoleComposeTest, ASelectedCaseGivesTheComposeItsOwnContext)
{
    k.receive(alert("CASE-SEL", MEDIA_CASE_OPENED, ALERT_RED));
    struct Case
    {
        bool forTeam;
        // The selected case: one with a row, one without, or none.
        const char* selected;
        const char* convId;
        const char* convPid;
        bool caseContext;
    };
    // The first pair has a row to take its context from. With no selection, both calls fall back
    // to the last message's CASE-OTHER and LW09. For a selected id without a row the two differ:
    // the team call still falls back, while the single-person call leaves the conversation ids as
    // they were.
    const Case cases[] = {
        {true, "CASE-SEL", "CASE-SEL", "LW01", true},     {false, "CASE-SEL", "CASE-SEL", "LW01", true},
        {true, "", "CASE-OTHER", "LW09", false},          {false, "", "CASE-OTHER", "LW09", false},
        {true, "CASE-GONE", "CASE-OTHER", "LW09", false}, {false, "CASE-GONE", "KEPT", "KEPT-PID", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.selected) + (c.forTeam ? " team" : " to"));
        k.state.appSettings.selected_case.case_id = c.selected;
        const msg_record last = lastMessage();
        out().msg_context = last;
        // These markers show whether the ids were written at all, which matters for the row that
        // expects them unchanged.
        out().conv_source_id = "KEPT";
        out().conv_source_pid = "KEPT-PID";
        // The single-person call must leave this alone. For the team call, starting with valid set
        // to true proves that it is actively cleared when there is no case.
        k.state.team_recipient = {"UNTOUCHED", true};
        msg_record during;
        // The context has to be copied while the composer is open, since closing it brings the
        // last message back.
        messaging.onCompose = [&] { during = out().msg_context; };
        c.forTeam ? compose.compose_team_message("") : compose.compose_message_to("");

        EXPECT_EQ(out().conv_source_id, c.convId);
        EXPECT_EQ(out().conv_source_pid, c.convPid);
        if (c.caseContext) {
            EXPECT_EQ(during.brell_id, "ZC01");
            EXPECT_EQ(during.asset_id, "LW01");
            EXPECT_EQ(during.zrv_team_id, "T001");
            EXPECT_EQ(during.tessary_team_id, "");
            EXPECT_EQ(during.zrv_server_id, "ZC01");
            EXPECT_EQ(during.alert_type, ALERT_RED);
            EXPECT_FALSE(during.mirrored_connection);
            EXPECT_TRUE(during.broadcast_response);
            EXPECT_EQ(during.rt_status, 1);
            EXPECT_EQ(during.message_source_id, "CASE-SEL");
            // The sender in the context is the operator, OP01, while the conversation's source
            // above remains the lone worker, LW01.
            EXPECT_EQ(during.message_source_pid, "OP01");
        } else {
            // Without a case only the text and media type are blanked, and the other fields still
            // come from the last message.
            msg_record expected = last;
            expected.message_text.clear();
            expected.media_type = 0;
            EXPECT_EQ(during, expected);
        }
        if (c.forTeam) {
            EXPECT_EQ(k.state.team_recipient.team_pid, c.caseContext ? "T001" : "");
            EXPECT_EQ(k.state.team_recipient.valid, c.caseContext);
        } else {
            EXPECT_EQ(k.state.team_recipient.team_pid, "UNTOUCHED");
        }
        messaging.closeCompose();
        EXPECT_EQ(out().msg_context, last);
    }
}

TEST_F(ConsoleComposeTest, RespondersMenuNamesTheCurrentResponderLiterally)
{
    GridModel& responders = k.lists.responders();
    // The name contains both an ampersand and markup, to show that the caption treats neither as
    // formatting.
    responders.appendRow({"22", "Ann & <b>Bob</b>", "0700", "AB01", "True", ""});
    responders.appendRow({"22", "Carl", "0701", "CA01", "True", ""});
    const auto secondCaption = [&] { return k.t.popupMenu.shown.back().items.at(1).caption; };

    compose.grid_responders_MouseDown(1);
    EXPECT_TRUE(k.t.popupMenu.shown.empty()) << "only the right button opens the menu";

    responders.setCurrentRow(0);
    // This scripts the answer the fake menu gives when it opens: item 1 is the single responder,
    // item 0 the whole team.
    k.t.popupMenu.choices = {1};
    compose.grid_responders_MouseDown(ConsoleCompose::kRightButton);
    EXPECT_EQ(k.t.popupMenu.shown.back().menuName, "mnu_team");
    EXPECT_EQ(k.t.popupMenu.shown.back().items.at(0).caption, "Send message to all Team members");
    // In Qt menu text a lone ampersand marks a shortcut key, so it is doubled for display. The
    // tags stay as they are, and the composer later receives the undoubled name.
    EXPECT_EQ(secondCaption(), "Send message to Ann && <b>Bob</b>");
    messaging.closeCompose();

    responders.setCurrentRow(1);
    k.t.popupMenu.choices = {0};
    compose.grid_responders_MouseDown(ConsoleCompose::kRightButton);
    EXPECT_EQ(secondCaption(), "Send message to Carl");
    messaging.closeCompose();
    // Choosing the whole team composes with an empty name, even though Carl is the current row at
    // that moment.
    EXPECT_EQ(messaging.composes, QStringList({"Ann & <b>Bob</b>", ""}));
}

// The team menu keeps events running: a new case may come on show, with its own responders,
// before the operator chooses. The composer is for the case and the responder the menu opened on,
// and does not open once the server has closed that case.
TEST_F(ConsoleComposeTest, TeamMenuComposesForTheCaseAndResponderItOpenedOn)
{
    GridModel& responders = k.lists.responders();
    const auto showCase = [&](const QString& caseId, const QString& responder) {
        k.receive(alert(caseId, MEDIA_CASE_OPENED, ALERT_RED));
        EXPECT_EQ(k.state.appSettings.selected_case.case_id, caseId) << "a new red case comes on show";
        // Rows are replaced after the case has arrived, so the grid holds exactly one known
        // responder whatever the selection put there.
        responders.clearRows();
        responders.appendRow({"22", responder, "0700", "AB01", "True", ""});
        responders.setCurrentRow(0);
    };
    const struct
    {
        const char* what;
        QString asked;
        msg_record during;
        QStringList composes;
    } cases[] = {
        {"another case comes on show", "CASE-S1", alert("CASE-NEW", MEDIA_CASE_OPENED, ALERT_RED), {"Ann"}},
        {"the server closes it", "CASE-S2", alert("CASE-S2", MEDIA_CASE_CLOSED, ALERT_RED), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        showCase(c.asked, "Ann");
        messaging.composes.clear();
        QString composedFor;
        messaging.onCompose = [&] { composedFor = out().conv_source_id; };
        // This runs after the menu has opened but before the choice takes effect. In the first row
        // it brings CASE-NEW and Zed on show, yet the composer must still open for CASE-S1 and
        // Ann. In the second it closes CASE-S2, so the same choice must open nothing.
        k.t.popupMenu.onPopup = [&] {
            if (c.during.media_type == MEDIA_CASE_OPENED)
                showCase(c.during.message_source_id, "Zed");
            else
                k.receive(c.during);
        };
        k.t.popupMenu.choices = {1};
        compose.grid_responders_MouseDown(ConsoleCompose::kRightButton);
        EXPECT_EQ(messaging.composes, c.composes);
        EXPECT_EQ(composedFor, c.composes.isEmpty() ? QString() : c.asked);
        // When no composer opened there is nothing to close. Resetting the callback afterwards
        // keeps the first row's from being called again in the second.
        if (messaging.closeCompose)
            messaging.closeCompose();
        messaging.closeCompose = nullptr;
    }
}

TEST_F(ConsoleComposeTest, PhoneBoxesSettleWithOneTicked)
{
    struct Case
    {
        int clicked;
        // The boxes right after the click toggled the clicked one.
        Phones now;
        const char* second;
        Phones settled;
    };
    // The clicked box keeps its new state and the other takes the opposite, so unticking box 1
    // from {true, false} arrives as {false, false} and settles as {false, true}. Without a second
    // number the result is {true, false} whichever box was clicked, because box 2 would have
    // nothing to send to.
    const Case cases[] = {
        {1, {false, false}, "0700333", {false, true}}, {1, {true, true}, "0700333", {true, false}},
        {1, {false, false}, "", {true, false}},        {2, {true, true}, "0700333", {false, true}},
        {2, {false, false}, "0700333", {true, false}}, {2, {true, true}, "", {true, false}},
        {2, {false, true}, "", {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.clicked << " " << c.now.phone1 << c.now.phone2 << " " << c.second);
        const Phones settled = c.clicked == 1 ? ConsoleCompose::cbPhone1_Click(c.now, c.second)
                                              : ConsoleCompose::cbPhone2_Click(c.now, c.second);
        EXPECT_EQ(settled.phone1, c.settled.phone1);
        EXPECT_EQ(settled.phone2, c.settled.phone2);
    }
}

TEST_F(ConsoleComposeTest, SmsIsQueuedStoredAndListed)
{
    struct Case
    {
        ConsoleCompose::SmsForm form;
        QString number;
        QString wireText;
    };
    ConsoleCompose::SmsForm second = form("Call the office");
    second.phone1Ticked = false;
    // A single space counts as text and is sent, whereas a truly empty message is refused.
    ConsoleCompose::SmsForm blank = form(" ");
    // The tab and the null character must each become one space on the wire, turning this into "a
    // b c". The null is appended as a QChar so that it is really part of the string.
    ConsoleCompose::SmsForm control = form(QStringLiteral("a\tb") + QChar(0) + "c");
    // The first row also shows that a trailing space is not trimmed.
    const Case cases[] = {
        {form("Call the office "), "0700111222", "Call the office "},
        {second, "0700333444", "Call the office"},
        {blank, "0700111222", " "},
        {control, "0700111222", "a b c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wireText.toStdString());
        // Both lists are emptied for each case, so exactly one queued line and one listed row can
        // be expected below.
        k.state.msgStackOutbox[0].clear();
        messaging.outboxRows.clear();
        ASSERT_TRUE(compose.cmdSMSsend_Click(c.form));
        ASSERT_EQ(queued().size(), 1u);
        const msg_record q = queued()[0];
        EXPECT_EQ(q.packet_code, "MSG");
        EXPECT_EQ(q.server_id, "01");
        EXPECT_EQ(q.message_id.size(), 30);
        EXPECT_EQ(q.message_text, c.wireText);
        EXPECT_EQ(q.message_date, "2026/03/13 10:15:07");
        EXPECT_EQ(q.message_from, "OP01");
        EXPECT_EQ(q.message_from_name, "Operator One");
        EXPECT_EQ(q.message_to, "LW01");
        EXPECT_EQ(q.message_to_name, "Lone Worker");
        EXPECT_EQ(q.message_type, "01");
        EXPECT_EQ(q.message_type_text, "Normal");
        // An SMS starts its own conversation: its source id repeats its new message id and does
        // not point to a case.
        EXPECT_EQ(q.message_source_id, q.message_id);
        EXPECT_EQ(q.message_source_pid, "OP01");
        EXPECT_EQ(q.message_status, STATUS_PENDING);
        EXPECT_FALSE(q.message_response);
        EXPECT_EQ(q.message_style, "2");
        EXPECT_EQ(q.message_mobile_address, c.number);
        // The case-related fields must be blank or zero, so nothing from a selected case or
        // earlier message leaks into the SMS.
        EXPECT_EQ(q.brell_id, "");
        EXPECT_EQ(q.asset_id, "");
        EXPECT_EQ(q.wemb_id, "");
        EXPECT_EQ(q.zrv_server_id, "");
        EXPECT_EQ(q.alert_type, 0);
        EXPECT_EQ(q.media_type, MEDIA_GATEWAY_SMS);
        EXPECT_FALSE(q.broadcast_response);
        EXPECT_EQ(q.rt_status, 0);
        ASSERT_EQ(messaging.outboxRows.size(), 1u);
        EXPECT_EQ(messaging.outboxRows[0].message_id, q.message_id);
        // The stored row is found by the id on the queued line, which proves that the queue, the
        // table and the listed row describe the same message.
        const QString where = " FROM outbox WHERE message_id = '" + q.message_id + "'";
        EXPECT_EQ(k.value(k.message(), "SELECT message_style" + where), "2");
        EXPECT_EQ(k.value(k.message(), "SELECT media_type" + where), "48");
        EXPECT_EQ(k.value(k.message(), "SELECT message_status" + where), "2");
    }
}

TEST_F(ConsoleComposeTest, SmsRefusalsAndFailuresKeepTheText)
{
    ConsoleCompose::SmsForm noSecond = form("Hello");
    noSecond.phone2.clear();
    // The first number is still valid but unticked, so the empty second number is the one chosen.
    // The send must refuse and not fall back to the first.
    noSecond.phone1Ticked = false;
    // The stored count is compared with this value at the end, so it covers both refusals and the
    // failed send.
    const int before = k.count(k.message(), "SELECT COUNT(*) FROM outbox");
    EXPECT_FALSE(compose.cmdSMSsend_Click(form("")));
    EXPECT_FALSE(compose.cmdSMSsend_Click(noSecond));
    // Each refusal shows one prompt, in the order of the calls. The assertion is fatal because the
    // next lines index both entries.
    ASSERT_EQ(k.t.prompt.shown.size(), 2u);
    EXPECT_EQ(k.t.prompt.shown[0].text, "Message is Empty");
    EXPECT_EQ(k.t.prompt.shown[1].text, "Mobile Number is not Valid");
    for (const auto& shown : k.t.prompt.shown) {
        EXPECT_EQ(shown.title, "SMS");
        EXPECT_EQ(shown.icon, Prompt::Icon::Critical);
    }

    // No server chosen: the send stops and says why in one line.
    k.state.server_index = -1;
    EXPECT_FALSE(compose.cmdSMSsend_Click(form("Hello")));
    EXPECT_EQ(k.t.logTexts().filter("cmdSMSsend_click").join("|"),
              "ERROR - Function cmdSMSsend_click failed with Subscript out of range - ");
    EXPECT_TRUE(queued().empty());
    EXPECT_TRUE(messaging.outboxRows.empty());
    EXPECT_EQ(k.count(k.message(), "SELECT COUNT(*) FROM outbox"), before);
}

} // namespace
