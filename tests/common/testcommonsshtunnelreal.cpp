/*
 * Runs the main tunnel end to end: the real helper connects to an sshd the test starts itself, and
 * bytes sent to the local port come back from an echo server behind it. The steps build on one
 * another, from a working tunnel through a stopped helper and a wrong password to a changed host
 * key, with the known hosts and the helper's log kept between them. The state gets the system
 * clock and the real launcher, since real processes take real time.
 */
#include "common/clock.h"
#include "common/sshhelper.h"
#include "common/sshtunnel.h"
#include "settings/settings.h"
#include "support/ownclock.h"
#include "support/servers.h"
#include "support/testsupport.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <csignal>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

const QString kUser = QStringLiteral("dvtunnel");
// The semicolon, space and brace have to reach sshd unchanged, or the login fails.
const QString kPassword = QStringLiteral("Tun;nel pw}7");

// Answers every byte with the same byte.
class EchoServer : public QTcpServer
{
public:
    EchoServer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->write(socket->readAll()); });
        });
    }
};

// Sends four bytes to a local port and gives back what returns within five seconds. The answer is
// empty when nothing accepts the connection or nothing comes back, which is how the test sees that
// a forward is gone.
QByteArray echoThrough(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {};
    // The length is given because the zero byte belongs to the message; taken as a C string it
    // would end after three.
    socket.write("HLO\0", 4);
    QByteArray answer;
    (void)testing_support::waitForOwn(
        [&] {
            // TCP may deliver the answer in pieces, so they are collected until all four bytes are
            // there.
            answer += socket.readAll();
            return answer.size() >= 4;
        },
        5000);
    return answer;
}

bool alive(qint64 pid)
{
    // Signal 0 sends nothing and only asks whether the process exists. A child that has ended
    // still counts until it has been reaped.
    return ::kill(pid_t(pid), 0) == 0;
}

} // namespace

TEST(SshTunnelReal, TunnelThroughSshdKeepsThePasswordOutOfProcessListsAndRefusesAChangedKey)
{
    TestState t;
    SshServer sshd(t.sandbox.file(QStringLiteral("sshd")), kUser, kPassword);
    if (!sshd.available())
        GTEST_SKIP() << "needs root and sshd to run its own sshd";
    // Declared before ssh, which reaches both through the state, so that they outlive it.
    SystemClock clock;
    ProcessLauncher launcher;
    t.state.clock = &clock;
    t.state.launcher = &launcher;
    t.state.programFolder = qEnvironmentVariable("DV_BIN");
    EchoServer echo;
    AppSettings& s = t.state.appSettings;
    s.ssh.enabled = true;
    // The port at the far end of the tunnel, here the echo server's; ssh_port below is the one
    // sshd itself listens on.
    s.ssh.rport = QString::number(echo.serverPort());
    s.ssh.password = kPassword;
    s.ssh.tunnel_user = kUser;
    s.ssh.ssh_port = sshd.port();
    t.state.login_request.server_ip = QStringLiteral("127.0.0.1");
    t.state.wsConn.resize(1);
    cls_settings settings(t.state);
    mod_ssh ssh(t.state, [&](const QString& a, const QString& b, const QString& c) {
        return settings.write_key(a, b, c);
    });
    QSignalSpy finished(&ssh, &mod_ssh::mainTunnelFinished);
    const QString helperLog = s.LogPath + QStringLiteral("qdx_ssh.log");

    ssh.configure_ssh();
    ASSERT_TRUE(testing_support::waitForOwn(finished, mod_ssh::kMainWaitMs + kLoadSlackMs))
        << t.logTexts().join(QLatin1Char('\n')).toStdString();
    // Taking the result out leaves the spy empty, so the next wait can only end on a new one.
    ASSERT_TRUE(finished.takeFirst().at(0).toBool()) << readFile(helperLog).toStdString();
    EXPECT_EQ(s.ssh.running, 1);
    const quint16 local = quint16(s.ssh.randomPort);
    EXPECT_EQ(s.ssh.port_in_use, local);
    EXPECT_EQ(echoThrough(local), QByteArray("HLO\0", 4));

    const std::optional<QByteArray> ps =
        testing_support::outputOf(QStringLiteral("ps"), {QStringLiteral("-eo"), QStringLiteral("args")});
    ASSERT_TRUE(ps);
    const QByteArray processes = *ps;
    // Shows that the list does include the helper, without which the two checks for the password
    // below would prove nothing.
    EXPECT_TRUE(processes.contains("qdx_ssh /host=127.0.0.1"));
    EXPECT_FALSE(processes.contains(kPassword.toUtf8()));
    // The part before the space is looked for too, in case the password was split there into two
    // arguments.
    EXPECT_FALSE(processes.contains("Tun;nel"));
    EXPECT_TRUE(readFile(s.SysPath + QStringLiteral("known_hosts")).contains("127.0.0.1"));
    EXPECT_TRUE(readFile(helperLog).contains(
        QStringLiteral("qdx_ssh: first contact with 127.0.0.1 port %1, host key accepted")
            .arg(sshd.port())
            .toUtf8()));

    // Stopped by its process id, the helper takes its ssh and the forward with it.
    const QString title =
        ssh_helper::tunnelTitle(QStringLiteral("127.0.0.1"), s.ssh.rport, QString::number(local));
    const qint64 helper = ssh_helper::findHelper(title);
    ASSERT_GT(helper, 0);
    ::kill(pid_t(helper), SIGTERM);
    EXPECT_TRUE(testing_support::waitForOwn([&] { return !alive(helper); }, 5000));
    // The process may be gone a moment before its forward is, so the port is tried until nothing
    // answers.
    EXPECT_TRUE(testing_support::waitForOwn([&] { return echoThrough(local).isEmpty(); }, 5000));
    EXPECT_EQ(ssh_helper::findHelper(title), 0);

    // A wrong password ends the helper, and with it the wait, long before the limit.
    s.ssh.password = QStringLiteral("wrong");
    ssh.configure_ssh();
    ASSERT_TRUE(testing_support::waitForOwn(finished, mod_ssh::kMainWaitMs + kLoadSlackMs));
    EXPECT_FALSE(finished.takeFirst().at(0).toBool());
    EXPECT_TRUE(readFile(helperLog).contains("Permission denied"));

    // The same address with another key is refused, and the log says why.
    sshd.restartWithNewKey();
    // known_hosts still holds the key accepted at first contact, and the password is set right
    // again below, so the key is the one thing left to refuse.
    ASSERT_TRUE(sshd.available());
    s.ssh.password = kPassword;
    ssh.configure_ssh();
    ASSERT_TRUE(testing_support::waitForOwn(finished, mod_ssh::kMainWaitMs + kLoadSlackMs));
    EXPECT_FALSE(finished.takeFirst().at(0).toBool());
    EXPECT_EQ(s.ssh.running, 0);
    EXPECT_TRUE(readFile(helperLog).contains(
        QStringLiteral("qdx_ssh: HOST KEY CHANGED for 127.0.0.1 port %1").arg(sshd.port()).toUtf8()))
        << readFile(helperLog).toStdString();
    // The refused attempt must not leave a forward open on the old port.
    EXPECT_TRUE(echoThrough(local).isEmpty());
}
