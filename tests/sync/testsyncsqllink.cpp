/*
 * Checks the way from the SQL settings to two open database links: building the ODBC connection
 * string, mapping the driver name, then connecting, testing and reading through mod_sql. Its
 * requests report their result by signal, so the tests attach spies first, make the call and wait
 * for the signal before they look at the outcome. A connect made while another attempt is running
 * starts nothing, which makes the waiting part of the required order. Where a connection has to
 * succeed, the SQLite ODBC driver takes the place of a server.
 */
#include "settings/inifile.h"
#include "support/ownclock.h"
#include "support/testsupport.h"
#include "sync/odbc.h"
#include "sync/remoteado.h"
#include "sync/sqllink.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Fills the four fields that a connection needs and leaves any others at their defaults. The
// arguments are C strings that end at the first null character, so a test that wants one inside a
// field must add it afterwards.
sql_connection record(const char* driver, const char* server, const char* uid, const char* pwd)
{
    sql_connection r;
    r.driver = QString::fromLatin1(driver);
    r.server = QString::fromLatin1(server);
    r.uid = QString::fromLatin1(uid);
    r.pwd = QString::fromLatin1(pwd);
    return r;
}

// Makes an SQLite database file through the SQLite ODBC driver itself.
void sqliteDatabase(const QString& path, const QStringList& statements)
{
    odbc::Connection connection;
    QString error;
    ASSERT_TRUE(connection.open(QStringLiteral("Driver=SQLite3;Database=") + path, 5, &error))
        << error.toStdString();
    for (const QString& sql : statements) {
        odbc::Statement statement(connection);
        ASSERT_TRUE(statement.execDirect(sql)) << statement.error().toStdString();
    }
}

// Maps the driver name `from` to the installed driver `to`. The file is loaded first so that its
// other settings survive the save. Call this before connecting, as the mapping is looked up in the
// file on disk.
void setOdbcMapping(TestState& t, const QString& from, const QString& to)
{
    IniFile ini;
    const QString path = t.state.appSettings.SysPath + t.state.ini_file;
    ini.load(path);
    ini.setValue(QStringLiteral("odbc"), from, to);
    ini.save(path);
}

} // namespace

TEST(RemoteAdo, ConnectionStringQuotesOnlyWhereNeededAndRefusesLineBreaks)
{
    struct Case
    {
        const char* driver;
        sql_connection in;
        const char* expected; // nullptr: refused
    };
    // A value goes into braces when it has a semicolon, braces or an outer space, and a closing
    // brace inside is doubled: x}y{ becomes {x}}y{}. For FreeTDS and PostgreSQL a server text such
    // as "host, 50123" is split at the comma into server=host and port=50123, while for SQLite3 it
    // stays whole. TDS_Version is added for FreeTDS. The last case looks valid here and gets its
    // bad character in the loop.
    const Case cases[] = {
        {"FreeTDS", record("", "db1", "sa", "plain"),
         "uid=sa;pwd=plain;server=db1;driver=FreeTDS;database=;TDS_Version=7.4;"},
        {"FreeTDS", record("", "10.0.0.5,1433", "sa", "a;b"),
         "uid=sa;pwd={a;b};server=10.0.0.5;port=1433;driver=FreeTDS;database=;TDS_Version=7.4;"},
        {"PostgreSQL Unicode", record("", "host, 50123", "u", "x}y{"),
         "uid=u;pwd={x}}y{};server=host;port=50123;driver=PostgreSQL Unicode;database=;"},
        {"SQLite3", record("", "host,1433", " u", "p "),
         "uid={ u};pwd={p };server=host,1433;driver=SQLite3;database=;"},
        {"FreeTDS", record("", "db1", "sa", "a\rb"), nullptr},
        {"FreeTDS", record("", "db1", "sa\n", "p"), nullptr},
        {"FreeTDS", record("", "db1", "sa", "p"), nullptr},
    };
    int index = 0;
    for (Case c : cases) {
        // The comparison also raises index, so 6 means the seventh case, while the failure
        // messages below count from 1.
        if (index++ == 6)
            c.in.server += QChar(0);
        QString out;
        QString error;
        const bool ok = cls_remote_ado::connection_string(c.in, QString::fromLatin1(c.driver), &out, &error);
        if (!c.expected) {
            EXPECT_FALSE(ok) << index;
            // A refusal must not reveal the password. The last two cases use the password p, so
            // their message cannot contain that lowercase letter at all.
            EXPECT_FALSE(error.contains(c.in.pwd)) << index;
            continue;
        }
        ASSERT_TRUE(ok) << index;
        EXPECT_EQ(out, QString::fromLatin1(c.expected)) << index;
    }
}

TEST(RemoteAdo, DriverNamesMapThroughTheSettingsAndMustBeInstalled)
{
    TestState t;
    const QString ini = t.state.appSettings.SysPath + t.state.ini_file;
    // Before the test sets a mapping, SQL Server leads to FreeTDS, with or without braces around
    // the name. SQLite3 passes through unchanged.
    EXPECT_EQ(mapped_odbc_driver(ini, QStringLiteral("SQL Server")), QStringLiteral("FreeTDS"));
    EXPECT_EQ(mapped_odbc_driver(ini, QStringLiteral("{SQL Server}")), QStringLiteral("FreeTDS"));
    EXPECT_EQ(mapped_odbc_driver(ini, QStringLiteral("SQLite3")), QStringLiteral("SQLite3"));
    setOdbcMapping(t, QStringLiteral("SQL Server"), QStringLiteral("PostgreSQL Unicode"));
    EXPECT_EQ(mapped_odbc_driver(ini, QStringLiteral("SQL Server")), QStringLiteral("PostgreSQL Unicode"));

    // The stale entry shows that the list is replaced, not extended. The three drivers named below
    // must be installed on the machine that runs the test.
    QStringList box{QStringLiteral("stale")};
    cls_remote_ado().list_odbc_drivers(box);
    EXPECT_FALSE(box.contains(QStringLiteral("stale")));
    for (const char* name : {"FreeTDS", "PostgreSQL Unicode", "SQLite3"})
        EXPECT_TRUE(box.contains(QString::fromLatin1(name))) << name << box.join(',').toStdString();
}

TEST(SqlLink, EmptySettingsMakeNoAttemptAndNoLogLine)
{
    const sql_connection full = record("SQLite3", "h", "u", "p");
    // Each pass blanks one of the four fields through a member pointer and keeps the other three,
    // so a single empty field must be enough to prevent the attempt.
    for (QString sql_connection::*field :
         {&sql_connection::driver, &sql_connection::server, &sql_connection::uid, &sql_connection::pwd}) {
        TestState t;
        t.state.appSettings.sql_server = full;
        t.state.appSettings.sql_server.*field = QString();
        mod_sql sql(t.state);
        sql.sql_connect();
        EXPECT_FALSE(sql.connectPending());
        // Gives the event loop time to deliver late work, so that a delayed attempt would show up
        // in the log.
        QTest::qWait(50);
        EXPECT_TRUE(t.logTexts().isEmpty());
    }
}

// Even an attempt that must fail shows the order of the steps: both links are closed, then
// KV_SYSTEM and KV_CORE are tried in turn, and the failure of the first does not stop the second.
TEST(SqlLink, UnknownDriverOpensNothingAndTheTunnelPortIsStoredBack)
{
    TestState t;
    AppSettings& s = t.state.appSettings;
    s.sql_server = record("NoSuchDriver", "sqlhost,1433", "dv", "secretpw");
    s.SSH_SQL.ssh_host = QStringLiteral("gate");
    s.SSH_SQL.password_decoded = 1;
    s.SSH_SQL.randomPort_sql = 50123;
    mod_sql sql(t.state);
    QSignalSpy finished(&sql, &mod_sql::connectFinished);
    sql.sql_connect();
    // Checked before waiting, because the call itself replaces 1433 with the tunnel's port and
    // writes the text back to the settings.
    EXPECT_EQ(s.sql_server.server, QStringLiteral("sqlhost, 50123"));
    sql.sql_connect(); // while the first attempt runs: no second one
    ASSERT_TRUE(testing_support::waitForOwn(finished, sql.attemptLimitMs() + testing_support::kLoadSlackMs));
    const QString where = QStringLiteral("sqlhost, 50123, ");
    const QString error =
        QStringLiteral("cls_remote_ado:ado_connect() error - ODBC driver NoSuchDriver is not installed");
    // The exact list also proves that the second sql_connect call did nothing, as another attempt
    // would have added lines.
    EXPECT_EQ(t.logTexts(), QStringList({QStringLiteral("mod_sql:sql_disconnect(), ") + where +
                                             QStringLiteral("KV_SYSTEM is not connected"),
                                         QStringLiteral("mod_sql:sql_disconnect(), ") + where +
                                             QStringLiteral("KV_CORE is not connected"),
                                         QStringLiteral("mod_sql:sql_connect(), Connecting to ") + where +
                                             QStringLiteral("KV_SYSTEM"),
                                         error,
                                         QStringLiteral("mod_sql:sql_connect(), Failed to connect to ") +
                                             where + QStringLiteral("KV_SYSTEM"),
                                         QStringLiteral("mod_sql:sql_connect(), Connecting to ") + where +
                                             QStringLiteral("KV_CORE"),
                                         error,
                                         QStringLiteral("mod_sql:sql_connect(), Failed to connect to ") +
                                             where + QStringLiteral("KV_CORE")}));
    EXPECT_EQ(s.ado_system.state, 0);
    EXPECT_EQ(s.ado_core.state, 0);

    // A later port replaces the earlier one; a server text without a comma keeps its own port.
    s.SSH_SQL.randomPort_sql = 50200;
    sql.sql_connect();
    EXPECT_EQ(s.sql_server.server, QStringLiteral("sqlhost, 50200"));
    // This attempt must finish before the next connect, which would otherwise be ignored.
    ASSERT_TRUE(testing_support::waitForOwn(finished, sql.attemptLimitMs() + testing_support::kLoadSlackMs));
    s.sql_server.server = QStringLiteral("sqlhost");
    sql.sql_connect();
    EXPECT_EQ(s.sql_server.server, QStringLiteral("sqlhost"));
    ASSERT_TRUE(testing_support::waitForOwn(finished, sql.attemptLimitMs() + testing_support::kLoadSlackMs));
    EXPECT_FALSE(t.logTexts().join(QLatin1Char('\n')).contains(QStringLiteral("secretpw")));
}

// Takes one mod_sql object through connecting, a health test, account reads, a separate settings
// test and the loss of its links. The steps cannot be reordered freely, since later ones expect
// the link state that earlier ones left.
TEST(SqlLink, SqliteDriverConnectTestReadAndLoss)
{
    TestState t;
    const QString previous = QDir::currentPath();
    // The SQLite driver takes the database name as a file name in the current folder.
    ASSERT_TRUE(QDir::setCurrent(t.sandbox.path()));
    for (const char* name : {"KV_SYSTEM", "KV_CORE"}) {
        sqliteDatabase(
            t.sandbox.file(QString::fromLatin1(name)),
            {QStringLiteral("CREATE TABLE testme (x INTEGER)"),
             QStringLiteral("CREATE TABLE c_users (public_id TEXT, account_info TEXT)"),
             QStringLiteral("INSERT INTO c_users VALUES ('AB12', 'Line 1' || char(7) || 'Café ''x''')"),
             QStringLiteral("INSERT INTO c_users VALUES ('NUL1', NULL)")});
    }
    setOdbcMapping(t, QStringLiteral("SQL Server"), QStringLiteral("SQLite3"));
    AppSettings& s = t.state.appSettings;
    s.sql_server = record("SQL Server", "localhost", "dv", "pw");
    mod_sql sql(t.state);
    QSignalSpy connected(&sql, &mod_sql::connectFinished);
    QSignalSpy tested(&sql, &mod_sql::connectionTested);
    QSignalSpy read(&sql, &mod_sql::accountInfoRead);

    sql.sql_connect();
    ASSERT_TRUE(testing_support::waitForOwn(connected, sql.attemptLimitMs() + testing_support::kLoadSlackMs));
    // The first two lines come from closing the links before the attempt and are skipped.
    EXPECT_EQ(t.logTexts().mid(2),
              QStringList({QStringLiteral("mod_sql:sql_connect(), Connecting to localhost, KV_SYSTEM"),
                           QStringLiteral("mod_sql:sql_connect(), Connected to localhost, KV_SYSTEM"),
                           QStringLiteral("mod_sql:sql_connect(), Connecting to localhost, KV_CORE"),
                           QStringLiteral("mod_sql:sql_connect(), Connected to localhost, KV_CORE")}));
    EXPECT_EQ(s.ado_system.state, 1);
    EXPECT_EQ(s.ado_core.state, 1);

    sql.sql_stable_connection();
    ASSERT_TRUE(testing_support::waitForOwn(tested, 10000));
    EXPECT_TRUE(tested.takeFirst().at(0).toBool());
    EXPECT_EQ(
        t.logTexts().last(),
        QStringLiteral("mod_sql:sql_stable_connection() Testing connection to localhost, current state = 1"));

    sql.read_account_info(QStringLiteral("AB12"));
    ASSERT_TRUE(testing_support::waitForOwn(read, 10000));
    // Position 1 tells whether the account was found, 2 holds its text and 3 the error. The bell
    // character from char(7) and the accented letter must arrive unchanged.
    QList<QVariant> answer = read.takeFirst();
    EXPECT_TRUE(answer.at(1).toBool());
    EXPECT_EQ(answer.at(2).toString(), QStringLiteral("Line 1\aCafé 'x'"));
    EXPECT_TRUE(answer.at(3).toString().isEmpty());
    // An unknown id is an answer, not an error: nothing is found, the error text is empty and the
    // links stay open.
    sql.read_account_info(QStringLiteral("ZZ99"));
    ASSERT_TRUE(testing_support::waitForOwn(read, 10000));
    answer = read.takeFirst();
    EXPECT_FALSE(answer.at(1).toBool());
    EXPECT_TRUE(answer.at(3).toString().isEmpty());
    EXPECT_EQ(s.ado_system.state, 1);

    // The settings dialog's test uses a connection of its own and leaves the links alone.
    QSignalSpy checked(&sql, &mod_sql::connectionChecked);
    sql_connection typed = record("SQL Server", "localhost", "dv", "pw");
    sql.test_connection(typed);
    ASSERT_TRUE(testing_support::waitForOwn(checked, 10000));
    EXPECT_TRUE(checked.takeFirst().at(0).toBool());
    // A blank server is refused with a message, and the open links are again left alone.
    typed.server.clear();
    sql.test_connection(typed);
    ASSERT_TRUE(testing_support::waitForOwn(checked, 10000));
    const QList<QVariant> blank = checked.takeFirst();
    EXPECT_FALSE(blank.at(0).toBool());
    EXPECT_EQ(blank.at(1).toString(), QStringLiteral("Connection Server is Blank "));
    EXPECT_EQ(s.ado_system.state, 1);

    // A null account is a failed read: both links close after the answer.
    sql.read_account_info(QStringLiteral("NUL1"));
    ASSERT_TRUE(testing_support::waitForOwn(read, 10000));
    EXPECT_EQ(read.takeFirst().at(3).toString(), QStringLiteral("account_info is null"));
    // The links close after the signal has been sent, so their state has to be waited for and
    // cannot be checked at once.
    EXPECT_TRUE(
        testing_support::waitForOwn([&] { return s.ado_system.state == 0 && s.ado_core.state == 0; }, 5000));
    EXPECT_EQ(t.logTexts().mid(t.logTexts().size() - 2),
              QStringList({QStringLiteral("mod_sql:sql_disconnect(), Disconnecting from KV_SYSTEM"),
                           QStringLiteral("mod_sql:sql_disconnect(), Disconnecting from KV_CORE")}));

    // The health test with both links closed fails and says so, as it does without settings.
    const qsizetype before = t.logTexts().size();
    sql.sql_stable_connection();
    ASSERT_TRUE(testing_support::waitForOwn(tested, 10000));
    EXPECT_FALSE(tested.takeFirst().at(0).toBool());
    EXPECT_EQ(t.logTexts().mid(before),
              QStringList(
                  {QStringLiteral(
                       "mod_sql:sql_stable_connection() Testing connection to localhost, current state = 0"),
                   QStringLiteral(
                       "mod_sql:sql_stable_connection() Testing connection to localhost, current state = 0"),
                   QStringLiteral("SQL Server connection lost. the connection is closed"),
                   QStringLiteral("mod_sql:sql_disconnect(), localhost, KV_SYSTEM is not connected"),
                   QStringLiteral("mod_sql:sql_disconnect(), localhost, KV_CORE is not connected")}));
    QDir::setCurrent(previous);
}
