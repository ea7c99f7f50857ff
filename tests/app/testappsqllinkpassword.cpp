// A wrong SQL password in the server's "LGS", through the host window wired to the real SQL Server
// link as the program wires it, against a real PostgreSQL server.
#include "sqllinkhost.h"
#include "support/servers.h"

#include <gtest/gtest.h>

using namespace connection_testkit;
using namespace testing_support;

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
