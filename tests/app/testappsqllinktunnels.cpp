// The host window wired to the real SQL Server link as the program wires it, through the SSH
// tunnels to a real sshd: the main connection, and the directory copy through both tunnels.
#include "common/sshhelper.h"
#include "sqllinkhost.h"
#include "support/ownclock.h"
#include "support/servers.h"

#include <QProcess>

#include <csignal>
#include <gtest/gtest.h>

using namespace connection_testkit;
using namespace testing_support;
using remote_directory::Dialect;

// The main connection through the SSH tunnel to a real sshd: the helper is started with the
// password in its environment, the connect step goes to the tunnel's local port and the server
// sees the login.
TEST_F(SqlLinkTest, ReachesTheServerThroughTheMainTunnelWithoutShowingThePassword)
{
    const QString sshPassword = QStringLiteral("tunnel pw;9");
    SshServer sshd(ts.sandbox.file(QStringLiteral("sshd")), kRole, sshPassword);
    if (!sshd.available())
        GTEST_SKIP() << "needs root and sshd";
    wire(QStringLiteral("SQLite3"));
    ASSERT_TRUE(serve(QStringLiteral("expect_connect timeout=20000\nexpect LGR 1=alice\n") +
                      sendLine(packets::LGT(answer(QString()))) + QStringLiteral("expect ACK\n")));
    ssh_settings& tunnel = ts.state.appSettings.ssh;
    tunnel.enabled = true;
    tunnel.rport = QString::number(server->port());
    tunnel.password = sshPassword;
    tunnel.tunnel_user = kRole;
    tunnel.ssh_port = sshd.port();
    startHost();
    const bool passed = scenarioPassed();
    const qint64 helper = ssh_helper::findHelper(ssh_helper::tunnelTitle(
        QStringLiteral("127.0.0.1"), tunnel.rport, QString::number(tunnel.randomPort)));
    const std::optional<QByteArray> ps =
        testing_support::outputOf(QStringLiteral("ps"), {QStringLiteral("-eo"), QStringLiteral("args")});
    ASSERT_TRUE(ps);
    const QByteArray processes = *ps;
    if (helper > 0)
        ::kill(pid_t(helper), SIGTERM);
    ASSERT_TRUE(passed)
        << readFile(ts.state.appSettings.LogPath + QStringLiteral("qdx_ssh.log")).toStdString();

    ASSERT_GT(helper, 0);
    EXPECT_NE(tunnel.randomPort, 0);
    EXPECT_NE(QString::number(tunnel.randomPort), tunnel.rport);
    // The socket dials the tunnel; the server's row keeps its own port.
    EXPECT_EQ(ts.state.wsConn[0].server_port, QString::number(server->port()));
    EXPECT_TRUE(ts.logTexts().contains(
        QStringLiteral("ws_set_Connection() SOCKET CONNECTED - 127.0.0.1:%1").arg(tunnel.randomPort)));
    EXPECT_TRUE(processes.contains("/user=" + kRole.toUtf8()));
    for (const QString& secret : {sshPassword, kOperatorPassword}) {
        EXPECT_FALSE(processes.contains(secret.toUtf8())) << secret.toStdString();
        EXPECT_FALSE(ts.logTexts().join('\n').contains(secret)) << secret.toStdString();
    }
}

// Both tunnels as a site runs them: the login and "LGS" come through the main tunnel, the copy
// reaches PostgreSQL through the SQL tunnel the tick starts, and the client logs in again.
TEST_F(SqlLinkTest, LgsThroughBothTunnels)
{
    const QString sshPassword = QStringLiteral("tunnel pw;9");
    PostgresServer postgres(ts.sandbox.file(QStringLiteral("pg")), kRole, kSqlPassword);
    SshServer sshd(ts.sandbox.file(QStringLiteral("sshd")), kRole, sshPassword);
    if (!postgres.available() || !sshd.available())
        GTEST_SKIP() << "needs root, sshd and the PostgreSQL server programs";
    ASSERT_TRUE(fillDirectory(Dialect::Postgres, [&postgres](const QString& table, const QString& sql) {
        return postgres.sql(remote_directory::databaseOf(table), sql.toUtf8());
    }));
    wire(QStringLiteral("PostgreSQL Unicode"));
    packets::LoginAnswer lgs = answer(QStringLiteral("127.0.0.1,1433"));
    lgs.ssh_host = QStringLiteral("127.0.0.1");
    lgs.ssh_rport = QString::number(postgres.port());
    lgs.ssh_password = scrambled(sshPassword);
    ASSERT_TRUE(serve(QStringLiteral("expect_connect timeout=20000\nexpect LGR 1=alice\n") +
                      sendLine(packets::LGS(lgs, QStringLiteral("31"), QStringLiteral("z"))) +
                      QStringLiteral("expect_close timeout=20000\n"
                                     "expect_connect timeout=30000\n"
                                     "expect LGR 1=alice 5=31\n")));
    ssh_settings& tunnel = ts.state.appSettings.ssh;
    tunnel.enabled = true;
    tunnel.rport = QString::number(server->port());
    tunnel.password = sshPassword;
    tunnel.tunnel_user = kRole;
    tunnel.ssh_port = sshd.port();
    startHost();
    const bool passed = scenarioPassed();
    const SSH_SQL_record& sqlTunnel = ts.state.appSettings.SSH_SQL;
    const qint64 helpers[] = {
        ssh_helper::findHelper(ssh_helper::tunnelTitle(QStringLiteral("127.0.0.1"), tunnel.rport,
                                                       QString::number(tunnel.randomPort))),
        ssh_helper::findHelper(ssh_helper::tunnelTitle(sqlTunnel.ssh_host, sqlTunnel.ssh_rport,
                                                       QString::number(sqlTunnel.randomPort_sql)))};
    const std::optional<QByteArray> ps =
        testing_support::outputOf(QStringLiteral("ps"), {QStringLiteral("-eo"), QStringLiteral("args")});
    ASSERT_TRUE(ps);
    const QByteArray processes = *ps;
    for (const qint64 helper : helpers) {
        if (helper > 0)
            ::kill(pid_t(helper), SIGTERM);
    }
    ASSERT_TRUE(passed)
        << readFile(ts.state.appSettings.LogPath + QStringLiteral("qdx_ssh.log")).toStdString();

    EXPECT_GT(helpers[0], 0);
    EXPECT_GT(helpers[1], 0);
    EXPECT_EQ(ts.state.appSettings.sql_server.server,
              QStringLiteral("127.0.0.1, %1").arg(sqlTunnel.randomPort_sql));
    const QString system = ts.state.appSettings.SysPath + QStringLiteral("kv_system.mdb");
    EXPECT_EQ(sqliteShell(system, QStringLiteral("SELECT count(*) FROM c_users")), QString::number(kRows[9]));
    for (const QString& secret : {sshPassword, kSqlPassword, kOperatorPassword}) {
        EXPECT_FALSE(processes.contains(secret.toUtf8())) << secret.toStdString();
        EXPECT_FALSE(ts.logTexts().join('\n').contains(secret)) << secret.toStdString();
    }
}
