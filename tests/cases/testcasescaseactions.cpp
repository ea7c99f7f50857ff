/*
 * Checks which messages an operator's actions put in the outbox, to whom they go, and what the
 * operator is told when nothing can be sent. The fixture opens one red case through the real
 * handler, so the actions work from a stored case. The tests then parse the queued lines back into
 * records, which checks the text that would go out and not just the values passed in.
 */
#include "cases/caseactions.h"
#include "caseskit.h"
#include "messages/codes.h"

#include <gtest/gtest.h>

using namespace cases_test;

namespace {

class CaseActionsTest : public ::testing::Test
{
protected:
    CaseActionsTest()
    {
        k.useServer("01");
        k.state.default_msg_type.message_type = "01";
        k.state.default_msg_type.message_type_text = "Normal";
        k.state.sms_gateway = {"GW01", "SMS Gateway"};
        k.receive(alert("CASE-A1", MEDIA_CASE_OPENED, ALERT_RED));
        // Whatever receiving the case queued is dropped, so queued() holds only what the actions
        // add.
        k.state.msgStackOutbox[0].clear();
    }
    QStringList queued() const
    {
        QStringList lines;
        for (const QString& line : k.state.msgStackOutbox[0])
            lines << line;
        return lines;
    }

    // The order matters: actions is built from k and records, so both must be declared before it.
    CasesKit k;
    OutgoingRecords records;
    CaseActions actions{k.state, k.access, k.store, records};
};

TEST_F(CaseActionsTest, CloseQueuesReasonThenClosedToTheCasesConnection)
{
    // Case actions are queued even with the connection down, unlike the location request tested
    // below.
    k.state.wsConn[0].connected = false;
    // Left over from an earlier message; it must not leak into a case action, whose mobile address
    // is expected empty.
    records.msg_context.message_mobile_address = "+4477";
    // A tab separates the fields of a line, so one inside the text would shift all the fields
    // after it; it is expected back as a space.
    ASSERT_TRUE(actions.send_case_action("CASE-A1", MEDIA_CASE_CLOSE_REASON, "Resolved\tby phone"));
    ASSERT_TRUE(actions.send_case_action("CASE-A1", MEDIA_CASE_CLOSED, "Closed"));
    ASSERT_EQ(queued().size(), 2);
    const msg_record reason = parse_message_line(queued()[0]);
    const msg_record closed = parse_message_line(queued()[1]);
    EXPECT_TRUE(reason.parse_ok);
    EXPECT_EQ(reason.media_type, MEDIA_CASE_CLOSE_REASON);
    EXPECT_EQ(closed.media_type, MEDIA_CASE_CLOSED);
    EXPECT_NE(reason.message_id, closed.message_id);
    EXPECT_EQ(reason.message_text, "Resolved by phone");
    EXPECT_EQ(reason.message_to, "ZC01");
    EXPECT_EQ(reason.message_to_name, "Alert Centre");
    EXPECT_EQ(reason.message_source_id, "CASE-A1");
    EXPECT_EQ(reason.message_source_pid, "LW01");
    EXPECT_EQ(reason.message_mobile_address, "");
    EXPECT_EQ(reason.wemb_id, "OP01");
    EXPECT_EQ(reason.brell_id, "ZC01");
    EXPECT_EQ(reason.zrv_team_id, "T001");
    EXPECT_EQ(reason.alert_type, ALERT_RED);
    EXPECT_EQ(reason.message_style, "7");
    EXPECT_EQ(reason.message_status, STATUS_PENDING);
    EXPECT_TRUE(reason.broadcast_response);
    EXPECT_EQ(reason.rt_status, 1);
    EXPECT_EQ(records.conv_source_id, "CASE-A1");
    EXPECT_EQ(records.conv_source_pid, "LW01");
    EXPECT_EQ(records.msg_out, records.msg_context);
    // Nothing changes locally until the server answers.
    EXPECT_EQ(k.value(k.message(), "SELECT case_status FROM alertcase WHERE case_id = 'CASE-A1'"), "0");
    EXPECT_EQ(k.count(k.message(), "SELECT count(*) FROM outbox"), 0);
}

TEST_F(CaseActionsTest, OnlyConnectionsAndServerClientsTakeActionsAndTheOperatorIsTold)
{
    // SC01 is not among the connections the kit stores, so the recipient has to be found among the
    // users.
    k.message().exec("UPDATE alertcase SET brell_id = 'SC01' WHERE case_id = 'CASE-A1'");
    k.addUser("SC01", "Server Client", "", "", PROFILE_SERVER_CLIENT);
    EXPECT_TRUE(actions.send_case_action("CASE-A1", MEDIA_TAKE_OWNERSHIP, "I am dealing with this case"));
    EXPECT_EQ(parse_message_line(queued().last()).message_to, "SC01");

    // The profile type is changed in the database between calls, so each action must look it up
    // afresh and not reuse the one accepted above.
    for (int type : {0, 2, 3}) {
        k.system().exec(QStringLiteral("UPDATE c_users SET profile_type = %1 WHERE public_id = 'SC01'")
                            .arg(type)
                            .toStdString());
        EXPECT_FALSE(actions.send_case_action("CASE-A1", MEDIA_DECLINE_OWNERSHIP, "No"));
    }
    EXPECT_FALSE(actions.send_case_action("NO-SUCH-CASE", MEDIA_TAKE_OWNERSHIP, "Yes"));
    // One line is the accepted action's; the four prompts are the three refused profile types and
    // the unknown case.
    EXPECT_EQ(queued().size(), 1);
    ASSERT_EQ(k.t.prompt.shown.size(), 4u);
    EXPECT_EQ(k.t.prompt.shown.back().text,
              "The action on case NO-SUCH-CASE could not be sent: no connection or user answers for it.");
    EXPECT_TRUE(k.t.logTexts().contains("send_case_action() case NO-SUCH-CASE, media type 7 not sent - no "
                                        "connection or user answers for it"));
}

TEST_F(CaseActionsTest, LocationRequestIsQueuedOnlyWhileConnected)
{
    user_profile worker;
    worker.account_name = "Lone Worker";
    worker.phone_1 = "0700111222";
    k.state.wsConn[0].connected = true;
    EXPECT_TRUE(actions.send_location_request(worker, "LOC#"));
    ASSERT_EQ(queued().size(), 1);
    const msg_record sent = parse_message_line(queued()[0]);
    // The request belongs to no case, so its source is its own message id and the operator, OP01.
    EXPECT_EQ(sent.message_source_id, sent.message_id);
    EXPECT_EQ(sent.message_source_pid, "OP01");
    // The gateway receives the message, while the name and the mobile address are the worker's,
    // for the gateway to pass it on.
    EXPECT_EQ(sent.message_to, "GW01");
    EXPECT_EQ(sent.message_to_name, "Lone Worker");
    EXPECT_EQ(sent.message_mobile_address, "0700111222");
    EXPECT_EQ(sent.media_type, MEDIA_GATEWAY_SMS);
    EXPECT_EQ(sent.message_style, "2");

    k.state.wsConn[0].connected = false;
    EXPECT_FALSE(actions.send_location_request(worker, "LOC#"));
    EXPECT_EQ(queued().size(), 1);
    // Two requests leave two rows although one line was queued: the refused request is recorded
    // too, whereas the case actions above leave no outbox row.
    EXPECT_EQ(
        k.count(k.message(), "SELECT count(*) FROM outbox WHERE media_type = '48' AND message_status = 2"),
        2);
    ASSERT_EQ(k.t.prompt.shown.size(), 1u);
    EXPECT_EQ(k.t.prompt.shown[0].text,
              "The location request for Lone Worker was not sent: the server connection is down.");
}

} // namespace
