// The message handler behind the real host window, fed by the scripted alerting server over
// loopback: cases, lists, registers and alarm requests as a session of alerts leaves them, and a
// case action queued while the link is down leaving after the reconnection.
#include "alertserver/scenario.h"
#include "alertserver/scriptedserver.h"
#include "app/handlersink.h"
#include "cases/caseactions.h"
#include "caseskit.h"
#include "connection/hostwindow.h"
#include "connection/serversocket.h"
#include "connectiontestkit.h"
#include "messages/codes.h"
#include "protocol/fields.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace cases_test;
using connection_testkit::spinUntil;

namespace {

msg_record withText(msg_record m, const QString& text)
{
    m.message_text = text;
    return m;
}

// Joins the real parts end to end: a server on loopback, the socket, the host window, the sink and
// the case handler. Tests move time on by hand, advancing the kit's clock and calling the window's
// timer.
class CasesSession : public ::testing::Test
{
protected:
    // Prepares what a session needs before a host exists: the operator in T001, one responder in
    // TM23, and red alarm settings pointing to a sound file in the sandbox. A test starts the host
    // later, so the stale case is already stored when the login check runs.
    CasesSession()
    {
        k.addTeamMember("T001", "OP01", "Operator One");
        k.addTeamMember("TM23", "RS01", "Responder One");
        redFile = k.t.sandbox.file("red.wav");
        testing_support::writeFile(redFile, "RIFF");
        AppSettings& s = k.state.appSettings;
        s.lw_red_audioNotifyFile = redFile;
        s.lw_red_playaudionotify = true;
        s.lw_red_playunmanaged = true;
        k.state.login_request.user_name = "operator";
        k.state.login_request.password = "pw";
        k.state.server_index = 0;
        recorder.accountNames["OP01"] = "Operator One";
        // An open case from before whose team no longer has the operator: the login closes it.
        msg_record stale = alert("CASE-STALE", MEDIA_SOS, ALERT_RED);
        stale.zrv_team_id = "T999";
        k.store.db_create_alert_case(stale);
    }

    // Turns the steps into a server and then connects a host to it. The server has to be listening
    // before startHost, because its port is read at that point.
    void play(const QStringList& scenario)
    {
        QString error;
        auto steps = parseScenario(scenario.join('\n'), ScenarioOptions{}, &error);
        ASSERT_TRUE(steps) << error.toStdString();
        server = std::make_unique<ScriptedServer>(std::move(*steps));
        connection_testkit::useTestClock(*server);
        ASSERT_TRUE(server->listen());
        server->start();
        startHost(server->port());
    }

    // The message service is replaced by the real sink before the window is built, so alerts reach
    // the case handler and not the recorder. The helper returns once slot 0 is connected, which
    // comes before the login is done.
    void startHost(quint16 port)
    {
        recorder.servers = {connection_testkit::localServer(port)};
        k.state.wsConn.clear();
        HostServices services = recorder.services();
        services.messages = &messages;
        host = std::make_unique<HostWindow>(k.state, socket, services, false);
        host->Form_Load();
        ASSERT_TRUE(spinUntil([this] { return k.state.wsConn[0].connected; }));
    }

    // Prints the log only when a check failed, at most 80 lines. The pattern drops frequent lines:
    // "is_zrv_connection() RESULT = True" is left out, for instance.
    void TearDown() override
    {
        if (HasFailure())
            qDebug().noquote() << k.t.logTexts()
                                      .filter(
                                          QRegularExpression("^(?!is_zrv|make_ws|ws_set_Connection\\(\\)$)"))
                                      .mid(0, 80)
                                      .join(QLatin1Char('\n'));
    }

    // Each turn first lets pending events run while it waits briefly for the condition, then moves
    // the clock on one tick and fires the timer. Real and test time thus advance together. The
    // last call catches a condition that the final tick has made true.
    bool tickUntil(const std::function<bool()>& condition, int maxTicks = 400)
    {
        for (int i = 0; i < maxTicks; ++i) {
            if (spinUntil(condition, 20))
                return true;
            k.t.clock.advanceMs(HostWindow::kTickMs);
            host->tmrSystem_Timer();
        }
        return condition();
    }

    // Members are destroyed in reverse order, so the host goes first and the kit last. The host
    // uses the state, the sink and the socket, and the sink uses the kit's handlers: keep this
    // order.
    CasesKit k;
    QString redFile;
    connection_testkit::RecordingServices recorder;
    HandlerSink messages{k.cases.handler, k.cases.responders};
    TcpServerSocket socket;
    std::unique_ptr<ScriptedServer> server;
    std::unique_ptr<HostWindow> host;
};

TEST_F(CasesSession, AlertsFromTheServerReachCasesListsRegistersAndTheAlarm)
{
    msg_record team = withText(alert("CASE-1", MEDIA_POST_RECORD_TEAM, ALERT_RED), "TM23");
    // The minutes are the number at the start of the text, so 20 is expected in tpa_minutes.
    msg_record tpa = withText(alert("CASE-T", MEDIA_TPA_OPENED, ALERT_RED), "20, Expires in 20 minutes");
    msg_record onDuty = withText(alert("", MEDIA_ON_DUTY, ALERT_WHITE), "On shift");
    // The login exchange comes first: LGR from the host, LGT from the server, then ACK. The team
    // and the takeover are each sent twice, to show that repeats do no harm: TM23 has one member,
    // and one responder row is expected.
    play({"expect_connect", "expect LGR", "send LGT OP01 \"\" \"\" {date} {time}", "expect ACK",
          sendLine(alert("CASE-1", MEDIA_CASE_OPENED, ALERT_RED)),
          sendLine(alert("CASE-1", MEDIA_SOS, ALERT_RED)),
          sendLine(alert("CASE-A", MEDIA_CASE_OPENED, ALERT_AMBER)),
          sendLine(alert("CASE-W", MEDIA_CASE_OPENED, ALERT_WHITE)), sendLine(team), sendLine(team),
          sendLine(tpa), sendLine(onDuty), sendLine(alert("CASE-1", MEDIA_TAKE_OWNERSHIP, ALERT_NONE)),
          sendLine(alert("CASE-1", MEDIA_TAKE_OWNERSHIP, ALERT_NONE)),
          sendLine(alert("CASE-2", MEDIA_CASE_OPENED, ALERT_RED)),
          sendLine(alert("CASE-2", MEDIA_CASE_CLOSED, ALERT_RED)), "sleep 200"});
    ASSERT_TRUE(tickUntil([&] { return server->outcome().finished; }));
    ASSERT_TRUE(server->outcome().passed) << server->outcome().message.toStdString();
    // A finished script only means that the server has sent everything; the host may still be
    // reading.
    ASSERT_TRUE(spinUntil([&] { return k.handler.msg_in().message_source_id == "CASE-2"; }));

    // The login check closed the stale case and asked for a reload.
    EXPECT_EQ(k.value(k.message(), "SELECT case_status FROM alertcase WHERE case_id = 'CASE-STALE'"), "1");
    EXPECT_EQ(k.state.appSettings.reload_case_grids, 1);

    EXPECT_EQ(k.value(k.message(), "SELECT group_concat(case_id || ':' || case_status, ' ') FROM alertcase "
                                   "WHERE case_id <> 'CASE-STALE'"),
              "CASE-1:3 CASE-A:0 CASE-W:0 CASE-T:0 CASE-2:1");
    // CASE-T is red and open in the table but absent here, so a TPA message stores a case without
    // listing it.
    EXPECT_EQ(k.lists.caseGrid(CaseLists::RedOpen).entries(), 0);
    EXPECT_EQ(k.lists.caseGrid(CaseLists::RedManaged).caseId(0), "CASE-1");
    EXPECT_EQ(k.lists.caseGrid(CaseLists::Amber).caseId(0), "CASE-A");
    EXPECT_EQ(k.lists.caseGrid(CaseLists::White).caseId(0), "CASE-W");
    EXPECT_EQ(k.count(k.message(), "SELECT count(*) FROM alertcase_responders WHERE case_id = 'CASE-1'"), 1);
    EXPECT_EQ(k.count(k.message(), "SELECT count(*) FROM tpa WHERE active <> 0 AND tpa_minutes = 20"), 1);
    EXPECT_EQ(k.count(k.message(), "SELECT count(*) FROM onduty WHERE message_onduty = 'On shift'"), 1);
    // Six messages carry the id CASE-1, of which four are kept in the inbox.
    EXPECT_EQ(k.count(k.message(), "SELECT count(*) FROM inbox WHERE message_source_id = 'CASE-1'"), 4);

    const AlarmCall play{redFile, true, true, false};
    const AlarmCall stop{"", false, false, false};
    // Case 1 opened; taken twice (each red message finding the open list empty stops the
    // alarm); case 2 opened and closed.
    EXPECT_EQ(k.alarm.calls, (std::vector<AlarmCall>{play, stop, stop, play, stop, stop}));
}

TEST_F(CasesSession, ACaseActionQueuedWhileDisconnectedLeavesAfterTheReconnection)
{
    k.state.servers = {server_record{}};
    k.state.servers[0].server_id = "01";
    k.state.default_msg_type.message_type = "01";
    k.state.default_msg_type.message_type_text = "Normal";
    connection_testkit::LoopbackPeer peer;
    peer.loginAnswer = "LGT\tOP01\t\t\t2026/03/13\t10:15:09";
    startHost(peer.port());
    ASSERT_TRUE(tickUntil([&] { return k.state.wsConn[0].LOGIN_STATE == LOGIN_OK; }));
    QString opened;
    msg_to_packet(alert("CASE-Q", MEDIA_CASE_OPENED, ALERT_RED), opened);
    peer.sendPacket(opened);
    ASSERT_TRUE(spinUntil([&] { return k.handler.msg_in().message_source_id == "CASE-Q"; }));

    // Listening stops before the connection is closed; otherwise the host could come straight back
    // on the same port and send the action early.
    peer.stopListening();
    peer.closeNewest();
    ASSERT_TRUE(spinUntil([&] { return !k.state.wsConn[0].connected; }));
    // True means accepted, not sent: the link is down and the action waits in the outbox. The
    // eight ticks below give the host every chance to send it.
    ASSERT_TRUE(
        k.cases.actions.send_case_action("CASE-Q", MEDIA_TAKE_OWNERSHIP, "I am dealing with this case"));
    for (int i = 0; i < 8; ++i) {
        k.t.clock.advanceMs(HostWindow::kTickMs);
        host->tmrSystem_Timer();
    }
    EXPECT_EQ(k.state.msgStackOutbox[0].size(), 1) << "nothing leaves while the link is down";

    connection_testkit::LoopbackPeer again;
    again.loginAnswer = peer.loginAnswer;
    // The new peer has its own port, so both the live connection and the server list are pointed
    // at it before the host tries again.
    k.state.wsConn[0].server_port = QString::number(again.port());
    recorder.servers[0].server_port = k.state.wsConn[0].server_port;
    ASSERT_TRUE(tickUntil([&] {
        const QStringList sent = again.allPackets();
        // The login request and its acknowledgement go out first, so the action is the third
        // packet at the earliest.
        return sent.size() >= 3 && sent.last().startsWith("MSG\t");
    }));
    const msg_record sent = parse_message_line(again.allPackets().last());
    EXPECT_EQ(sent.media_type, MEDIA_TAKE_OWNERSHIP);
    EXPECT_EQ(sent.message_source_id, "CASE-Q");
    EXPECT_EQ(sent.message_to, "ZC01");
    EXPECT_TRUE(k.state.msgStackOutbox[0].isEmpty());
}

// The console held up past the silence limit (a long layout, a box) while the server's alerts
// arrive, its tick coming first after it: what came is stored before the silence counts, a packet
// cut short counts as the server speaking, and only real silence ends the link.
TEST_F(CasesSession, AlertsArrivingWhileTheConsoleIsHeldUpAreStoredAndTheLinkKept)
{
    connection_testkit::LoopbackPeer peer;
    peer.loginAnswer = "LGT\tOP01\t\t\t2026/03/13\t10:15:09";
    startHost(peer.port());
    ASSERT_TRUE(tickUntil([&] { return k.state.wsConn[0].LOGIN_STATE == LOGIN_OK; }));
    const auto packet = [](const msg_record& m) {
        QString text;
        msg_to_packet(m, text);
        return wire::toWire(text);
    };
    // Waits until the bytes lie unread in the socket, then jumps two seconds past the silence
    // limit and calls the tick directly. The tick therefore has to read before it judges the
    // silence.
    const auto heldUpWhileArriving = [&](const QByteArray& bytes) {
        peer.send(bytes);
        ASSERT_TRUE(connection_testkit::waitForUnreadBytes(socket));
        k.t.clock.advanceMs((HostWindow::kHelloExpirySeconds + 2) * 1000);
        host->tmrSystem_Timer();
    };
    const auto stored = [&](const char* caseId) {
        return k.count(
            k.message(),
            QStringLiteral("SELECT count(*) FROM inbox WHERE message_source_id = '%1'").arg(caseId));
    };
    const QByteArray sos = packet(alert("CASE-H", MEDIA_SOS, ALERT_RED));
    const QByteArray opened = packet(alert("CASE-J", MEDIA_CASE_OPENED, ALERT_RED));
    // The packet goes out in three parts. With 100 bytes they would be 50, 49 and 1, and the case
    // may be stored only after the last one.
    const qsizetype half = opened.size() / 2;

    heldUpWhileArriving(sos + opened.first(half));
    EXPECT_EQ(stored("CASE-H"), 1);
    EXPECT_EQ(stored("CASE-J"), 0);
    // All but the packet's end.
    heldUpWhileArriving(opened.sliced(half, opened.size() - half - 1));
    EXPECT_EQ(stored("CASE-J"), 0);
    peer.send(opened.last(1));
    EXPECT_TRUE(spinUntil([&] { return stored("CASE-J") == 1; }));
    EXPECT_FALSE(k.t.logTexts().contains("HELLO EXPIRY, SERVER HAS NOT SPOKEN TO US"));
    EXPECT_EQ(socket.state(), ServerSocket::Connected);
    EXPECT_EQ(peer.connectionCount(), 1);

    // The same jump with nothing sent beforehand. This time the limit must be noticed, which
    // proves that the earlier ticks were spared by the arriving bytes.
    k.t.clock.advanceMs((HostWindow::kHelloExpirySeconds + 2) * 1000);
    host->tmrSystem_Timer();
    EXPECT_TRUE(k.t.logTexts().contains("HELLO EXPIRY, SERVER HAS NOT SPOKEN TO US"));
}

} // namespace
