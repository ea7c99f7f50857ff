// The host window wired to the real SQL Server link as the program wires it, against the
// scripted alerting server and real outside servers: the directory copy that "LGS" asks for,
// a SQL Server that never answers, and the main connection through the SSH tunnel.
#include "alertserver/scenario.h"
#include "alertserver/scriptedserver.h"
#include "app/sqlservices.h"
#include "common/appstate.h"
#include "common/clock.h"
#include "common/eventlog.h"
#include "common/launcher.h"
#include "common/sshhelper.h"
#include "common/sshtunnel.h"
#include "connection/admin.h"
#include "connection/connectiontestkit.h"
#include "connection/hostwindow.h"
#include "protocol/fields.h"
#include "protocol/packets.h"
#include "settings/crypto.h"
#include "settings/settings.h"
#include "support/servers.h"
#include "support/testsupport.h"
#include "sync/odbc.h"
#include "sync/remotedirectory.h"
#include "sync/syncfixture.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>

#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <utility>

using namespace connection_testkit;
using namespace testing_support;
using remote_directory::Dialect;

namespace {

const QString kOperatorPassword = QStringLiteral("op pw 1");
const QString kRole = QStringLiteral("dvlink");
const QString kSqlPassword = QStringLiteral("link;pw}3");

// What the sqlite3 shell answers on a local file.
QString sqliteShell(const QString& file, const QString& sql)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {file, sql});
    shell.waitForFinished(10000);
    return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
}

// Rows of the ten remote tables, in the order of remote_directory::tables().
const int kRows[] = {3, 2, 2, 3, 2, 2, 4, 3, 5, 6};

// Creates and fills the ten remote tables through run (table, statement); false on a failure.
bool fillDirectory(Dialect dialect, const std::function<bool(const QString&, const QString&)>& run)
{
    for (int i = 0; i < 10; ++i) {
        const QString table = remote_directory::tables().at(i);
        const QString insert = remote_directory::insertRows(
            table, 1, kRows[i], dialect, [](const QString& column, int row, const QString& value) {
                if (column == QLatin1String("profile_type"))
                    return QStringLiteral("0");
                if (column == QLatin1String("account_info") && row == 2)
                    return QStringLiteral("'Åsa Öberg''s phone'");
                return value;
            });
        if (!run(table, remote_directory::createTable(table, dialect)) || !run(table, insert))
            return false;
    }
    return true;
}

// A packet as a scenario's "send" line: every field quoted.
QString sendLine(const QString& packet)
{
    QString line = QStringLiteral("send");
    for (const QString& field : packet.split(QLatin1Char('\t')))
        line += QStringLiteral(" \"") + field + QLatin1Char('"');
    return line + QLatin1Char('\n');
}

// The mapping of the "SQL Server" the server names to the driver of the test, the local files,
// the SQL link, the SSH tunnels and the host window, put together as the program does, with
// the real clock and the host window's own 250 ms tick.
class SqlLinkTest : public ::testing::Test
{
protected:
    SqlLinkTest()
    {
        ts.state.clock = &m_clock;
        ts.state.launcher = &m_launcher;
        ts.state.programFolder = qEnvironmentVariable("DV_BIN");
        ts.state.login_timeout = 9;
        ts.state.server_index = 0;
        ts.state.login_request.user_name = QStringLiteral("alice");
        ts.state.login_request.password = kOperatorPassword;
    }

    void TearDown() override
    {
        if (HasFailure()) {
            // The connect step's retries would hide the rest.
            const QStringList lines = ts.logTexts().filter(QRegularExpression(
                QStringLiteral("^(?!make_ws_connections|ws_set_Connection\\(\\)$|is_file)")));
            qDebug().noquote() << "event log:\n" << lines.mid(lines.size() - 60).join('\n');
        }
        if (host)
            host->setTickEnabled(false);
    }

    // driver: what "SQL Server" maps to.
    void wire(const QString& driver)
    {
        bench = std::make_unique<SyncBench>(ts, driver, QStringLiteral("unused"), QStringLiteral("unused"),
                                            QStringLiteral("unused"));
        settings = std::make_unique<cls_settings>(ts.state);
        ssh = std::make_unique<mod_ssh>(
            ts.state, [this](const QString& section, const QString& key, const QString& value) {
                return settings->write_key(section, key, value);
            });
        mod_sync::Steps steps;
        steps.update_db_version = [this](double version) {
            ts.state.lUser.db_version = version;
            cls_admin(ts.state, *bench->databases).update_db_version();
        };
        sqlServices =
            std::make_unique<SqlServices>(ts.state, *bench->sql, *ssh, *bench->databases, std::move(steps));
        // The link has no settings until the server's login answer brings them.
        ts.state.appSettings.sql_server = sql_connection();
        system.ssh = ssh.get();
    }

    // The scripted server, listening; the login request and the server list point at it.
    bool serve(const QString& scenario)
    {
        QString error;
        const auto steps =
            parseScenario(scenario, ScenarioOptions{QString(), ts.state.appSettings.crypto}, &error);
        if (!steps) {
            ADD_FAILURE() << error.toStdString();
            return false;
        }
        server = std::make_unique<ScriptedServer>(*steps);
        if (!server->listen())
            return false;
        server_record entry;
        entry.server_name = QStringLiteral("Main");
        entry.server_ip = QStringLiteral("127.0.0.1");
        entry.server_port = QString::number(server->port());
        recorder.servers = {entry};
        ts.state.login_request.server_ip = entry.server_ip;
        ts.state.login_request.server_port = entry.server_port;
        return true;
    }

    void startHost()
    {
        HostServices services = recorder.services();
        services.sql = sqlServices.get();
        services.system = &system;
        // A new system file puts the client in registration mode; this operator is registered.
        ts.state.registration_mode = false;
        host = std::make_unique<HostWindow>(ts.state, socket, services);
        server->start();
        host->Form_Load();
    }

    bool scenarioPassed()
    {
        spinUntilEnded(*server);
        EXPECT_TRUE(server->outcome().passed) << server->outcome().step << " line " << server->outcome().line
                                              << ": " << server->outcome().message.toStdString();
        return server->outcome().passed;
    }

    QString scrambled(QString text) const
    {
        cls_crypto crypto(ts.state.appSettings.crypto, 7);
        return crypto.hex_encode(crypto.encrypt(text));
    }

    packets::LoginAnswer answer(const QString& sqlServer) const
    {
        packets::LoginAnswer a;
        a.public_id = QStringLiteral("A1B2");
        a.server_date = QStringLiteral("2026/03/13");
        a.server_time = QStringLiteral("10:15:09");
        a.sql_driver = QStringLiteral("SQL Server");
        a.sql_server = sqlServer;
        a.sql_uid = scrambled(kRole);
        a.sql_pwd = scrambled(kSqlPassword);
        return a;
    }

    // Hands configure_ssh to the tunnel code as the program's system control does.
    struct TunnelControl : SystemControl
    {
        mod_ssh* ssh = nullptr;
        void configure_ssh() override { ssh->configure_ssh(); }
    };

    SystemClock m_clock;
    ProcessLauncher m_launcher;
    TestState ts;
    RecordingServices recorder;
    TunnelControl system;
    std::unique_ptr<SyncBench> bench;
    std::unique_ptr<cls_settings> settings;
    std::unique_ptr<mod_ssh> ssh;
    std::unique_ptr<SqlServices> sqlServices;
    std::unique_ptr<ScriptedServer> server;
    TcpServerSocket socket;
    std::unique_ptr<HostWindow> host;
};

// The remote directory: PostgreSQL with the tables' columns quoted in their own letter case,
// or two SQLite files reached through the SQLite ODBC driver.
class DirectorySyncTest : public SqlLinkTest, public ::testing::WithParamInterface<Dialect>
{
protected:
    void TearDown() override
    {
        SqlLinkTest::TearDown();
        if (!m_previous.isEmpty())
            QDir::setCurrent(m_previous);
    }

    // Where "SQL Server" is, as the server sends it; empty when this machine cannot host it.
    QString prepareRemote()
    {
        if (GetParam() == Dialect::Postgres) {
            postgres =
                std::make_unique<PostgresServer>(ts.sandbox.file(QStringLiteral("pg")), kRole, kSqlPassword);
            if (!postgres->available())
                return QString();
            wire(QStringLiteral("PostgreSQL Unicode"));
            return QStringLiteral("127.0.0.1,%1").arg(postgres->port());
        }
        // The SQLite driver takes the database name as a file in the current folder.
        m_previous = QDir::currentPath();
        QDir().mkpath(ts.sandbox.file(QStringLiteral("remote")));
        QDir::setCurrent(ts.sandbox.file(QStringLiteral("remote")));
        wire(QStringLiteral("SQLite3"));
        return QStringLiteral("localhost");
    }

    bool remote(const QString& table, const QString& sql)
    {
        if (postgres)
            return postgres->sql(remote_directory::databaseOf(table), sql.toUtf8());
        odbc::Connection connection;
        QString error;
        if (!connection.open(QStringLiteral("Driver=SQLite3;Database=") + remote_directory::databaseOf(table),
                             5, &error))
            return false;
        odbc::Statement statement(connection);
        return statement.execDirect(sql);
    }

    std::unique_ptr<PostgresServer> postgres;
    QString m_previous;
};

} // namespace

// "LGS": the client leaves the server, copies the directory once both links are open, records
// the version, loads its tables, connects again and logs in with the new version.
TEST_P(DirectorySyncTest, LgsCopiesTheDirectoryThenLogsInAgainWithTheNewVersion)
{
    const QString sqlServer = prepareRemote();
    if (sqlServer.isEmpty())
        GTEST_SKIP() << "needs the PostgreSQL server programs";
    ASSERT_TRUE(fillDirectory(
        GetParam(), [this](const QString& table, const QString& sql) { return remote(table, sql); }));
    // A local row the copy replaces.
    bench->databases->db_core()->exec("INSERT INTO c_servers (server_id, server_name) VALUES ('99', 'old')");
    // A value too long for its column, which only SQLite keeps: refused, and logged in part.
    const QString longPid(100'000, QLatin1Char('p'));
    if (GetParam() == Dialect::Sqlite)
        ASSERT_TRUE(
            remote(QStringLiteral("c_teams"),
                   QStringLiteral("UPDATE c_teams SET team_pid = '%1' WHERE rowid = 1").arg(longPid)));

    const QString version = QStringLiteral("12.5");
    ASSERT_TRUE(serve(QStringLiteral("expect_connect\n"
                                     "expect LGR 1=alice\n") +
                      sendLine(packets::LGS(answer(sqlServer), version, QStringLiteral("z"))) +
                      QStringLiteral("expect_close timeout=10000\n"
                                     "expect_connect timeout=30000\n"
                                     "expect LGR 1=alice\n")));
    startHost();
    ASSERT_TRUE(scenarioPassed());

    const std::vector<ScriptedServer::Received>& got = server->received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].connection, 1);
    EXPECT_EQ(got[1].connection, 2);
    EXPECT_EQ(wire::packetText(got[1].packet),
              packets::LGR(QStringLiteral("alice"), kOperatorPassword, product::versionText(), 12.5));
    EXPECT_EQ(recorder.configLoads, 1);

    const QStringList log = ts.logTexts();
    const auto at = [&log](const QString& line) { return log.indexOf(line); };
    const qsizetype synced = at(QStringLiteral("modsync:sync_sql()"));
    ASSERT_GE(synced, 0);
    EXPECT_LT(
        at(QStringLiteral("mod_sql:sql_connect(), Connected to ") + sqlServer + QStringLiteral(", KV_CORE")),
        synced);
    EXPECT_GT(at(QStringLiteral("tmrSystem_Timer(syncSQL) calling ws_set_Connection()")), synced);
    EXPECT_EQ(log.filter(QStringLiteral("sync_table() Table ")).size(), 10);
    EXPECT_TRUE(log.filter(QStringLiteral("sync_sql() error")).isEmpty());
    EXPECT_FALSE(log.join('\n').contains(kSqlPassword));
    EXPECT_EQ(log.contains(QStringLiteral("sync_table() Field  team_pid, Value = ") + cutForLog(longPid)),
              GetParam() == Dialect::Sqlite);
    for (const QString& line : log)
        EXPECT_LT(line.size(), 4096) << line.left(80).toStdString();

    const QString system = ts.state.appSettings.SysPath + QStringLiteral("kv_system.mdb");
    const QString core = ts.state.appSettings.SysPath + QStringLiteral("kv_core_client.mdb");
    for (int i = 0; i < 10; ++i) {
        const QString table = remote_directory::tables().at(i);
        const QString file = remote_directory::databaseOf(table) == QLatin1String("KV_CORE") &&
                                     table != QLatin1String("c_locations") &&
                                     table != QLatin1String("c_departments")
                                 ? core
                                 : system;
        EXPECT_EQ(sqliteShell(file, QStringLiteral("SELECT count(*) FROM ") + table),
                  QString::number(kRows[i]))
            << table.toStdString();
    }
    EXPECT_EQ(sqliteShell(core, QStringLiteral("SELECT group_concat(server_name) FROM c_servers")),
              QStringLiteral("server_name00001,server_name00002"));
    EXPECT_EQ(
        sqliteShell(system, QStringLiteral("SELECT account_info FROM c_users WHERE public_id = '0002'")),
        QStringLiteral("Åsa Öberg's phone"));
    EXPECT_EQ(sqliteShell(core, QStringLiteral("SELECT published_version FROM db_version")), version);
}

INSTANTIATE_TEST_SUITE_P(Drivers, DirectorySyncTest, ::testing::Values(Dialect::Postgres, Dialect::Sqlite),
                         [](const ::testing::TestParamInfo<Dialect>& info) {
                             return info.param == Dialect::Postgres ? "PostgreSQL" : "SQLite";
                         });

// A SQL Server that accepts and never answers: the connect waits out its login time-out on the
// worker thread while the alerting server's heartbeats are answered as ever.
TEST_F(SqlLinkTest, AHungSqlServerLeavesTheHeartbeatAnswered)
{
    QTcpServer hung;
    ASSERT_TRUE(hung.listen(QHostAddress::LocalHost));
    wire(QStringLiteral("FreeTDS"));
    bench->sql->setLoginTimeoutSeconds(8);
    QSignalSpy attempt(bench->sql.get(), &mod_sql::connectFinished);
    // Read as the attempt ends: the next tick may start the next attempt before the test looks.
    std::optional<std::pair<qint16, qint16>> statesAtEnd;
    QObject::connect(bench->sql.get(), &mod_sql::connectFinished, bench->sql.get(), [&] {
        if (!statesAtEnd)
            statesAtEnd = {ts.state.appSettings.ado_system.state, ts.state.appSettings.ado_core.state};
    });
    QString heartbeats;
    for (int i = 0; i < 3; ++i)
        heartbeats += QStringLiteral("sleep 700\nsend HLO\nexpect ACK timeout=1000\n");
    ASSERT_TRUE(serve(QStringLiteral("expect_connect\nexpect LGR\n") +
                      sendLine(packets::LGT(answer(QStringLiteral("127.0.0.1,%1").arg(hung.serverPort())))) +
                      QStringLiteral("expect ACK\n") + heartbeats));
    startHost();
    ASSERT_TRUE(scenarioPassed());
    // The attempt had begun before the first heartbeat and was still waiting after the last.
    const QStringList log = ts.logTexts();
    EXPECT_LT(log.indexOf(QStringLiteral("mod_sql:sql_connect(), Connecting to 127.0.0.1,%1, KV_SYSTEM")
                              .arg(hung.serverPort())),
              log.indexOf(QStringLiteral("SENDING HEARTBEAT ACK")));
    EXPECT_TRUE(spinUntil([&hung] { return hung.hasPendingConnections(); }, 100));
    EXPECT_TRUE(attempt.isEmpty());

    ASSERT_TRUE(
        spinUntil([&attempt] { return !attempt.isEmpty(); }, bench->sql->attemptLimitMs() + kLoadSlackMs));
    ASSERT_TRUE(statesAtEnd);
    EXPECT_EQ(statesAtEnd->first, 0);
    EXPECT_EQ(statesAtEnd->second, 0);
    EXPECT_TRUE(ts.logTexts().contains(
        QStringLiteral("mod_sql:sql_connect(), Failed to connect to 127.0.0.1,%1, KV_CORE")
            .arg(hung.serverPort())));
}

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
    QProcess ps;
    ps.start(QStringLiteral("ps"), {QStringLiteral("-eo"), QStringLiteral("args")});
    ASSERT_TRUE(ps.waitForFinished(5000));
    const QByteArray processes = ps.readAllStandardOutput();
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
    QProcess ps;
    ps.start(QStringLiteral("ps"), {QStringLiteral("-eo"), QStringLiteral("args")});
    ASSERT_TRUE(ps.waitForFinished(5000));
    const QByteArray processes = ps.readAllStandardOutput();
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

// A wrong SQL password: both links fail with their lines, the copy is skipped with its error,
// the version stays as it was and the client still logs in again.
TEST_F(SqlLinkTest, LgsWithAWrongSqlPasswordStillLogsInAgain)
{
    PostgresServer postgres(ts.sandbox.file(QStringLiteral("pg")), kRole, kSqlPassword);
    if (!postgres.available())
        GTEST_SKIP() << "needs the PostgreSQL server programs";
    wire(QStringLiteral("PostgreSQL Unicode"));
    const QString sqlServer = QStringLiteral("127.0.0.1,%1").arg(postgres.port());
    const QString wrongPassword = QStringLiteral("not the password");
    packets::LoginAnswer lgs = answer(sqlServer);
    lgs.sql_pwd = scrambled(wrongPassword);
    ASSERT_TRUE(serve(QStringLiteral("expect_connect\nexpect LGR 1=alice 5=0\n") +
                      sendLine(packets::LGS(lgs, QStringLiteral("40"), QStringLiteral("z"))) +
                      QStringLiteral("expect_close timeout=10000\n"
                                     "expect_connect timeout=30000\n"
                                     "expect LGR 1=alice 5=0\n")));
    startHost();
    ASSERT_TRUE(scenarioPassed());

    const QStringList log = ts.logTexts();
    for (const char* database : {"KV_SYSTEM", "KV_CORE"})
        EXPECT_TRUE(log.contains(QStringLiteral("mod_sql:sql_connect(), Failed to connect to ") + sqlServer +
                                 QStringLiteral(", ") + QLatin1String(database)));
    EXPECT_EQ(log.filter(QStringLiteral("sync_sql() error - ")).size(), 1);
    EXPECT_FALSE(log.join('\n').contains(wrongPassword));
    EXPECT_EQ(sqliteShell(ts.state.appSettings.SysPath + QStringLiteral("kv_core_client.mdb"),
                          QStringLiteral("SELECT count(*) FROM db_version")),
              QStringLiteral("0"));
}
