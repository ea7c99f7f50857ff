/*
 * Exercises mod_sql against a real PostgreSQL server on loopback, reached through the ODBC driver
 * name that the settings give for SQL Server. The suite shares one server and its folder, while
 * the fixture gives every test new tables, an ini file and login settings. A test then builds
 * mod_sql, puts a spy on its signals, calls sql_connect() and waits for connectFinished before it
 * reads the log or the two link states. The last test points the same settings at a listener that
 * stays silent and measures whether the event loop keeps turning.
 */
#include "settings/inifile.h"
#include "support/ownclock.h"
#include "support/servers.h"
#include "support/testsupport.h"
#include "sync/sqllink.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <memory>

using namespace testing_support;

namespace {

const QString kRole = QStringLiteral("dvsql");
// Semicolon, braces, quote and blank all matter to the parser of an ODBC connection string, so
// this password gets through only if it is quoted properly.
const QString kPassword = QStringLiteral("p;w}d 'x{");

class PostgresLink : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The folder comes first because the server is given its path.
        s_folder = std::make_unique<QTemporaryDir>();
        s_server = std::make_unique<PostgresServer>(s_folder->path(), kRole, kPassword);
    }
    static void TearDownTestSuite()
    {
        // Reverse order of the setup: the server must be gone before the folder it was given is
        // deleted.
        s_server.reset();
        s_folder.reset();
    }
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp at once and the test body does not run, so nothing below
        // needs to handle a missing server.
        if (!s_server->available())
            GTEST_SKIP() << "needs the PostgreSQL server programs";
        // The databases outlive a single test, and one test drops testme from KV_CORE. Dropping
        // and creating it here makes the tests independent of their order.
        for (const char* database : {"KV_SYSTEM", "KV_CORE"})
            ASSERT_TRUE(s_server->sql(QString::fromLatin1(database),
                                      "DROP TABLE IF EXISTS testme; CREATE TABLE testme (x int);"));
        IniFile ini;
        const QString path = t.state.appSettings.SysPath + t.state.ini_file;
        // The settings below keep the driver name "SQL Server"; this entry pairs it with the
        // PostgreSQL driver. Both places must use the same name.
        ini.setValue(QStringLiteral("odbc"), QStringLiteral("SQL Server"),
                     QStringLiteral("PostgreSQL Unicode"));
        ini.save(path);
        t.state.appSettings.sql_server.driver = QStringLiteral("SQL Server");
        // SQL Server's address form, with a comma before the port. The expected log lines repeat
        // it.
        t.state.appSettings.sql_server.server = QStringLiteral("127.0.0.1,%1").arg(s_server->port());
        t.state.appSettings.sql_server.uid = kRole;
        t.state.appSettings.sql_server.pwd = kPassword;
    }
    QString log() const { return t.logTexts().join(QLatin1Char('\n')); }

    static std::unique_ptr<QTemporaryDir> s_folder;
    static std::unique_ptr<PostgresServer> s_server;
    TestState t;
};

std::unique_ptr<QTemporaryDir> PostgresLink::s_folder;
std::unique_ptr<PostgresServer> PostgresLink::s_server;

} // namespace

// One run goes through connect, a good connection test and a failed one, since the last two need
// the links that the first opened.
TEST_F(PostgresLink, QuotedPasswordConnectsAndALostTestObjectClosesBothLinks)
{
    mod_sql sql(t.state);
    QSignalSpy connected(&sql, &mod_sql::connectFinished);
    QSignalSpy tested(&sql, &mod_sql::connectionTested);
    sql.sql_connect();
    ASSERT_TRUE(testing_support::waitForOwn(connected, sql.attemptLimitMs() + kLoadSlackMs));
    const QString where = QStringLiteral("127.0.0.1,%1, ").arg(s_server->port());
    EXPECT_TRUE(log().contains(QStringLiteral("mod_sql:sql_connect(), Connected to ") + where +
                               QStringLiteral("KV_SYSTEM")))
        << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("mod_sql:sql_connect(), Connected to ") + where +
                               QStringLiteral("KV_CORE")));
    EXPECT_EQ(t.state.appSettings.ado_system.state, 1);
    EXPECT_EQ(t.state.appSettings.ado_core.state, 1);

    sql.sql_stable_connection();
    ASSERT_TRUE(testing_support::waitForOwn(tested, 10000));
    EXPECT_TRUE(tested.takeFirst().at(0).toBool());

    // The links themselves stay up; only the table is gone. The next test therefore fails with
    // SQLSTATE 42P01, undefined table, and that alone must count as a lost connection.
    ASSERT_TRUE(s_server->sql(QStringLiteral("KV_CORE"), "DROP TABLE testme;"));
    sql.sql_stable_connection();
    ASSERT_TRUE(testing_support::waitForOwn(tested, 10000));
    EXPECT_FALSE(tested.takeFirst().at(0).toBool());
    // The checks count from the end: with n lines, n-3 is the loss and n-2 and n-1 are the two
    // disconnects, system before core. A line logged after them would shift all three.
    const QStringList texts = t.logTexts();
    EXPECT_TRUE(texts.at(texts.size() - 3).startsWith(QStringLiteral("SQL Server connection lost. [42P01]")))
        << log().toStdString();
    EXPECT_EQ(texts.mid(texts.size() - 2),
              QStringList({QStringLiteral("mod_sql:sql_disconnect(), Disconnecting from KV_SYSTEM"),
                           QStringLiteral("mod_sql:sql_disconnect(), Disconnecting from KV_CORE")}));
    EXPECT_EQ(t.state.appSettings.ado_system.state, 0);
    // The log still holds the connect lines too, so this covers the whole run.
    EXPECT_FALSE(log().contains(kPassword));
}

TEST_F(PostgresLink, WrongPasswordFailsCleanly)
{
    // Replaces the fixture's password before mod_sql is built. It also holds a semicolon and a
    // brace, so the refusal has to come from the server's password check and not from a broken
    // connection string.
    t.state.appSettings.sql_server.pwd = QStringLiteral("not;the}password");
    mod_sql sql(t.state);
    QSignalSpy connected(&sql, &mod_sql::connectFinished);
    sql.sql_connect();
    ASSERT_TRUE(testing_support::waitForOwn(connected, sql.attemptLimitMs() + kLoadSlackMs));
    const QString where = QStringLiteral("127.0.0.1,%1, ").arg(s_server->port());
    const QStringList texts = t.logTexts();
    // Positions are counted from the start of the log: the server's reason is at 3, the result for
    // KV_SYSTEM at 4 and that for KV_CORE three lines later at 7. An extra line logged earlier
    // breaks these checks.
    EXPECT_EQ(texts.at(4), QStringLiteral("mod_sql:sql_connect(), Failed to connect to ") + where +
                               QStringLiteral("KV_SYSTEM"));
    EXPECT_EQ(texts.at(7), QStringLiteral("mod_sql:sql_connect(), Failed to connect to ") + where +
                               QStringLiteral("KV_CORE"));
    EXPECT_TRUE(texts.at(3).contains(QStringLiteral("password authentication failed")))
        << log().toStdString();
    EXPECT_FALSE(log().contains(QStringLiteral("not;the}password")));
    EXPECT_EQ(t.state.appSettings.ado_system.state, 0);
    EXPECT_EQ(t.state.appSettings.ado_core.state, 0);
}

TEST_F(PostgresLink, HungServerNeverStopsTheEventLoop)
{
    // Accepts every connection and never says a word.
    QTcpServer hung;
    // Port 0 lets the system choose a free port, so serverPort() has a usable value only after
    // listen().
    ASSERT_TRUE(hung.listen(QHostAddress::LocalHost, 0));
    t.state.appSettings.sql_server.server = QStringLiteral("127.0.0.1,%1").arg(hung.serverPort());
    mod_sql sql(t.state);
    sql.setLoginTimeoutSeconds(2);
    QSignalSpy connected(&sql, &mod_sql::connectFinished);

    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(20);
    // With a free event loop the gap stays near 20 ms. A connect that blocked for its 2 s login
    // timeout would show up as a gap of about 2000, well over the limit of 1000 below. The lambda
    // holds references to longestGap and sinceTick, which are declared before the ticker and so
    // outlive it.
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap = qMax(longestGap, sinceTick.restart()); });
    QElapsedTimer attempt;
    attempt.start();
    // Must run before the ticker starts, because restart() needs a timer that has been started.
    sinceTick.start();
    ticker.start();
    sql.sql_connect();
    // Ten more calls over about one second, all while the first attempt still waits. The count of
    // two "Connecting to" lines below, one for each database, shows that none of them began
    // another attempt.
    for (int i = 0; i < 10; ++i) {
        QTest::qWait(100);
        sql.sql_connect(); // the tick's retries wait for the attempt under way
    }
    ASSERT_TRUE(testing_support::waitForOwn(connected, sql.attemptLimitMs() + kLoadSlackMs));
    // libpq counts the login timeout in whole seconds of the wall clock: an attempt ends once the
    // clock's second reaches its start's second plus 2, so each of the two waits more than 1 s, and
    // on a loaded machine often well short of 2 s.
    const qint64 ms = attempt.elapsed();
    testing_support::reportMs("attempt_ms", "both attempts on the hung server", ms);
    EXPECT_GT(ms, 2000) << "an attempt did not wait for the hung server";
    EXPECT_LT(longestGap, 1000);
    EXPECT_EQ(t.logTexts().filter(QStringLiteral("Connecting to")).size(), 2);
    EXPECT_EQ(t.logTexts().filter(QStringLiteral("Failed to connect to")).size(), 2);
}
