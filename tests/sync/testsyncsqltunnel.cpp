/*
 * Takes the SQL link through an SSH tunnel from end to end, with sshd and PostgreSQL both on
 * loopback. The order matters: mod_ssh first brings up the tunnel and reports it by signal, and
 * only then does mod_sql connect, using the server address that now names the tunnel's local port.
 * Both share the application settings in the test state. At the end the process list and the log
 * are searched for the two passwords, and the helper process is stopped.
 */
#include "common/clock.h"
#include "common/launcher.h"
#include "common/sshhelper.h"
#include "common/sshtunnel.h"
#include "settings/inifile.h"
#include "settings/settings.h"
#include "support/ownclock.h"
#include "support/servers.h"
#include "support/testsupport.h"
#include "sync/sqllink.h"

#include <QProcess>
#include <QSignalSpy>

#include <csignal>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {
const QString kRole = QStringLiteral("dvsql");
// The two passwords differ, so a search for one cannot be satisfied by the other.
const QString kSqlPassword = QStringLiteral("sql;pw}1");
const QString kSshPassword = QStringLiteral("ssh pw;2");
} // namespace

// The SQL Server link through the SQL tunnel: sshd and PostgreSQL on loopback, the helper
// started as the tick would, and the connect through the rewritten server address.
TEST(SqlTunnel, ConnectsThroughTheSshTunnelWithoutShowingEitherPassword)
{
    TestState t;
    PostgresServer postgres(t.sandbox.file(QStringLiteral("pg")), kRole, kSqlPassword);
    SshServer sshd(t.sandbox.file(QStringLiteral("sshd")), kRole, kSshPassword);
    if (!postgres.available() || !sshd.available())
        GTEST_SKIP() << "needs root, sshd and the PostgreSQL server programs";
    for (const char* database : {"KV_SYSTEM", "KV_CORE"})
        ASSERT_TRUE(postgres.sql(QString::fromLatin1(database), "CREATE TABLE testme (x int);"));

    SystemClock clock;
    ProcessLauncher launcher;
    // The state keeps plain pointers to these two locals, so they have to live as long as anything
    // that uses the state.
    t.state.clock = &clock;
    t.state.launcher = &launcher;
    // Comes from the environment of the test run; an unset DV_BIN gives an empty string.
    t.state.programFolder = qEnvironmentVariable("DV_BIN");
    AppSettings& s = t.state.appSettings;
    s.ssh.ssh_port = sshd.port();
    s.SSH_SQL.ssh_host = QStringLiteral("127.0.0.1");
    // The far end of the tunnel is PostgreSQL's own port, while ssh_port above is where sshd
    // listens.
    s.SSH_SQL.ssh_rport = QString::number(postgres.port());
    s.SSH_SQL.ssh_password = kSshPassword;
    s.SSH_SQL.password_decoded = 1;
    s.sql_server.driver = QStringLiteral("SQL Server");
    // Not the port of the PostgreSQL server started here. The connect can reach that server only
    // after this address has been rewritten to the tunnel's local port, which is checked further
    // down.
    s.sql_server.server = QStringLiteral("127.0.0.1,1433");
    s.sql_server.uid = kRole;
    s.sql_server.pwd = kSqlPassword;
    cls_settings settings(t.state);
    IniFile ini;
    ini.setValue(QStringLiteral("odbc"), QStringLiteral("SQL Server"), QStringLiteral("PostgreSQL Unicode"));
    ini.save(settings.filePath());

    // The callback captures settings by reference, so settings must be declared before ssh and
    // outlive it.
    mod_ssh ssh(t.state, [&](const QString& a, const QString& b, const QString& c) {
        return settings.write_key(a, b, c);
    });
    // The spy is in place before the start, so the signal cannot be missed.
    QSignalSpy tunnel(&ssh, &mod_ssh::sqlTunnelFinished);
    ssh.configure_ssh_sqlserver();
    ASSERT_TRUE(testing_support::waitForOwn(tunnel, mod_ssh::kSqlWaitMs + kLoadSlackMs));
    ASSERT_TRUE(tunnel.at(0).at(0).toBool())
        << readFile(s.LogPath + QStringLiteral("qdx_ssh.log")).toStdString();
    EXPECT_EQ(s.SSH_SQL.sql_port_in_use, s.SSH_SQL.randomPort_sql);

    mod_sql sql(t.state);
    QSignalSpy connected(&sql, &mod_sql::connectFinished);
    sql.sql_connect();
    ASSERT_TRUE(testing_support::waitForOwn(connected, sql.attemptLimitMs() + kLoadSlackMs));
    EXPECT_EQ(s.sql_server.server, QStringLiteral("127.0.0.1, %1").arg(s.SSH_SQL.randomPort_sql));
    EXPECT_EQ(s.ado_system.state, 1) << t.logTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(s.ado_core.state, 1);

    // Lists the full command line of every process, where a password passed as an argument would
    // be visible.
    const std::optional<QByteArray> ps =
        testing_support::outputOf(QStringLiteral("ps"), {QStringLiteral("-eo"), QStringLiteral("args")});
    ASSERT_TRUE(ps);
    const QByteArray processes = *ps;
    // Shows that the helper's command line is in the listing; without it, the two checks for
    // absent passwords would pass on a list that lacks the helper.
    EXPECT_TRUE(processes.contains("/user=dvsql"));
    EXPECT_FALSE(processes.contains(kSshPassword.toUtf8()));
    EXPECT_FALSE(processes.contains(kSqlPassword.toUtf8()));
    const QString logged = t.logTexts().join(QLatin1Char('\n'));
    EXPECT_FALSE(logged.contains(kSshPassword) || logged.contains(kSqlPassword));

    const qint64 helper = ssh_helper::findHelper(ssh_helper::tunnelTitle(
        s.SSH_SQL.ssh_host, s.SSH_SQL.ssh_rport, QString::number(s.SSH_SQL.randomPort_sql)));
    // Has to stop the test here if no helper was found: kill() with 0 signals the caller's own
    // process group, and -1 signals every process it may reach.
    ASSERT_GT(helper, 0);
    ::kill(pid_t(helper), SIGTERM);
}
