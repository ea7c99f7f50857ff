// The console's modal composer end to end: the real host window and its tick carry what the
// composer queued to an alerting server on loopback.
#include "alertserver/scenario.h"
#include "alertserver/scriptedserver.h"
#include "composerkit.h"
#include "connection/hostwindow.h"
#include "connection/serversocket.h"
#include "connectiontestkit.h"
#include "messenger/composeentries.h"
#include "messenger/ui/newmessagewindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using connection_testkit::spinUntil;
using messenger_test::ComposerKit;

namespace {

// An id is 26 upper-case hexadecimal digits followed by the sender's account, OP01, which makes 30
// characters.
const QRegularExpression kId("^[0-9A-F]{26}OP01$");
const QRegularExpression kDate("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d$");

// Joins the composer and the host window through one shared state: the composer queues into it and
// the host's timer sends from it. A test starts a server, calls startHost(), waits for the login
// with tickUntil() and then uses composeAndSend(). Time moves by hand, so the timer acts when a
// test says so.
class ComposeSession : public ::testing::Test
{
protected:
    // Server id "01" is used here and again in startHost(), and sent messages are expected to
    // carry it. The account name given for OP01 is the one that must appear as the sender's name.
    ComposeSession()
    {
        kit.addUser("U001", "Client One", "07111111111", 1, true);
        kit.addMobileContact("Ann", "07700900123");
        kit.state.lUser.external_sms = true;
        kit.state.login_request.user_name = "operator";
        kit.state.login_request.password = "pw";
        kit.state.servers[0].server_id = "01";
        recorder.accountNames["OP01"] = "Operator One";
    }

    // Points the host at a server on the given local port and waits for the connection, though not
    // for the login. The old connections are cleared first so that Form_Load() starts from the
    // server list set here. The server must already be listening.
    void startHost(quint16 port)
    {
        server_record entry = connection_testkit::localServer(port);
        entry.server_id = "01";
        recorder.servers = {entry};
        kit.state.wsConn.clear();
        host = std::make_unique<HostWindow>(kit.state, socket, recorder.services(), false);
        host->Form_Load();
        ASSERT_TRUE(spinUntil([this] { return kit.state.wsConn[0].connected; }));
    }

    // Alternates between letting real socket events arrive and advancing the host by one tick,
    // because network traffic needs the event loop while the host's timer follows the test clock.
    // Gives up after maxTicks and returns the condition's final value, so callers must assert the
    // result.
    bool tickUntil(const std::function<bool()>& condition, int maxTicks = 400)
    {
        for (int i = 0; i < maxTicks; ++i) {
            if (spinUntil(condition, 20))
                return true;
            // The clock moves before the timer fires, so the handler sees a full tick of elapsed
            // time.
            kit.k.t.clock.advanceMs(HostWindow::kTickMs);
            host->tmrSystem_Timer();
        }
        return condition();
    }

    // The console's modal opener hands over; the operator types and presses Send.
    void composeAndSend(const QString& recipients, const QString& text, bool autoConfirmSms = true)
    {
        kit.state.context_prefilled = true;
        kit.state.no_main_reshow = true;
        // Returns while the composer is still open, which is what allows the code below to work
        // its widgets. Closing is reported through the callback, which counts it.
        entries.compose_modal(recipients, [this] { ++closed; });
        auto* window = qobject_cast<frmNewMessage*>(QApplication::activeModalWidget());
        ASSERT_TRUE(window);
        window->findChild<QCheckBox*>("autosendMSG")->setChecked(autoConfirmSms);
        // The text is typed as key events into the focused editor instead of being set, so the
        // composer reacts as it would to an operator and can enable Send, which is checked before
        // the click.
        auto* message = window->findChild<QPlainTextEdit*>("msgDetail_2");
        message->setFocus();
        QTest::keyClicks(message, text);
        auto* send = window->findChild<QPushButton*>("cmdSend");
        ASSERT_TRUE(send->isEnabled());
        QTest::mouseClick(send, Qt::LeftButton);
        // The counter starts at 0 for each test and is not reset here, so this helper fits one use
        // per test.
        ASSERT_EQ(closed, 1);
    }

    // The order of these members matters. The windows and entries are built from references to the
    // members above them, and the host comes after the recorder and the socket it uses, so it is
    // destroyed before them.
    ComposerKit kit;
    NewMessageWindows windows{kit.state, kit.k.access, kit.records, kit.k.store, kit.host};
    ComposeEntries entries{kit.state, kit.k.access, kit.records, kit.host, windows};
    connection_testkit::RecordingServices recorder;
    TcpServerSocket socket;
    std::unique_ptr<HostWindow> host;
    int closed = 0;
};

TEST_F(ComposeSession, AUserAndANamedNumberLeaveAsTwoMessages)
{
    QString error;
    // The script is the server's side of the session: accept, answer the login request for OP01,
    // then take an acknowledgement and exactly two messages. A packet out of this order makes the
    // outcome fail.
    auto steps =
        parseScenario(QStringList({"expect_connect", "expect LGR", "send LGT OP01 \"\" \"\" {date} {time}",
                                   "expect ACK", "expect MSG", "expect MSG", "sleep 100"})
                          .join('\n'),
                      ScenarioOptions{}, &error);
    ASSERT_TRUE(steps) << error.toStdString();
    ScriptedServer server(std::move(*steps));
    connection_testkit::useTestClock(server);
    ASSERT_TRUE(server.listen());
    server.start();
    startHost(server.port());
    // Composing has to wait for the login, not just the connection.
    ASSERT_TRUE(tickUntil([&] { return kit.state.wsConn[0].LOGIN_STATE == LOGIN_OK; }));

    // A semicolon separates the recipients: a known name, and a bare number with its display name
    // in brackets. The blanks around the text must arrive unchanged.
    composeAndSend("Lone Worker;07700900123(Ann)", " Gate 3 ");
    ASSERT_TRUE(tickUntil([&] { return server.outcome().finished; }));
    ASSERT_TRUE(server.outcome().passed) << server.outcome().message.toStdString();

    std::vector<msg_record> sent;
    // The server has also recorded the login and the acknowledgement, so the messages are picked
    // out by their packet type.
    for (const ScriptedServer::Received& r : server.received())
        if (r.packet.startsWith("MSG\t"))
            sent.push_back(parse_message_line(QString::fromLatin1(r.packet)));
    ASSERT_EQ(sent.size(), 2u);
    const msg_record& user = sent[0];
    const msg_record& number = sent[1];
    // What both messages share. Each has its own id, but both carry the first one's id as
    // conversation id, which keeps them together.
    for (const msg_record& m : sent) {
        EXPECT_TRUE(m.parse_ok) << m.parse_error.toStdString();
        EXPECT_EQ(m.server_id, "01");
        EXPECT_TRUE(kId.match(m.message_id).hasMatch()) << m.message_id.toStdString();
        EXPECT_TRUE(kDate.match(m.message_date).hasMatch()) << m.message_date.toStdString();
        EXPECT_EQ(m.message_text, " Gate 3 ");
        EXPECT_EQ(m.message_from, "OP01");
        EXPECT_EQ(m.message_from_name, "Operator One");
        EXPECT_EQ(m.message_type, "01");
        EXPECT_EQ(m.message_type_text, "Normal");
        EXPECT_EQ(m.message_source_id, user.message_id) << "the first message opens the conversation";
        EXPECT_EQ(m.message_source_pid, "OP01");
        EXPECT_EQ(m.message_status, 2);
        EXPECT_TRUE(m.message_response);
        EXPECT_EQ(m.alert_type, 0);
    }
    // What differs. The user gets style "1" and a blank mobile address; the number goes to GW01
    // with style "2" and has the real number in the mobile address.
    EXPECT_NE(number.message_id, user.message_id);
    EXPECT_EQ(user.message_to, "LW01");
    EXPECT_EQ(user.message_to_name, "Lone Worker");
    EXPECT_EQ(user.message_style, "1");
    EXPECT_EQ(user.message_mobile_address, " ");
    EXPECT_EQ(user.wemb_id, "LW01");
    EXPECT_EQ(number.message_to, "GW01");
    EXPECT_EQ(number.message_to_name, "Ann");
    EXPECT_EQ(number.message_style, "2");
    EXPECT_EQ(number.message_mobile_address, "07700900123");
    EXPECT_EQ(number.wemb_id, "");
    EXPECT_TRUE(kit.state.msgStackOutbox[0].isEmpty());
    EXPECT_EQ(kit.host.rows.size(), 2u);
}

// A message agreed to as an SMS while offline must wait in the outbox, survive the lost connection
// and leave once a new login has succeeded.
TEST_F(ComposeSession, AnSmsAgreedWhileTheServerIsDownLeavesAfterTheReconnection)
{
    connection_testkit::LoopbackPeer peer;
    peer.loginAnswer = "LGT\tOP01\t\t\t2026/03/13\t10:15:09";
    startHost(peer.port());
    ASSERT_TRUE(tickUntil([&] { return kit.state.wsConn[0].LOGIN_STATE == LOGIN_OK; }));
    // Listening stops before the connection is closed; the other way round the host could
    // reconnect at once and the offline part would not be tested.
    peer.stopListening();
    peer.closeNewest();
    ASSERT_TRUE(spinUntil([&] { return !kit.state.wsConn[0].connected; }));

    // The answer must be queued before composing, because Send raises the question while it runs.
    // The automatic SMS consent is switched off below for the same reason.
    kit.k.t.prompt.answers = {Prompt::Answer::Yes};
    composeAndSend("Client One", "Back soon", false);
    ASSERT_EQ(kit.k.t.prompt.shown.size(), 1u);
    EXPECT_EQ(kit.k.t.prompt.shown[0].title, "User Offline");
    EXPECT_EQ(
        kit.k.t.prompt.shown[0].text,
        "You are currently offline. Would you like to SMS the message to 07111111111 when you reconnect");
    for (int i = 0; i < 8; ++i) {
        kit.k.t.clock.advanceMs(HostWindow::kTickMs);
        host->tmrSystem_Timer();
    }
    EXPECT_EQ(kit.state.msgStackOutbox[0].size(), 1) << "nothing leaves while the link is down";

    connection_testkit::LoopbackPeer again;
    again.loginAnswer = peer.loginAnswer;
    // The second peer has another port, so the live connection and the recorded server list are
    // both changed; they have to agree whichever the host reads when it reconnects.
    kit.state.wsConn[0].server_port = QString::number(again.port());
    recorder.servers[0].server_port = kit.state.wsConn[0].server_port;
    ASSERT_TRUE(tickUntil([&] {
        // The message must be the last packet, after the new login exchange, and that is also the
        // one parsed below.
        const QStringList packets = again.allPackets();
        return !packets.isEmpty() && packets.last().startsWith("MSG\t");
    }));
    const msg_record m = parse_message_line(again.allPackets().last());
    EXPECT_EQ(m.message_to, "U001");
    EXPECT_EQ(m.message_to_name, "Client One");
    EXPECT_EQ(m.message_style, "2");
    EXPECT_EQ(m.message_text, "Back soon");
    EXPECT_EQ(m.message_mobile_address, "07111111111");
    EXPECT_TRUE(kId.match(m.message_id).hasMatch());
    EXPECT_TRUE(kit.state.msgStackOutbox[0].isEmpty());
}

} // namespace
