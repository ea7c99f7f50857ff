// The connection's and the login's state changes, on a scripted socket with a fake clock.
#include "connection/endpoint.h"
#include "hostfixture.h"
#include "protocol/fields.h"
#include "settings/settings.h"

#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

using namespace connection_testkit;

namespace {

// The tests drive the connect and login steps by hand: ts.clock moves the time, checkDeadlines()
// lets a running wait notice it, and the raise and deliver calls on the socket play the server's
// side. Results are read back from the entry's fields, the socket's counters and the log.
class ConnectionStates : public HostFixture
{
};

// The timeout goes in by reference and a started attempt may change it, so an unchanged 30 shows
// that the step returned before it reached the wait. The entry's connected flag is set beforehand
// for the same reason: a step that went on would have a value to overwrite.
TEST_F(ConnectionStates, ConnectStepDoesNothingWhileLoginPendingTakenOverOrWithoutServer)
{
    struct Case
    {
        int loginState;
        QString serverIp;
    };
    for (const Case& c : {Case{LOGIN_PENDING, QStringLiteral("10.0.0.5")},
                          Case{LOGIN_BOUNCED, QStringLiteral("10.0.0.5")}, Case{LOGIN_IDLE, QString()}}) {
        entry().LOGIN_STATE = c.loginState;
        entry().server_ip = c.serverIp;
        entry().connected = true;
        qint16 timeout = 30;
        // The log grows over the three cases, so each compares just the lines added after this
        // point. The single line expected is the step's entry line, written before it decides to
        // return.
        const qsizetype logged = log().size();
        host->ws_set_Connection(timeout);
        EXPECT_EQ(timeout, 30);
        EXPECT_TRUE(entry().connected);
        EXPECT_FALSE(entry().connecting);
        EXPECT_EQ(socket.connectCalls, 0);
        EXPECT_EQ(log().mid(logged), QStringList{QStringLiteral("ws_set_Connection()")});
    }
}

// The wait is cut from 30 to 5 seconds and written back through the reference. The loop makes 100
// passes of 50 ms and refuses whatever attempt is open, yet only 50 connects are counted: one per
// 100 ms, at 0, 100 and so on up to 4900 ms.
TEST_F(ConnectionStates, RefusedConnectIsRetriedNoFasterThanEvery100msUntilFiveSeconds)
{
    ts.state.suppress_conn_warning = true;
    qint16 timeout = 30;
    host->ws_set_Connection(timeout);
    EXPECT_EQ(timeout, 5);
    EXPECT_TRUE(entry().connecting);
    for (int elapsed = 0; elapsed < 5000; elapsed += 50) {
        // Refuses only an open attempt. In the passes between two attempts the socket is not
        // connecting, and the step has to stay in its wait without an event from it.
        if (socket.currentState == ServerSocket::Connecting)
            socket.raiseError();
        EXPECT_TRUE(entry().connecting) << "the connect step runs until its deadline";
        ts.clock.advanceMs(50);
        host->checkDeadlines();
    }
    // The last pass brings the clock to exactly 5000 ms, and the connect wait is over at that
    // moment. The login wait differs: it still runs at 5000 ms and ends one millisecond later.
    EXPECT_FALSE(host->connectWaiting());
    EXPECT_EQ(socket.connectCalls, 50);
    EXPECT_FALSE(entry().connecting);
    EXPECT_FALSE(entry().connected);
    EXPECT_EQ(entry().LOGIN_STATE, LOGIN_FAILED);
    EXPECT_EQ(socket.currentState, ServerSocket::Closed);
    const QStringList lines = log();
    EXPECT_EQ(lines.count(QStringLiteral("ws_set_Connection() CLOSED - 10.0.0.5:6671")), 1)
        << "a repeated attempt's lines are written once";
    // The order counts: the timeout is logged before the failure that follows from it, and nothing
    // is logged after the two.
    EXPECT_EQ(lines.mid(lines.size() - 2),
              (QStringList{QStringLiteral("ws_set_Connection() SOCKET TIMEOUT - 10.0.0.5:6671"),
                           QStringLiteral("ws_set_Connection() FAILED TO CONNECT - 10.0.0.5:6671")}));
    // The first error after start-up shows nothing; the second one window; later ones none.
    EXPECT_FALSE(ts.state.suppress_conn_warning);
    // Fifty errors were raised, but one window is expected: the first error uses up
    // suppress_conn_warning, the second opens the window, and warning_shown keeps the other 48
    // from opening more.
    ASSERT_EQ(recorder.warnings.size(), 1);
    EXPECT_EQ(recorder.warnings[0],
              QStringLiteral("Connection Error to Server 'Main'\r\nNetwork Reference is "
                             "10.0.0.5:6671\r\nError is 10061, Connection refused, ws_core"));
    EXPECT_TRUE(entry().warning_shown);

    // A successful connect has to take the window down and clear warning_shown with it; a flag
    // left set would keep the next loss from being shown.
    connectNow();
    EXPECT_EQ(recorder.openWarnings, 0);
    EXPECT_FALSE(entry().warning_shown);
}

// The log and the prompt follow different rules here: three attempts give three log lines but one
// prompt, so an operator is not stopped by the same message at every retry. No attempt reaches the
// socket, and connecting stays false.
TEST_F(ConnectionStates, ABadPortIsReportedOnceAndLoggedOnEveryAttempt)
{
    const QString mismatch =
        QStringLiteral("Error 13 (Type mismatch) in procedure ws_set_Connection of Module vexaClientTCPIP");
    entry().server_port = QStringLiteral("port");
    for (int attempt = 0; attempt < 3; ++attempt) {
        qint16 timeout = 5;
        host->ws_set_Connection(timeout);
        EXPECT_FALSE(entry().connecting);
    }
    EXPECT_EQ(socket.connectCalls, 0);
    EXPECT_EQ(log().count(mismatch), 3);
    ASSERT_EQ(ts.prompt.shown.size(), 1u);
    EXPECT_EQ(ts.prompt.shown[0].text, mismatch);

    // A good port in between: the next bad one is reported again.
    entry().server_port = QStringLiteral("6671");
    qint16 timeout = 5;
    host->ws_set_Connection(timeout);
    host->make_connections();
    entry().server_port = QStringLiteral("port");
    host->ws_set_Connection(timeout);
    EXPECT_EQ(ts.prompt.shown.size(), 2u);
}

// A text is a port if, without surrounding blanks, it is a whole number from 1 to 65535; anything
// else gives nullopt. The cases sit on both sides of each limit: 1 and 65535 pass, 0 and 65536 do
// not. It needs no host, hence no fixture.
TEST(Endpoint, OnePortRuleForEveryPortText)
{
    struct Case
    {
        const char* text;
        std::optional<quint16> port;
    };
    for (const Case& c : {Case{"6671", 6671}, Case{" 80 ", 80}, Case{"1", 1}, Case{"65535", 65535},
                          Case{"0", std::nullopt}, Case{"65536", std::nullopt}, Case{"-1", std::nullopt},
                          Case{"2.5", std::nullopt}, Case{"port", std::nullopt}, Case{"", std::nullopt}})
        EXPECT_EQ(parsePort(QString::fromLatin1(c.text)), c.port) << c.text;
}

// Zero is a number but no usable port. Since parsePort() gives nullopt for it, the connect step
// treats it like the text "port" and never calls the socket.
TEST_F(ConnectionStates, PortZeroTakesTheTypeMismatchPath)
{
    entry().server_port = QStringLiteral("0");
    qint16 timeout = 5;
    host->ws_set_Connection(timeout);
    EXPECT_EQ(socket.connectCalls, 0);
    EXPECT_TRUE(log().contains(
        QStringLiteral("Error 13 (Type mismatch) in procedure ws_set_Connection of Module vexaClientTCPIP")));
}

// With the tunnel enabled and running, the endpoint is the loopback address with randomPort,
// 40001, and not lport, 6672. The server row must keep its own address and port, because they are
// what resolveEndpoint() returns to when the tunnel is switched off.
TEST_F(ConnectionStates, TunnelIsDialledWithoutRewritingTheServerRow)
{
    ssh_settings& ssh = ts.state.appSettings.ssh;
    ssh.enabled = true;
    ssh.running = 1;
    ssh.randomPort = 40001;
    ssh.lport = QStringLiteral("6672");
    const Endpoint endpoint = resolveEndpoint(entry(), ssh);
    EXPECT_TRUE(endpoint.tunnelled);
    EXPECT_EQ(endpoint.host + QStringLiteral(":") + endpoint.portText, QStringLiteral("127.0.0.1:40001"));

    host->server_get_connection(WS_PRIMARY);
    EXPECT_EQ(socket.connectCalls, 1);
    EXPECT_EQ(socket.remoteHost(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(socket.remotePort(), 40001);
    EXPECT_TRUE(log().contains(QStringLiteral("ws_set_Connection() SSH READY 127.0.0.1:40001")));
    EXPECT_EQ(entry().server_ip, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(entry().server_port, QStringLiteral("6671"));

    // The running mark stays at 1, so the enabled switch alone is enough to turn the endpoint back
    // to the row's address.
    ssh.enabled = false;
    EXPECT_EQ(resolveEndpoint(entry(), ssh).host, QStringLiteral("10.0.0.5"));
}

// In registration mode the attempt does not go by the server row: the warning gives the loopback
// address instead of the row's, and the server's name is blank, which leaves a space before the
// line break. A message built from the row would name a server that was not dialled.
TEST_F(ConnectionStates, RegistrationWarningNamesTheAddressTheSocketUsed)
{
    ts.state.registration_mode = true;
    qint16 timeout = 5;
    host->ws_set_Connection(timeout);
    socket.raiseError(10060, QStringLiteral("Connection timed out"));
    ASSERT_EQ(recorder.warnings.size(), 1);
    EXPECT_EQ(recorder.warnings[0],
              QStringLiteral("Connection Error to Server \r\nNetwork Reference is "
                             "127.0.0.1:6671\r\nError is 10060, Connection timed out, ws_core"));
}

// The same call works as a switch: the first one closes the connection and sets manual_offline,
// the second clears it. While it is set, the tick leaves the socket closed, here for eight ticks,
// which is two seconds.
TEST_F(ConnectionStates, OfflineByChoiceUntilToggledBack)
{
    logIn();
    host->make_connections();
    EXPECT_EQ(socket.currentState, ServerSocket::Closed);
    EXPECT_TRUE(entry().manual_offline);
    EXPECT_EQ(entry().LOGIN_STATE, LOGIN_IDLE);
    EXPECT_TRUE(entry().connected) << "the client's own close is no close event";
    // Counts are compared with this starting value rather than with a fixed number, so the
    // attempts needed to log in do not matter.
    const int attempts = socket.connectCalls;
    for (int i = 0; i < 8; ++i)
        tick();
    EXPECT_EQ(socket.connectCalls, attempts);

    host->make_connections();
    EXPECT_FALSE(entry().manual_offline);
    tick();
    EXPECT_EQ(socket.connectCalls, attempts + 1);
}

// A close by the peer, unlike the client's own, arrives as an event and resets the entry. Even a
// set manual_offline is cleared, so a test that wants to stay offline after a peer close must set
// the flag afterwards. LOGIN_FAILED, unlike a pending or bounced state, leaves the connect step
// free to run.
TEST_F(ConnectionStates, PeerCloseResetsTheEntry)
{
    logIn();
    entry().online_list = QStringLiteral("\tC3D4\t");
    entry().manual_offline = true;
    socket.raisePeerClosed();
    EXPECT_EQ(entry().LOGIN_STATE, LOGIN_FAILED);
    EXPECT_FALSE(entry().connected);
    EXPECT_FALSE(entry().connecting);
    EXPECT_FALSE(entry().manual_offline);
    EXPECT_TRUE(entry().online_list.isEmpty());
    EXPECT_EQ(log().last(), QStringLiteral("ws_core_Close() index = 0"));
}

// On a connected socket these three states all lead to a new login request and to LOGIN_PENDING.
// The pending state is the guard against a second request while the first is unanswered.
TEST_F(ConnectionStates, ConnectedSocketIsLoggedInAgainAfterTimeoutOrFailure)
{
    for (int state : {LOGIN_TIMEOUT, LOGIN_FAILED, LOGIN_IDLE}) {
        socket.sent.clear();
        connectNow();
        entry().LOGIN_STATE = state;
        host->make_ws_connections();
        EXPECT_EQ(socket.sentPackets(), QStringList{QStringLiteral("LGR\talice\tpw\t1\t2.7.1017\t0\t0")})
            << state;
        EXPECT_EQ(entry().LOGIN_STATE, LOGIN_PENDING);
        // The request above left the state pending, and the connect step does nothing in that
        // state. It is put back to idle so that the next round can connect.
        entry().LOGIN_STATE = LOGIN_IDLE;
    }
    socket.sent.clear();
    entry().LOGIN_STATE = LOGIN_PENDING;
    host->make_ws_connections();
    EXPECT_TRUE(socket.sent.isEmpty()) << "no second request while one is out";
}

// Three blanks count as no name. The state is set to LOGIN_TIMEOUT beforehand so that a change by
// the refused request would show, and ok_to_send must stay true or later lines would be held back
// for a login that never left.
TEST_F(ConnectionStates, BlankUserNameSendsNothing)
{
    connectNow();
    ts.state.login_request.user_name = QStringLiteral("   ");
    entry().LOGIN_STATE = LOGIN_TIMEOUT;
    host->ws_loginRequest();
    EXPECT_TRUE(socket.sent.isEmpty());
    EXPECT_EQ(entry().LOGIN_STATE, LOGIN_TIMEOUT);
    EXPECT_TRUE(entry().ok_to_send);
}

// The limit itself still belongs to the wait: at 5000 ms the login is pending, at 5001 ms it has
// timed out. The timeout also closes the socket, and the -3 in the log line is the value of
// LOGIN_TIMEOUT.
TEST_F(ConnectionStates, LoginWaitTimesOutAfterFiveSeconds)
{
    connectNow();
    EXPECT_EQ(ts.state.login_timeout, 5);
    host->ws_loginRequest();
    ts.clock.advanceMs(5000);
    host->checkDeadlines();
    EXPECT_EQ(entry().LOGIN_STATE, LOGIN_PENDING);
    ts.clock.advanceMs(1);
    host->checkDeadlines();
    EXPECT_EQ(entry().LOGIN_STATE, LOGIN_TIMEOUT);
    EXPECT_FALSE(entry().connected);
    EXPECT_EQ(socket.currentState, ServerSocket::Closed);
    EXPECT_EQ(log().last(),
              QStringLiteral("ws_loginRequest() socket closed, wsConn(wsObj.index).LOGIN_STATE = -3"));
}

// An answer after two of the five seconds ends the wait. The id from the LGT packet becomes the
// profile id, the settings file is written, and the last packet sent is the acknowledgement.
TEST_F(ConnectionStates, AnswerWithinTheWaitLogsInAndSavesTheProfile)
{
    connectNow();
    host->ws_loginRequest();
    ts.clock.advanceMs(2000);
    host->checkDeadlines();
    socket.deliver(wire::toWire(QStringLiteral("LGT\tA1B2")));
    EXPECT_EQ(entry().LOGIN_STATE, LOGIN_OK);
    EXPECT_FALSE(host->loginWaiting());
    EXPECT_TRUE(entry().connected);
    EXPECT_EQ(ts.state.lUser.account_name, QStringLiteral("Alice"));
    EXPECT_EQ(ts.state.appSettings.myprofileofflinemodemypid, QStringLiteral("A1B2"));
    EXPECT_TRUE(QFile::exists(cls_settings(ts.state).filePath()));
    EXPECT_EQ(socket.sentPackets().last(), QStringLiteral("ACK"));
}

// Once a transfer starts, the incoming bytes are file content and no login answer can be read from
// them, so the wait ends although the login is still pending. The announced size is 10, which the
// ten digits delivered below fill exactly.
TEST_F(ConnectionStates, RawTransferEndsTheWait)
{
    connectNow();
    host->ws_loginRequest();
    socket.deliver(wire::toWire(QStringLiteral("EXE\t1\t1\tf.bin\tf.bin\t10\tFalse\t\t0")));
    EXPECT_FALSE(host->loginWaiting());
    EXPECT_EQ(entry().LOGIN_STATE, LOGIN_PENDING);

    // Answer and transfer in one data event: connected, but no profile reload.
    socket.deliver(QByteArray("0123456789"));
    connectNow();
    host->ws_loginRequest();
    // The two bytes after the DBS line do not end that transfer: AU is still set when the event
    // has been handled. The LGT in front of it has already marked the entry as connected.
    socket.deliver(wire::toWire(QStringLiteral("LGT\tA1B2")) + wire::toWire(QStringLiteral("DBS\t5\t3")) +
                   "ab");
    EXPECT_FALSE(host->loginWaiting());
    EXPECT_TRUE(entry().connected);
    EXPECT_TRUE(host->flags().AU);
    EXPECT_TRUE(ts.state.appSettings.myprofileofflinemodemypid.isEmpty());
}

// The state is set directly, without an error event, so the login request itself has to notice
// that the socket is unusable. It fails at once instead of starting a wait that nothing could
// answer.
TEST_F(ConnectionStates, SocketInErrorEndsInFailedLoginSoTheTickTriesAgain)
{
    connectNow();
    socket.currentState = ServerSocket::Error;
    host->ws_loginRequest();
    EXPECT_EQ(host->statusPanel2(), QStringLiteral("Server not Available"));
    EXPECT_EQ(entry().LOGIN_STATE, LOGIN_FAILED);
    EXPECT_FALSE(host->loginWaiting());
}

// A hold blocks the toggle altogether. Without one, the first call closes the connection and the
// second starts a new attempt.
TEST_F(ConnectionStates, LogonLogoffToggle)
{
    logIn();
    host->flags().server_hold = true;
    host->ws_logon_logoff(0);
    EXPECT_EQ(socket.currentState, ServerSocket::Connected) << "nothing happens under a hold";

    host->flags().server_hold = false;
    host->ws_logon_logoff(0);
    EXPECT_EQ(socket.currentState, ServerSocket::Closed);
    const int attempts = socket.connectCalls;
    host->ws_logon_logoff(0);
    EXPECT_EQ(socket.connectCalls, attempts + 1);
    // Takes the third line from the end, as the connect step adds two lines after it. The 1 in the
    // text is not the argument, which is 0 in the calls here.
    EXPECT_EQ(log().mid(log().size() - 3, 1),
              QStringList{QStringLiteral("ws_logon_logoff(1) calling ws_set_Connection()")});
    // Set by hand to show that an established connection clears it and goes straight on to the
    // login request.
    entry().manual_offline = true;
    socket.raiseConnected();
    EXPECT_EQ(entry().LOGIN_STATE, LOGIN_PENDING);
    EXPECT_FALSE(entry().manual_offline);
}

// The whole list is compared, so a repeated or skipped state fails the test. The tick between
// login and going offline changes nothing and must not announce anything.
TEST_F(ConnectionStates, StateChangesAreAnnouncedOnce)
{
    std::vector<ServerLink::State> seen;
    QObject::connect(&host->link(), &ServerLink::stateChanged,
                     [&seen](ServerLink::State state) { seen.push_back(state); });
    qint16 timeout = 5;
    host->ws_set_Connection(timeout);
    socket.raiseConnected();
    host->ws_loginRequest();
    socket.deliver(wire::toWire(QStringLiteral("LGT\tA1B2")));
    tick();
    host->make_connections();
    using S = ServerLink::State;
    EXPECT_EQ(seen, (std::vector<S>{S::Connecting, S::Connected, S::LoggingIn, S::LoggedIn, S::Offline}));
    EXPECT_EQ(host->link().state(), S::Offline);
}

TEST_F(ConnectionStates, ARefusingServerIsRetriedAtPaceWithoutFloodingTheLog)
{
    ts.state.suppress_conn_warning = true;
    // The tick every 250 ms and the wait's timer in between, the server refusing each attempt.
    const auto run = [this](int minutes, const std::function<void()>& onConnecting) {
        // Ten minutes are 12,000 steps of 50 ms. An open attempt is answered before the clock
        // moves; then every step that falls on kTickMs runs the full tick, and the others only the
        // deadline check.
        for (int ms = 0; ms < minutes * 60'000; ms += 50) {
            if (socket.currentState == ServerSocket::Connecting)
                onConnecting();
            ts.clock.advanceMs(50);
            if (ms % HostWindow::kTickMs == 0)
                host->tmrSystem_Timer();
            else
                host->checkDeadlines();
        }
    };
    const auto refuse = [this] { socket.raiseError(); };
    const qsizetype logged = log().size();
    run(10, refuse);
    // At one attempt per 100 ms, ten minutes give about 6000 attempts; the test asks for more than
    // 5400, which is nine a second. Limiting the log must not slow the retries.
    EXPECT_GT(socket.connectCalls, 10 * 60 * 9) << "the retry pace stays";
    QStringList lines = log().mid(logged);
    EXPECT_LT(lines.size(), 60);
    for (const QString& line :
         {QStringLiteral("ws_core_Error() error Connection refused"),
          QStringLiteral("ws_set_Connection() CLOSED - 10.0.0.5:6671"), QStringLiteral("ws_set_Connection()"),
          QStringLiteral("ws_set_Connection() starting connection to 10.0.0.5:6671"),
          QStringLiteral("ws_set_Connection() SOCKET TIMEOUT - 10.0.0.5:6671"),
          QStringLiteral("ws_set_Connection() FAILED TO CONNECT - 10.0.0.5:6671")})
        EXPECT_EQ(lines.count(line), 1) << line.toStdString();
    const QRegularExpression summary(
        QStringLiteral("^ws_set_Connection\\(\\) 10\\.0\\.0\\.5:6671 refused (\\d+) times since 10:15:07$"));
    QList<int> counts;
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = summary.match(line);
        if (match.hasMatch())
            counts << match.captured(1).toInt();
    }
    EXPECT_GE(counts.size(), 9);
    EXPECT_LE(counts.size(), 10) << "at most one a minute";
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    // The counts add up from the first refusal, which is why they are sorted, and the last must
    // exceed 4860. For an empty list value() returns 0 instead of reading out of bounds, so the
    // check simply fails.
    EXPECT_GT(counts.value(counts.size() - 1), 9 * 60 * 9) << "nine minutes of refusals, counted";

    // The server answers: the normal lines again, and after the next loss the attempt's lines.
    run(1, [this] { socket.raiseConnected(); });
    EXPECT_TRUE(log().contains(QStringLiteral("ws_set_Connection() SOCKET CONNECTED - 10.0.0.5:6671")));
    socket.raisePeerClosed();
    // Taken after the close event, so its own line is not counted. The attempt's lines must appear
    // once more, which shows that a successful connect resets the suppression.
    const qsizetype reconnected = log().size();
    run(1, refuse);
    lines = log().mid(reconnected);
    EXPECT_EQ(lines.count(QStringLiteral("ws_set_Connection() CLOSED - 10.0.0.5:6671")), 1);
    EXPECT_LT(lines.size(), 20);
}

} // namespace

// Before a connection the expected address is looked up the same way on the test machine: the
// first IPv4 address that is not loopback, or an empty string if there is none. Once connected,
// the socket's own local address takes over.
TEST_F(ConnectionStates, LocalIPIsTheConnectionsAddressElseTheFirstOtherIPv4)
{
    QString firstOther;
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
            firstOther = address.toString();
            break;
        }
    }
    EXPECT_EQ(host->localIP(), firstOther);
    connectNow();
    EXPECT_EQ(host->localIP(), QStringLiteral("192.0.2.10"));
}
