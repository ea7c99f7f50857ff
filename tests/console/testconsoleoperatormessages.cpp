/*
 * Checks what the menu over the grid of operator messages does to a row: end the exchange with an
 * answer, open the case for a reply, or clear the grid. A test puts rows into the grid of its
 * CasesKit, calls a menu method and reads the effects back from the queue in k.state, the outbox
 * table and the two recording objects. Closing and replying act on the grid's current row, so that
 * row has to be set before the call. The fixture supplies a server, an FYI message type and three
 * users, and single tests take one of these away again.
 */
#include "cases/caseskit.h"
#include "console/operatormessages.h"
#include "messages/codes.h"
#include "recordingmessaging.h"

#include <gtest/gtest.h>

using namespace cases_test;
using namespace console_test;

namespace {

// gtest builds a new fixture object for each test, so grid, queue, database contents and recorded
// calls do not carry over from one test to the next. Within a test they do, which is why the loops
// below clear them by hand.
class OperatorMessagesTest : public ::testing::Test
{
protected:
    OperatorMessagesTest()
    {
        k.useServer("01");
        // The answer goes out under this type. With found set to false no answer is made, which a
        // later test uses.
        k.state.fyi_msg_type.found = true;
        k.state.fyi_msg_type.message_type = "05";
        k.state.fyi_msg_type.message_type_text = "FYI";
        k.addUser("SC01", "Server Client", "", "", PROFILE_SERVER_CLIENT);
        // The number differs from the one in from(), so a test can tell whether an answer took it
        // from the profile or from the answered message.
        k.addUser("PH01", "Phone Worker", "0799000111", "", 2);
        k.addUser("AS01", "Asset One", "", "", PROFILE_ASSET);
        // Drops whatever the setup queued, so a test counts only its own lines.
        k.state.msgStackOutbox[0].clear();
    }

    // A row as the message handler writes it, current.
    int addRow(const msg_record& m)
    {
        // The cells are only text; the message itself is attached by setRecord(). A row without
        // that call stands for no message, and closing it sends no answer. The new row becomes
        // current last, so the next menu method acts on it and not on an earlier row.
        GridModel& grid = k.lists.operatorMessages();
        const int row = grid.appendRow({m.message_date, "From:", "", "", "", m.message_text,
                                        QString::number(m.media_type), m.message_source_id});
        grid.setRecord(row, m);
        grid.setCurrentRow(row);
        return row;
    }
    // The name, number and team set here are marks to look for in the answer: the first two may
    // show up there only for a phone worker, the team never.
    static msg_record from(const QString& sender, const QString& style)
    {
        msg_record m = alert("CASE-1", MEDIA_CASE_OPENED, ALERT_RED);
        m.message_from = sender;
        m.message_from_name = sender + " by phone";
        m.message_style = style;
        m.message_mobile_address = "0799000222";
        m.tessary_team_id = "TT01";
        return m;
    }
    // Parses the raw lines of outbox 0 into records on each call and leaves the queue as it is, so
    // it can be called repeatedly within one check.
    std::vector<msg_record> queued() const
    {
        std::vector<msg_record> lines;
        for (const QString& line : k.state.msgStackOutbox[0])
            lines.push_back(parse_message_line(line));
        return lines;
    }
    int outboxRows() { return k.count(k.message(), "SELECT COUNT(*) FROM outbox"); }
    GridModel& grid() { return k.lists.operatorMessages(); }

    CasesKit k;
    RecordingMessaging messaging;
    RecordingDialogs dialogs;
    // Declared last because it is built from the members above, which are initialised in order of
    // declaration. It exists before the constructor body fills k.state, and it sees later changes
    // to that state too.
    OperatorMessages ops{k.state, {k.access, k.lists, k.cases.outgoing, messaging, dialogs}};
};

// Each case closes a message from one sender and style, then follows the answer through the outbox
// row, the calls to messaging and the queue.
TEST_F(OperatorMessagesTest, CloseMessageAnswersTheSenderByStyleAndProfileType)
{
    struct Case
    {
        const char* sender;
        const char* style;
        // The style queued, or none when nothing is queued.
        const char* queuedStyle;
        // False when no recipient is found. Then the status, name and mobile of the case are not
        // looked at.
        bool stored;
        qint16 status;
        QString toName;
        QString mobile;
    };
    const Case cases[] = {
        {"SC01", "1", "9", true, STATUS_PENDING, "Server Client", " "},
        {"ZC01", "6", "7", true, STATUS_PENDING, "Alert Centre", " "},
        // A lone worker's phone: the name and number the answered message came from.
        {"PH01", "1", nullptr, true, STATUS_DONE, "PH01 by phone", "0799000222"},
        {"AS01", "1", nullptr, true, STATUS_PENDING, "Asset One", " "},
        // Style 6 looks for a connection, any other for a user.
        {"ZC01", "1", nullptr, false, 0, "", ""},
        {"SC01", "6", nullptr, false, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sender) + " style " + c.style);
        // One fixture serves all six cases, so the queue and the recordings start empty each time.
        // The outbox table is not emptied; it is compared with the count taken before the click.
        k.state.msgStackOutbox[0].clear();
        messaging.calls.clear();
        messaging.outboxRows.clear();
        // Whatever last used the shared context must not address the answer.
        k.cases.outgoing.msg_context.message_from_name = "Someone Else";
        k.cases.outgoing.msg_context.message_mobile_address = "0111";
        const msg_record answered = from(c.sender, c.style);
        // The row added second is current, so the close must take row 1 and leave row 0.
        addRow(from("SC01", "1"));
        addRow(answered);
        const int before = outboxRows();

        ops.mnu_alert_wemb_close_Click();

        // Has to be an ASSERT: the next line dereferences the record of row 0.
        ASSERT_EQ(grid().entries(), 1) << "the answered row goes, the other stays";
        EXPECT_EQ(grid().record(0)->message_from, "SC01");
        grid().clearRows();
        // Without a recipient the row still goes, but nothing is queued, stored or reported to
        // messaging.
        if (!c.stored) {
            EXPECT_TRUE(queued().empty());
            EXPECT_EQ(outboxRows(), before);
            EXPECT_TRUE(messaging.calls.isEmpty());
            continue;
        }
        EXPECT_EQ(outboxRows(), before + 1);
        // The stored row is reported first and the sort follows it, once each.
        EXPECT_EQ(messaging.calls, QStringList({"row", "sort"}));
        ASSERT_EQ(messaging.outboxRows.size(), 1u);
        const msg_record& sent = messaging.outboxRows[0];
        EXPECT_EQ(sent.message_text, "Message Ended");
        EXPECT_EQ(sent.message_to, c.sender);
        EXPECT_EQ(sent.message_to_name, c.toName);
        EXPECT_EQ(sent.message_mobile_address, c.mobile);
        EXPECT_EQ(sent.message_status, c.status);
        // The highest rowid is the row just written, since the table also holds the answers of the
        // earlier cases.
        EXPECT_EQ(k.value(k.message(), "SELECT message_status FROM outbox ORDER BY rowid DESC LIMIT 1"),
                  QString::number(c.status));
        EXPECT_EQ(k.value(k.message(), "SELECT message_to_name FROM outbox ORDER BY rowid DESC LIMIT 1"),
                  c.toName);
        // The phone worker and the asset get a stored answer but no queued line: the first is
        // already done, the second stays pending.
        if (!c.queuedStyle) {
            EXPECT_TRUE(queued().empty());
            continue;
        }
        ASSERT_EQ(queued().size(), 1u);
        // A copy, not a reference: queued() returns a temporary vector that is gone at the end of
        // the statement.
        const msg_record q = queued()[0];
        EXPECT_EQ(q.message_style, c.queuedStyle);
        // Queue line and outbox row carry the same id, so the two can be matched later.
        EXPECT_EQ(q.message_id, sent.message_id);
        EXPECT_EQ(q.server_id, "01");
        EXPECT_EQ(q.message_from, "OP01");
        EXPECT_EQ(q.message_from_name, "Operator One");
        EXPECT_EQ(q.message_type, "05");
        EXPECT_EQ(q.message_type_text, "FYI");
        // The answer does not inherit the media type of the alert it closes, while the source,
        // asset and alert fields below are taken over.
        EXPECT_EQ(q.media_type, 0);
        EXPECT_FALSE(q.message_response);
        EXPECT_EQ(q.message_source_id, answered.message_source_id);
        EXPECT_EQ(q.message_source_pid, answered.message_source_pid);
        EXPECT_EQ(q.brell_id, answered.brell_id);
        EXPECT_EQ(q.asset_id, answered.asset_id);
        EXPECT_EQ(q.zrv_team_id, answered.zrv_team_id);
        EXPECT_EQ(q.tessary_team_id, "") << "not copied from the answered message";
        EXPECT_EQ(q.alert_type, answered.alert_type);
        EXPECT_EQ(q.rt_status, answered.rt_status);
    }
}

// Goes through two reasons for sending nothing: first the FYI type is missing, then the type is
// there but the row has no record. The row is removed in both.
TEST_F(OperatorMessagesTest, CloseMessageWithoutAnAnswerOnlyRemovesTheRow)
{
    // No FYI type, and a row that stands for no message.
    k.state.fyi_msg_type.found = false;
    addRow(from("SC01", "1"));
    grid().appendRow({"", "", "", "", "", "", "", ""});
    grid().setCurrentRow(1);
    ops.mnu_alert_wemb_close_Click();
    EXPECT_EQ(grid().entries(), 1);
    ops.mnu_alert_wemb_close_Click();
    EXPECT_EQ(grid().entries(), 0) << "the only row leaves the header alone";
    // With the type back, only the missing record can keep the answer from going out.
    k.state.fyi_msg_type.found = true;
    grid().appendRow({"", "", "", "", "", "", "", ""});
    grid().setCurrentRow(0);
    ops.mnu_alert_wemb_close_Click();
    EXPECT_EQ(grid().entries(), 0);
    EXPECT_TRUE(queued().empty());
    EXPECT_TRUE(messaging.calls.isEmpty());
}

// The case comes from message_source_id of the row's record. With an id the reply dialog opens;
// without one a prompt is shown and no dialog.
TEST_F(OperatorMessagesTest, ReplyOpensTheCaseOfTheRowsMessage)
{
    // A row the message handler wrote: a lone worker's message on a case.
    msg_record m = alert("CASE-7", MEDIA_CASE_OPENED, ALERT_RED);
    m.message_from = "LW01";
    m.message_style = "1";
    k.receive(m);
    ASSERT_EQ(grid().entries(), 1);
    ops.mnu_alert_wemb_reply_Click();
    ASSERT_EQ(dialogs.opened.size(), 1u);
    EXPECT_EQ(dialogs.opened[0].panel, CaseDialogContent::Panel::Reply);
    EXPECT_EQ(dialogs.opened[0].caption, "Reply");
    EXPECT_EQ(dialogs.opened[0].caseId, "CASE-7");
    EXPECT_TRUE(k.t.prompt.shown.empty());

    msg_record noCase = from("SC01", "1");
    // The count of opened dialogs stays at 1 below, so the refused reply added none.
    noCase.message_source_id.clear();
    addRow(noCase);
    ops.mnu_alert_wemb_reply_Click();
    EXPECT_EQ(dialogs.opened.size(), 1u);
    ASSERT_EQ(k.t.prompt.shown.size(), 1u);
    EXPECT_EQ(k.t.prompt.shown[0].text, "Case ID not found in alert message. Cannot Reply.");
    EXPECT_EQ(k.t.prompt.shown[0].icon, Prompt::Icon::Information);
}

// Follows the count in the tab caption: it is refreshed by a mouse-down after the menu is done,
// and not by the menu items themselves.
TEST_F(OperatorMessagesTest, MenuRunsItsItemThenTheCaptionCountsWhatRemains)
{
    for (int i = 0; i < 3; ++i)
        addRow(from("SC01", "1"));
    const QString tabCaption = "Operator Case Communication (%1)";

    // A left click recaptions without a menu.
    k.lists.recountCaption(CaseLists::OperatorMessages);
    // The caption was counted at three rows, so the 4 expected below can only come from the
    // mouse-down.
    grid().appendRow({"", "", "", "", "", "", "", ""});
    ops.grid_alerts_wemb_MouseDown(OperatorMessages::kLeftButton);
    EXPECT_TRUE(k.t.popupMenu.shown.empty());
    EXPECT_EQ(k.lists.tabCaption(CaseLists::OperatorMessages), tabCaption.arg(4));

    // Choices are indexes into the item list, and the separator counts: 1 is "Close message", 3 is
    // "Clear All". One of four rows is closed, so the caption reads 3.
    k.t.popupMenu.choices = {1};
    ops.grid_alerts_wemb_MouseDown(OperatorMessages::kRightButton);
    ASSERT_EQ(k.t.popupMenu.shown.size(), 1u);
    EXPECT_EQ(k.t.popupMenu.shown[0].menuName, "mnu_alert_wemb");
    QStringList captions;
    for (const PopupMenu::Item& item : k.t.popupMenu.shown[0].items)
        captions << item.caption;
    EXPECT_EQ(captions, QStringList({"Reply", "Close message", "", "Clear All"}));
    EXPECT_EQ(k.lists.tabCaption(CaseLists::OperatorMessages), tabCaption.arg(3));

    // Clear All itself leaves the caption; the mouse-down after it counts none.
    ops.mnu_alert_wemb_clear_all_Click();
    EXPECT_EQ(grid().entries(), 0);
    EXPECT_EQ(k.lists.tabCaption(CaseLists::OperatorMessages), tabCaption.arg(3));
    addRow(from("SC01", "1"));
    k.t.popupMenu.choices = {3};
    ops.grid_alerts_wemb_MouseDown(OperatorMessages::kRightButton);
    EXPECT_EQ(grid().entries(), 0);
    EXPECT_EQ(k.lists.tabCaption(CaseLists::OperatorMessages), tabCaption.arg(0));
    // Clearing an empty grid is allowed and changes nothing.
    ops.mnu_alert_wemb_clear_all_Click();
    EXPECT_EQ(grid().entries(), 0);
}

} // namespace
