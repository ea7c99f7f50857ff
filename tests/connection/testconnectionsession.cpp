// The host window against a loopback peer that plays the alerting server, with a fake clock:
// login, heartbeat, sending, reconnection, take-over, holds, silence and framing.
#include "alertserver/scenario.h"
#include "alertserver/scriptedserver.h"
#include "common/appstate.h"
#include "common/clock.h"
#include "connection/hostwindow.h"
#include "connectiontestkit.h"
#include "messages/msgrecord.h"
#include "messages/sendqueue.h"
#include "protocol/fields.h"
#include "protocol/packets.h"
#include "settings/crypto.h"
#include "support/testsupport.h"

#include <QThread>

#include <gtest/gtest.h>

using namespace connection_testkit;
using testing_support::kLoadSlackMs;
using testing_support::TestState;

namespace {

// The trailing space is deliberate. The login test expects it unchanged in the LGR packet, so a
// change that trims the password on its way to the server fails there.
const QString kPassword = QStringLiteral("s3cret pass ");
const QString kSqlUser = QStringLiteral("dbuser");
const QString kSqlPassword = QStringLiteral("dbpass77");
const QString kSshPassword = QStringLiteral("tunnelpw9");

class SessionTest : public ::testing::Test
{
protected:
    // Order matters here. The peer's port must be known before the server record is filled in, and
    // the recorder, state and login answer are all set before the window is built. The final false
    // keeps the window off its own timers, so nothing periodic runs until a test calls tick() or
    // checkDeadlines().
    SessionTest()
    {
        server_record server;
        server.server_name = QStringLiteral("Main");
        server.server_ip = QStringLiteral("127.0.0.1");
        server.server_port = QString::number(peer.port());
        recorder.servers = {server};
        recorder.accountNames[QStringLiteral("A1B2")] = QStringLiteral("Alice");
        ts.state.server_index = 0;
        ts.state.login_request.user_name = QStringLiteral("alice");
        ts.state.login_request.password = kPassword;
        // This is only the default. Tests that need a silent or refusing server replace or clear
        // it before Form_Load(), which starts the connection.
        peer.loginAnswer = loginAnswer();
        host = std::make_unique<HostWindow>(ts.state, socket, recorder.services(), false);
    }

    // Encrypts with the crypto settings held in ts.state, the same state the window decodes with,
    // so the plain values can be compared after login. The hex form keeps tabs and null characters
    // out of a packet that uses them as separators.
    QString scrambled(QString text) const
    {
        cls_crypto crypto(ts.state.appSettings.crypto, 7);
        return crypto.hex_encode(crypto.encrypt(text));
    }

    // Carries the three secrets scrambled and everything else in plain text. It reads ts.state, so
    // ts has to be constructed before this is called.
    QString loginAnswer() const
    {
        packets::LoginAnswer answer;
        answer.public_id = QStringLiteral("A1B2");
        answer.server_date = QStringLiteral("2026/03/13");
        answer.server_time = QStringLiteral("10:15:09");
        answer.sql_driver = QStringLiteral("SQL Server");
        answer.sql_server = QStringLiteral("db.example");
        answer.sql_uid = scrambled(kSqlUser);
        answer.sql_pwd = scrambled(kSqlPassword);
        answer.ssh_host = QStringLiteral("ssh.example");
        answer.ssh_rport = QStringLiteral("1433");
        answer.ssh_password = scrambled(kSshPassword);
        return packets::LGT(answer);
    }

    void TearDown() override
    {
        // Prints the last 40 log lines, and only for a failed test. With fewer than 40 lines the
        // start position is negative, and mid() then returns the whole list.
        if (HasFailure())
            qDebug().noquote() << "event log:\n"
                               << ts.logTexts().mid(ts.logTexts().size() - 40).join(QLatin1Char('\n'));
    }

    // Slot 0 matches server_index 0 and the single server the constructor sets up.
    connection_record& entry() { return ts.state.wsConn[0]; }

    // Stands in for one firing of the system timer. The clock moves first, so the timer step
    // already sees the time at which it would have fired.
    void tick()
    {
        ts.clock.advanceMs(HostWindow::kTickMs);
        host->tmrSystem_Timer();
    }

    // Ticks (250 ms of fake time each) with a little real time for the sockets in between.
    bool tickUntil(const std::function<bool()>& condition, int maxTicks = 60)
    {
        // The condition is tested before each tick, so one that already holds costs no fake time.
        // The default of 60 ticks allows 60 x 250 ms = 15 s of fake time.
        for (int i = 0; i < maxTicks; ++i) {
            if (spinUntil(condition, 30))
                return true;
            tick();
        }
        // The last tick may have just sent something, so the sockets get 200 ms of real time more
        // while the fake clock stands still.
        return spinUntil(condition, 200);
    }

    // Takes the window from loading to a settled session. An ASSERT that fails in here leaves this
    // helper only; the calling test goes on to its own checks.
    void logIn()
    {
        host->Form_Load();
        ASSERT_TRUE(spinUntil([this] { return entry().connected; }));
        ASSERT_TRUE(tickUntil([this] { return entry().LOGIN_STATE == LOGIN_OK && !host->loginWaiting(); }));
        // Waiting for the ACK fixes the starting point for later counts: connection 0 now holds
        // exactly the LGR and one ACK, so a test expecting one further ACK waits for a count of 2.
        ASSERT_TRUE(spinUntil([this] { return peer.packets(0).contains(QStringLiteral("ACK")); }));
    }

    // Looks for each secret in three forms: plain, hex of the plain text, and the scrambled hex
    // that travelled in the packet. A log line that dumps a raw or a decoded field is caught
    // either way.
    void expectNoCredentialInLog() const
    {
        const QString log = ts.logTexts().join(QLatin1Char('\n'));
        cls_crypto crypto(ts.state.appSettings.crypto);
        // The password is trimmed so that a log line which dropped its trailing space would still
        // be found.
        for (const QString& secret : {kPassword.trimmed(), kSqlUser, kSqlPassword, kSshPassword}) {
            EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
            EXPECT_FALSE(log.contains(crypto.hex_encode(secret))) << secret.toStdString();
        }
        for (const QString& hex : {scrambled(kSqlUser), scrambled(kSqlPassword), scrambled(kSshPassword)})
            EXPECT_FALSE(log.contains(hex)) << hex.toStdString();
    }

    // Members are destroyed in reverse order, so host goes first, while the socket, the recorder's
    // services and the state it was given still exist. Keep host last.
    TestState ts;
    LoopbackPeer peer;
    RecordingServices recorder;
    TcpServerSocket socket;
    std::unique_ptr<HostWindow> host;
};

TEST_F(SessionTest, LogsInWithLgtAndAcknowledges)
{
    logIn();
    ASSERT_EQ(peer.connectionCount(), 1);
    // The whole line is compared, so the order and number of the fields are fixed as well as the
    // values.
    EXPECT_EQ(peer.packets(0).value(0), QStringLiteral("LGR\talice\ts3cret pass \t1\t2.7.1017\t0\t0"));
    EXPECT_EQ(peer.packets(0).value(1), QStringLiteral("ACK"));
    EXPECT_TRUE(entry().connected);
    EXPECT_EQ(ts.state.lUser.public_id, QStringLiteral("A1B2"));
    // The list is compared in order, so these steps must run exactly once each and in this
    // sequence.
    EXPECT_EQ(recorder.messengerSteps, QStringList({"create_toolbar_states", "apply_address_book_view",
                                                    "apply_menu_settings", "setup_toolbar"}));
    // The capital A shows where the name comes from: the account lookup for A1B2 in the recorder,
    // not the login name alice.
    EXPECT_EQ(ts.state.lUser.account_name, QStringLiteral("Alice"));
    EXPECT_EQ(ts.state.appSettings.myprofileofflinemodemyname, QStringLiteral("Alice"));
    // These compare with the plain texts, which proves that the scrambled fields were decoded
    // before being stored.
    EXPECT_EQ(ts.state.appSettings.sql_server.uid, kSqlUser);
    EXPECT_EQ(ts.state.appSettings.sql_server.pwd, kSqlPassword);
    EXPECT_EQ(ts.state.appSettings.sql_server.enabled, -1);
    EXPECT_EQ(ts.state.appSettings.SSH_SQL.ssh_password, kSshPassword);
    const QStringList log = ts.logTexts();
    EXPECT_TRUE(log.contains(QStringLiteral("ws_loginRequest() SENDING LOGIN REQUEST For alice")));
    // For an incoming packet this line shows the code alone. The fields of an LGT include
    // credentials and must stay out of it.
    EXPECT_TRUE(log.contains(QStringLiteral("127.0.0.1 IN (NOM)  =>LGT<=")));
    expectNoCredentialInLog();
}

TEST_F(SessionTest, AnswersHeartbeats)
{
    logIn();
    peer.sendPacket(packets::HLO());
    // One ACK was sent at login, so the second is the answer to this heartbeat.
    ASSERT_TRUE(spinUntil([this] { return peer.packets(0).count(QStringLiteral("ACK")) == 2; }));
    EXPECT_TRUE(ts.logTexts().contains(QStringLiteral("SENDING HEARTBEAT ACK")));
}

TEST_F(SessionTest, SendsOneQueuedLinePerTickRebuiltWithStatusPending)
{
    logIn();
    msg_record first;
    new_message_record(first, ts.clock);
    first.packet_code = QStringLiteral("MSG");
    first.message_id = QStringLiteral("ID-FIRST");
    first.message_text = QStringLiteral("Hello");
    // The record carries status 2 and goes out with it, while the status written to the store
    // further down is 1. The two values differ, so mixing them up would show.
    first.message_status = 2;
    QString firstLine;
    msg_to_packet(first, firstLine);
    // Only four fields, far fewer than a full record, to show that a short queued line is filled
    // out before it is sent.
    const QString shortLine = QStringLiteral("MSG\tS1\tID-SECOND\tShort");
    store_pending_message(ts.state, 0, firstLine);
    store_pending_message(ts.state, 0, shortLine);
    const qsizetype before = peer.packets(0).size();

    tick();
    ASSERT_TRUE(spinUntil([&] { return peer.packets(0).size() == before + 1; }));
    // A second line sent in the same tick would need a moment to arrive; without this wait the
    // next check could pass too early.
    spin(30);
    EXPECT_EQ(peer.packets(0).size(), before + 1) << "two lines in one tick";
    EXPECT_EQ(peer.packets(0).last(), firstLine);
    // Still set because the second line is waiting. It drops to false once the tick that sends the
    // last line is done.
    EXPECT_TRUE(ts.state.msgSendPending);

    tick();
    ASSERT_TRUE(spinUntil([&] { return peer.packets(0).size() == before + 2; }));
    msg_record expected = parse_message_line(shortLine);
    QString rebuilt;
    msg_to_packet(expected, rebuilt);
    EXPECT_EQ(peer.packets(0).last(), rebuilt);
    // A record of kPartCount fields has one tab fewer than that, so the short line went out with
    // its empty fields in place.
    EXPECT_EQ(rebuilt.count(QLatin1Char('\t')), msg_record::kPartCount - 1);
    EXPECT_FALSE(ts.state.msgSendPending);
    ASSERT_EQ(recorder.statusWrites.size(), 2u);
    EXPECT_EQ(recorder.statusWrites[0], std::make_pair(QStringLiteral("ID-FIRST"), qint16(1)));
    EXPECT_EQ(recorder.statusWrites[1], std::make_pair(QStringLiteral("ID-SECOND"), qint16(1)));
    EXPECT_TRUE(ts.logTexts().contains(QStringLiteral("OUT =>") + firstLine + QStringLiteral("<=")));
    EXPECT_EQ(host->statusPanel2(), QStringLiteral("Sending Message"));
    // The panel text lasts until a tick finds nothing to send, so it takes one more tick to clear.
    tick();
    EXPECT_EQ(host->statusPanel2(), QString());
}

TEST_F(SessionTest, SilentServerGetsNewConnectionAndLoginEveryFiveToSevenSeconds)
{
    // With no answer set the peer accepts the connection and reads the login but stays silent.
    peer.loginAnswer.clear();
    host->Form_Load();
    std::vector<qint64> loginTimes;
    // The limit of 120 ticks is 30 s of fake time. Three logins are two gaps of at most 7 s, or 14
    // s, so there is room for the first connection too.
    for (int i = 0; i < 120 && loginTimes.size() < 3; ++i) {
        spin(15);
        // Records one time per connection, when its first packet has arrived. With one time
        // stored, for example, it waits for connectionCount() to reach 2 and for packets(1) to be
        // filled.
        if (peer.connectionCount() > int(loginTimes.size()) &&
            !peer.packets(peer.connectionCount() - 1).isEmpty())
            loginTimes.push_back(ts.clock.monotonicMs());
        tick();
    }
    ASSERT_EQ(loginTimes.size(), 3u);
    for (std::size_t i = 1; i < loginTimes.size(); ++i) {
        // The clock moves only in tick(), so gaps are multiples of 250 ms: the accepted range is
        // 20 to 28 ticks.
        const qint64 gap = loginTimes[i] - loginTimes[i - 1];
        EXPECT_GE(gap, 5000);
        EXPECT_LE(gap, 7000);
    }
    EXPECT_TRUE(ts.logTexts().contains(
        QStringLiteral("ws_loginRequest() socket closed, wsConn(wsObj.index).LOGIN_STATE = -3")));
}

TEST_F(SessionTest, PeerCloseLeadsToReconnectAndLogin)
{
    logIn();
    // Filled by hand so that the check after the close can tell a cleared list from one that was
    // never filled.
    entry().online_list = QStringLiteral("\tC3D4\t");
    peer.closeNewest();
    // No tick runs in this wait, so the close event itself must set the failed state. Reconnecting
    // is left to the ticks further down.
    ASSERT_TRUE(spinUntil([this] { return entry().LOGIN_STATE == LOGIN_FAILED; }));
    EXPECT_FALSE(entry().connected);
    EXPECT_TRUE(entry().online_list.isEmpty());
    EXPECT_TRUE(ts.logTexts().contains(QStringLiteral("ws_core_Close() index = 0")));
    ASSERT_TRUE(tickUntil([this] { return peer.connectionCount() == 2 && entry().LOGIN_STATE == LOGIN_OK; }));
    EXPECT_TRUE(peer.packets(1).value(0).startsWith(QLatin1String("LGR\talice\t")));
}

TEST_F(SessionTest, OwnCloseIsNoCloseEvent)
{
    logIn();
    // Called on a live session, this drops the link from the client's side and marks the entry as
    // manually offline.
    host->make_connections();
    spin(50);
    EXPECT_FALSE(ts.logTexts().contains(QStringLiteral("ws_core_Close() index = 0")));
    EXPECT_EQ(entry().LOGIN_STATE, LOGIN_IDLE);
    EXPECT_TRUE(entry().manual_offline);
    // Eight ticks are 2 s of fake time, in which a manually offline entry must not connect again.
    for (int i = 0; i < 8; ++i)
        tick();
    spin(30);
    EXPECT_EQ(peer.connectionCount(), 1);
}

TEST_F(SessionTest, TakeOverThenReconnectLogsInAgain)
{
    logIn();
    peer.sendPacket(packets::LGB(QStringLiteral("10.1.2.3")));
    ASSERT_TRUE(spinUntil([this] { return !recorder.bounces.isEmpty(); }));
    EXPECT_EQ(recorder.bounces.value(0), QStringLiteral("Session Terminated, New Connection on  10.1.2.3"));
    EXPECT_EQ(entry().LOGIN_STATE, LOGIN_BOUNCED);
    for (int i = 0; i < 8; ++i)
        tick();
    spin(30);
    EXPECT_EQ(peer.connectionCount(), 1) << "a taken-over session stays down until Re-Connect";

    // Only puts the entry back to idle. The new connection and login come from the ticks that
    // follow.
    host->sessionBounceReconnect();
    EXPECT_EQ(entry().LOGIN_STATE, LOGIN_IDLE);
    ASSERT_TRUE(tickUntil([this] { return peer.connectionCount() == 2 && entry().LOGIN_STATE == LOGIN_OK; }));
    EXPECT_TRUE(ts.logTexts().contains(QStringLiteral("Reconnecting to Session")));
}

TEST_F(SessionTest, RelogonReconnectsOnNextTickButNotUnderHold)
{
    logIn();
    // The hold is sent first, so it is in force when the relogon request behind it is read.
    peer.sendPacket(packets::HLT());
    peer.sendPacket(packets::RLT());
    // Waits until the request has been handled. Ticks run before that would prove nothing about
    // the hold.
    ASSERT_TRUE(
        spinUntil([this] { return ts.logTexts().contains(QStringLiteral("127.0.0.1 IN (NOM)  =>RLT<=")); }));
    for (int i = 0; i < 4; ++i)
        tick();
    spin(30);
    EXPECT_EQ(peer.connectionCount(), 1);
    EXPECT_EQ(socket.state(), ServerSocket::Connected);

    // Packets are handled in order, so the hold is lifted before the second relogon request is
    // read.
    peer.sendPacket(packets::RES());
    peer.sendPacket(packets::RLT());
    // The request closes the socket by itself, before any tick; the single tick after it starts
    // the new connection.
    ASSERT_TRUE(spinUntil([this] { return socket.state() == ServerSocket::Closed; }));
    tick();
    ASSERT_TRUE(spinUntil([this] { return peer.connectionCount() == 2 && !peer.packets(1).isEmpty(); }));
    EXPECT_TRUE(peer.packets(1).value(0).startsWith(QLatin1String("LGR\t")));
}

TEST_F(SessionTest, NinetySecondsOfSilenceIsToleratedNinetyOneAreNot)
{
    logIn();
    // One tick's length is left out because tick() adds it: 89,750 + 250 gives 90 s of silence
    // exactly.
    ts.clock.advanceMs(90'000 - HostWindow::kTickMs);
    tick();
    spin(30);
    EXPECT_FALSE(ts.logTexts().contains(QStringLiteral("HELLO EXPIRY, SERVER HAS NOT SPOKEN TO US")));
    EXPECT_TRUE(recorder.warnings.isEmpty());

    // Again 750 + 250, which brings the silence to 91 s, the first whole second past the limit.
    ts.clock.advanceMs(1000 - HostWindow::kTickMs);
    tick();
    EXPECT_TRUE(ts.logTexts().contains(QStringLiteral("HELLO EXPIRY, SERVER HAS NOT SPOKEN TO US")));
    ASSERT_EQ(recorder.warnings.size(), 1);
    EXPECT_EQ(recorder.warnings[0],
              QStringLiteral("Connection Error to Server 'Main'\r\nNetwork Reference is 127.0.0.1:") +
                  QString::number(peer.port()) + QStringLiteral("\r\nServer cannot be contacted"));
    ASSERT_TRUE(tickUntil([this] { return peer.connectionCount() == 2 && entry().LOGIN_STATE == LOGIN_OK; }));
    EXPECT_EQ(recorder.openWarnings, 0) << "the warning closes once the socket connects";
}

TEST_F(SessionTest, SilenceUnderHoldStillReconnects)
{
    logIn();
    peer.sendPacket(packets::HLT());
    // The hold must be in force before the clock jumps, or the test would only repeat the case
    // without one. Unlike a relogon request, the silence limit applies under a hold too.
    ASSERT_TRUE(spinUntil([this] { return host->flags().server_hold; }));
    ts.clock.advanceMs(91'000);
    tick();
    ASSERT_TRUE(tickUntil([this] { return peer.connectionCount() == 2 && entry().LOGIN_STATE == LOGIN_OK; }));
}

// A box that a message holds open past the silence limit runs the tick inside the data event,
// where the socket raises no second event: the heartbeat waiting behind the message counts, and
// is answered once the message is done.
TEST_F(SessionTest, AHeartbeatWaitingBehindAMessageHeldPastTheSilenceLimitKeepsTheLink)
{
    logIn();
    // Runs while the window is still storing the message, inside the socket's data event, just as
    // a box held open there would.
    recorder.onStore = [this] {
        recorder.onStore = nullptr;
        peer.sendPacket(packets::HLO());
        // The heartbeat must already lie unread in the socket before the clock jumps; otherwise
        // the tick would rightly see a silent server.
        ASSERT_TRUE(waitForUnreadBytes(socket));
        ts.clock.advanceMs((HostWindow::kHelloExpirySeconds + 1) * 1000);
        tick();
    };
    peer.sendPacket(QStringLiteral("MSG\tS1\tID9\tHeld"));
    // The second ACK can only come after the held message is finished, since the heartbeat is read
    // behind it.
    ASSERT_TRUE(spinUntil([this] { return peer.packets(0).count(QStringLiteral("ACK")) == 2; }));
    EXPECT_FALSE(ts.logTexts().contains(QStringLiteral("HELLO EXPIRY, SERVER HAS NOT SPOKEN TO US")));
    EXPECT_EQ(socket.state(), ServerSocket::Connected);
    EXPECT_EQ(peer.connectionCount(), 1);
}

// The server takes the connection while the console is held up past the connect wait's end, and
// its timer comes before the socket's event: the connection is taken, not dropped as timed out.
TEST_F(SessionTest, AConnectionMadePastTheConnectDeadlineIsKept)
{
    host->Form_Load();
    ASSERT_EQ(socket.state(), ServerSocket::Connecting);
    // The system completes the handshake on its own; nothing of ours runs meanwhile.
    QThread::msleep(200);
    ts.clock.advanceMs(60'000);
    // Called directly, with no event loop run since the sleep, so the socket has not yet reported
    // the connection when the deadline is examined. The checks below follow at once and see what
    // this call alone did.
    host->checkDeadlines();
    EXPECT_TRUE(entry().connected);
    EXPECT_EQ(socket.state(), ServerSocket::Connected);
    EXPECT_TRUE(ts.logTexts().filter(QStringLiteral("SOCKET TIMEOUT")).isEmpty());
    ASSERT_TRUE(tickUntil([this] { return entry().LOGIN_STATE == LOGIN_OK; }));
    EXPECT_EQ(peer.connectionCount(), 1);
}

// The login answer and an alert behind it wait unread while the console is held up past the
// login wait's end, and its timer comes first: they are handled, not dropped with the link.
TEST_F(SessionTest, AnAnswerWaitingUnreadPastTheLoginDeadlineLogsIn)
{
    peer.loginAnswer.clear();
    host->Form_Load();
    ASSERT_TRUE(spinUntil([this] { return entry().connected; }));
    // The login must have reached the peer first, so that the login wait is running when its
    // deadline is passed.
    ASSERT_TRUE(tickUntil([this] { return peer.packets(0).size() == 1; }));
    ASSERT_TRUE(host->loginWaiting());
    // Both packets go in one write, so the alert sits directly behind the login answer in the same
    // unread data.
    peer.send(wire::toWire(loginAnswer()) + wire::toWire(QStringLiteral("MSG\tS1\tID9\tBehind")));
    ASSERT_TRUE(waitForUnreadBytes(socket));
    ts.clock.advanceMs(60'000);
    host->checkDeadlines();
    // No events run between checkDeadlines() and these checks, so both packets were read and
    // handled within that call.
    EXPECT_EQ(entry().LOGIN_STATE, LOGIN_OK);
    EXPECT_EQ(recorder.messages, QStringList{QStringLiteral("MSG\tS1\tID9\tBehind")});
    EXPECT_EQ(socket.state(), ServerSocket::Connected);
}

TEST_F(SessionTest, HandlesSplitAndCoalescedPacketsInOrder)
{
    peer.loginAnswer.clear();
    host->Form_Load();
    ASSERT_TRUE(spinUntil([this] { return entry().connected; }));
    ASSERT_TRUE(tickUntil([this] { return peer.packets(0).size() == 1; }));

    // The login answer in pieces, one read each: the credentials never reach the log.
    const QByteArray answer = wire::toWire(loginAnswer());
    const int pieces = 7;
    // Rounding up keeps the count at seven or fewer. An answer of 140 bytes gives a step of 21:
    // six pieces of 21 and a last one of 14.
    const qsizetype step = answer.size() / pieces + 1;
    for (qsizetype at = 0; at < answer.size(); at += step) {
        // Each unfinished piece must add one such log line before the next is sent. That wait
        // forces separate reads, as pieces sent back to back could arrive joined.
        const int incompleteBefore =
            int(ts.logTexts().filter(QStringLiteral("awaiting NULL terminator")).size());
        peer.send(answer.mid(at, step));
        // The last piece completes the packet and logs no such line, so it is not waited for here.
        if (at + step < answer.size()) {
            ASSERT_TRUE(spinUntil([&] {
                return ts.logTexts().filter(QStringLiteral("awaiting NULL terminator")).size() >
                       incompleteBefore;
            }));
        }
    }
    ASSERT_TRUE(spinUntil([this] { return entry().LOGIN_STATE == LOGIN_OK; }));

    // Many packets in one read, handled in order.
    static const char burst[] = "HLO\0ALU\tA1B2\tC3D4\0UOF\tA1B2\0HLO\0MSG\tS1\tID9\tHi";
    // sizeof counts the null that ends the string literal, and that null terminates the MSG
    // packet. Using strlen would stop at the first packet.
    peer.send(QByteArray(burst, sizeof burst));
    // One ACK from the login and one for each of the two heartbeats in the burst.
    ASSERT_TRUE(spinUntil([this] { return peer.packets(0).count(QStringLiteral("ACK")) == 3; }));
    // The ALU names A1B2 and C3D4 and the UOF then names A1B2, which leaves C3D4 alone between its
    // tabs.
    EXPECT_EQ(entry().online_list, QStringLiteral("\tC3D4\t"));
    EXPECT_EQ(recorder.messages, QStringList{QStringLiteral("MSG\tS1\tID9\tHi")});
    const QStringList log = ts.logTexts();
    // Five packets in one read mean four further passes over the buffer after the first.
    EXPECT_EQ(log.filter(QStringLiteral("reprocess buffer =>")).size(), 4);
    const QStringList codes = log.filter(QStringLiteral(" IN (NOM)  =>"));
    EXPECT_EQ(
        codes.mid(codes.size() - 5).join(QLatin1Char(',')),
        QStringLiteral("127.0.0.1 IN (NOM)  =>HLO<=,127.0.0.1 IN (NOM)  =>ALU<=,127.0.0.1 IN (NOM)  =>UOF<=,"
                       "127.0.0.1 IN (NOM)  =>HLO<=,127.0.0.1 IN (NOM)  =>MSG<="));
    EXPECT_TRUE(log.contains(QStringLiteral("modfunctions:inbox_sort() called, redundant function")));
    expectNoCredentialInLog();
}

// What Qt would print on the operator's terminal while it lives.
class QtMessages
{
public:
    // Installing returns the handler that was active before, which is kept for the destructor. The
    // lines are static and outlive an object, so each new one starts by clearing them.
    QtMessages() : m_before(qInstallMessageHandler(note)) { s_lines.clear(); }
    ~QtMessages() { qInstallMessageHandler(m_before); }
    // A copy would put the old handler back when it is destroyed, while the first object still
    // expects to be listening.
    QtMessages(const QtMessages&) = delete;
    QtMessages& operator=(const QtMessages&) = delete;
    static QStringList lines() { return s_lines; }

private:
    // Qt takes a plain function pointer, so this has to be static and can reach only static data.
    // Messages are collected, not passed on to the earlier handler.
    static void note(QtMsgType, const QMessageLogContext&, const QString& message) { s_lines << message; }
    static inline QStringList s_lines;
    QtMessageHandler m_before;
};

// A refused login and a taken-over session close the socket inside the data event that brought
// the packet: the event reads nothing more from the closed socket, and Qt has nothing to print.
class ClosingPacket : public SessionTest, public ::testing::WithParamInterface<QString>
{
};

TEST_P(ClosingPacket, EndsTheReadingOfTheClosedSocket)
{
    const QtMessages messages;
    // A take-over needs a session that is already up, while the other two packets are answers to
    // the login itself.
    if (GetParam().startsWith(QLatin1String("LGB"))) {
        logIn();
        peer.sendPacket(GetParam());
    } else {
        peer.loginAnswer = GetParam();
        host->Form_Load();
    }
    ASSERT_TRUE(tickUntil([this] { return !recorder.denials.isEmpty() || !recorder.bounces.isEmpty(); }));
    EXPECT_EQ(socket.state(), ServerSocket::Closed);
    // Qt starts such warnings with the class name, so a read from a closed device would show up
    // under QIODevice.
    EXPECT_EQ(messages.lines().filter(QStringLiteral("QIODevice")), QStringList());
}

INSTANTIATE_TEST_SUITE_P(SessionTest, ClosingPacket,
                         ::testing::Values(packets::LGF(), packets::LNP(QStringLiteral("Account suspended")),
                                           packets::LGB(QStringLiteral("10.1.2.3"))));

} // namespace

namespace {

// The host window on its own timers, loaded with the one server and alice's login.
std::unique_ptr<HostWindow> loadOnOwnTimers(TestState& ts, RecordingServices& recorder, ServerSocket& socket,
                                            const server_record& server, const QString& password)
{
    recorder.servers = {server};
    ts.state.server_index = 0;
    ts.state.login_request.user_name = QStringLiteral("alice");
    ts.state.login_request.password = password;
    // Leaves out the last argument, so the window runs its own timers. The caller owns the result
    // and must keep the state, recorder and socket alive longer than it.
    auto host = std::make_unique<HostWindow>(ts.state, socket, recorder.services());
    host->Form_Load();
    return host;
}

// The same client on its own timers and the system clock, against the scripted alerting
// server: what a real session looks like on the wire.
TEST(ScriptedServerSession, LogsInSendsAnswersReconnectsAndIsRefused)
{
    TestState ts;
    SystemClock clock;
    ts.state.clock = &clock;
    QString error;
    // The heartbeat is sent as HL, a pause of 300 ms, then O and its null, and must still get its
    // ACK. The raw literal hands the backslash and zero to the parser as two characters. After the
    // close the client has 10 s to come back, and the second login is refused.
    const auto steps = parseScenario(QStringLiteral(R"(
expect_connect
expect LGR 1=alice 2=secret 3=1 4=2.7.1017 5=0 6=0 fields=7
send LGT A1B2 "" "" {date} {time} "SQL Server" db1 {scramble:dbuser} {scramble:dbpw}
expect ACK
expect MSG 2=ID-Q 13=2
raw "HL"
sleep 300
raw "O\0"
expect ACK
close
sleep 1000
expect_connect timeout=10000
expect LGR 1=alice
send LGF
expect_close
)"),
                                     ScenarioOptions{QString(), ts.state.appSettings.crypto}, &error);
    ASSERT_TRUE(steps) << error.toStdString();
    ScriptedServer server(*steps);
    useTestClock(server);
    // The port used in the server record below is read after this call, once the server is
    // listening.
    ASSERT_TRUE(server.listen());
    server.start();

    RecordingServices recorder;
    server_record entry;
    entry.server_name = QStringLiteral("Scripted");
    entry.server_ip = QStringLiteral("127.0.0.1");
    entry.server_port = QString::number(server.port());
    TcpServerSocket socket;
    const auto host = loadOnOwnTimers(ts, recorder, socket, entry, QStringLiteral("secret"));
    ASSERT_TRUE(
        spinUntil([&] { return ts.state.wsConn[0].LOGIN_STATE == LOGIN_OK; }, int(consoleLoginLimitMs())));
    // Queued only after login, as the script expects the ACK before the MSG. Counting MSG as field
    // 0, Hello is field 3, and the ten tabs after it put the 2 in field 13, which the script
    // checks.
    store_pending_message(ts.state, 0, QStringLiteral("MSG\tS1\tID-Q\tHello\t\t\t\t\t\t\t\t\t\t2"));
    ASSERT_TRUE(spinUntilEnded(server));
    EXPECT_TRUE(server.outcome().passed) << server.outcome().message.toStdString();
    EXPECT_EQ(recorder.denials, QStringList{QStringLiteral("Invalid Login Credentials")});
    EXPECT_EQ(ts.state.appSettings.sql_server.pwd, QStringLiteral("dbpw"));
    const QString log = ts.logTexts().join(QLatin1Char('\n'));
    EXPECT_FALSE(log.contains(QStringLiteral("secret")));
    EXPECT_FALSE(log.contains(QStringLiteral("dbpw")));
}

// A box left up as long as the operator leaves it: whileUp runs the event loop meanwhile and tells
// whether the link went on.
class BoxLeftUp final : public Prompt
{
public:
    // Blocks its caller until whileUp returns, as a real modal box would, so the tick step that
    // raised it stays unfinished all that time.
    Answer askWithDefault(Icon, const QString& title, const QString&, Buttons, Answer) override
    {
        titles << title;
        linkWentOn = whileUp();
        return Answer::Ok;
    }
    std::function<bool()> whileUp;
    QStringList titles;
    bool linkWentOn = false;
};

// On its own timers: a box that a tick step shows while the link is up (here the event log, which
// can no longer be written when the tick logs the line it sent) holds neither the next queued line
// nor the heartbeat watch, whose 91 s of silence still end the connection.
TEST(TickBox, TheLinkGoesOnWhileItIsUp)
{
    TestState ts;
    LoopbackPeer peer;
    peer.loginAnswer = QStringLiteral("LGT\tA1B2");
    RecordingServices recorder;
    TcpServerSocket socket;
    const auto host = loadOnOwnTimers(ts, recorder, socket, localServer(peer.port()), QStringLiteral("pw"));
    ASSERT_TRUE(spinUntil([&] { return ts.state.wsConn[0].LOGIN_STATE == LOGIN_OK; }));

    BoxLeftUp box;
    ts.state.prompt = &box;
    // Both checks run while the box is up: the second line must arrive although the step that
    // logged the first has not returned, then 91 s of silence must lead to a second connection.
    box.whileUp = [&] {
        const bool sent =
            spinUntil([&] { return !peer.packets(0).filter(QStringLiteral("\tID-2\t")).isEmpty(); });
        ts.clock.advanceMs(91'000);
        return sent && spinUntil([&] { return peer.connectionCount() == 2; });
    };
    store_pending_message(ts.state, 0, QStringLiteral("MSG\tS1\tID-1\tFirst"));
    store_pending_message(ts.state, 0, QStringLiteral("MSG\tS1\tID-2\tSecond"));
    // A plain file stands where the log folder should be, so no log file can be opened beneath it.
    // The path is changed only after login, and the next sent line is the first to hit it.
    const QString notAFolder = ts.sandbox.file(QStringLiteral("not-a-folder"));
    testing_support::writeFile(notAFolder, "x");
    ts.state.appSettings.LogPath = notAFolder + QLatin1Char('/');

    // This wait cannot look at the titles again until the box has returned, so linkWentOn is
    // already set when it is checked.
    ASSERT_TRUE(spinUntil([&] { return !box.titles.isEmpty(); }));
    EXPECT_EQ(box.titles, QStringList{QStringLiteral("Writelog")});
    EXPECT_TRUE(box.linkWentOn);
}

// On its own timers and the system clock, a refused connect is tried again about every 100 ms
// until the 5 seconds are over, not as fast as the refusals come back.
TEST(RefusedConnect, IsRetriedOnItsOwnTimersUntilTheDeadline)
{
    TestState ts;
    SystemClock clock;
    ts.state.clock = &clock;
    const RefusingPort refusing;
    const quint16 closedPort = refusing.port();
    ASSERT_NE(closedPort, 0);
    RecordingServices recorder;
    TcpServerSocket tcp;
    // Wraps the real socket and counts the connection attempts, which the limits at the end are
    // checked against.
    WatchedSocket socket(tcp);
    HostWindow host(ts.state, socket, recorder.services());
    ts.state.wsConn[0].server_ip = QStringLiteral("127.0.0.1");
    ts.state.wsConn[0].server_port = QString::number(closedPort);
    socket.setRemote(QStringLiteral("127.0.0.1"), closedPort);
    // The connect step sets the time-out it keeps to.
    qint16 timeout = 30;
    // Read on the clock the deadline is kept by: both read whole milliseconds.
    const qint64 startedMs = clock.monotonicMs();
    host.ws_set_Connection(timeout);
    ASSERT_EQ(timeout, 5);
    const qint64 timeoutMs = qint64(timeout) * 1000;
    // The wait gets extra real time for a loaded machine; the check below only demands that the
    // full 5 s were used.
    ASSERT_TRUE(spinUntil([&] { return !host.connectWaiting(); }, int(timeoutMs) + kLoadSlackMs));
    EXPECT_GE(clock.monotonicMs() - startedMs, timeoutMs);
    // A low floor, so a slow machine still passes. The ceiling is the first attempt plus one per
    // gap: 5000 / 100 + 1 = 51 with a gap of 100 ms. Retrying as soon as each refusal came back
    // would go far beyond it.
    EXPECT_GE(socket.attempts, 10);
    EXPECT_LE(socket.attempts, timeoutMs / HostWindow::kRetryGapMs + 1);
    EXPECT_EQ(ts.logTexts().last(), QStringLiteral("ws_set_Connection() FAILED TO CONNECT - 127.0.0.1:") +
                                        QString::number(closedPort));
    EXPECT_FALSE(ts.state.wsConn[0].connecting);
}

} // namespace
