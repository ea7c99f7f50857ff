// The directory copy that "LGS" asks for, through the host window wired to the real SQL Server
// link as the program wires it, from a real remote directory.
#include "common/eventlog.h"
#include "protocol/fields.h"
#include "sqllinkhost.h"
#include "support/servers.h"
#include "sync/odbc.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace connection_testkit;
using namespace testing_support;
using remote_directory::Dialect;

namespace {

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
