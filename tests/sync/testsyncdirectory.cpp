/*
 * Runs the directory sync against two SQLite files that play the remote databases, then compares
 * the local files and the log with expected values. The fixture moves into a sandbox folder and
 * creates the remote tables there; a test fills them with rows, connects the bench and calls sync.
 * Two tests instead hand single tables to sync_table with their own ODBC connection and log
 * collector. Rows must be in place before the sync, and earlier log lines are discarded where
 * lines are compared by position.
 */
#include "remotedirectory.h"
#include "support/testsupport.h"
#include "sync/odbc.h"
#include "syncfixture.h"

#include <QDir>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

using namespace testing_support;
using remote_directory::Dialect;

namespace {

// The remote directory in two SQLite files "KV_SYSTEM" and "KV_CORE", reached through the SQLite
// ODBC driver, which takes the database name as a file in the current folder.
class SqliteDirectory : public ::testing::Test
{
protected:
    // The folder change must come before the first remote() call, since the driver looks for the
    // bare database name in the current folder. gtest runs TearDown even after a fatal failure
    // here, so the old folder is saved first.
    void SetUp() override
    {
        m_previous = QDir::currentPath();
        QDir().mkpath(t.sandbox.file(QStringLiteral("remote")));
        ASSERT_TRUE(QDir::setCurrent(t.sandbox.file(QStringLiteral("remote"))));
        for (const QString& table : remote_directory::tables()) {
            QString create = remote_directory::createTable(table, Dialect::Sqlite);
            // A remote column that differs from the local one only in letter case.
            if (table == QLatin1String("c_teams"))
                create.replace(QStringLiteral("\"team_members\""), QStringLiteral("\"Team_Members\""));
            remote(table, create);
        }
        bench = std::make_unique<SyncBench>(t, QStringLiteral("SQLite3"), QStringLiteral("localhost"),
                                            QStringLiteral("dv"), QStringLiteral("pw"));
        t.state.lUser.public_id = QStringLiteral("OP01");
        t.state.lUser.account_name = QStringLiteral("Operator");
        t.state.appSettings.sync_db_version = QStringLiteral("7.25");
    }
    void TearDown() override { QDir::setCurrent(m_previous); }

    // Runs one statement in the remote database that owns the table, over a connection opened for
    // this call. ASSERT macros return from the function they stand in, which is why the helper
    // returns void. The statement is declared after the connection and so is destroyed before it.
    void remote(const QString& table, const QString& sql)
    {
        odbc::Connection connection;
        QString error;
        ASSERT_TRUE(connection.open(
            QStringLiteral("Driver=SQLite3;Database=") + remote_directory::databaseOf(table), 5, &error))
            << error.toStdString();
        odbc::Statement statement(connection);
        ASSERT_TRUE(statement.execDirect(sql)) << statement.error().toStdString() << sql.toStdString();
    }
    // Inserts remote rows 1 to `rows`. The override gets the column name, row number and default
    // value, and returns SQL text: a string must bring its own quotes, as in 'L1', while a number
    // such as 4 stands bare. Without an override the default values go in.
    void fill(const QString& table, int rows,
              const std::function<QString(const QString&, int, const QString&)>& override = {})
    {
        QString insert = remote_directory::insertRows(table, 1, rows, Dialect::Sqlite, override);
        if (table == QLatin1String("c_teams"))
            insert.replace(QStringLiteral("\"team_members\""), QStringLiteral("\"Team_Members\""));
        remote(table, insert);
    }

    // Declared before bench, which is built on it: members are destroyed in reverse order, so the
    // bench goes first.
    TestState t;
    std::unique_ptr<SyncBench> bench;
    QString m_previous;
};

} // namespace

TEST_F(SqliteDirectory, CopiesEveryTableThenRecordsTheVersionPurgesAndDropsConnectionProfiles)
{
    // Row counts in the order of remote_directory::tables(), which is also the order of the log
    // below. The logged counts equal these except for c_users, where 6 remote rows give 5 records
    // because row 3 has profile_type 4.
    const int rows[] = {3, 2, 2, 3, 2, 2, 4, 3, 5, 6};
    for (int i = 0; i < 10; ++i) {
        fill(remote_directory::tables().at(i), rows[i],
             [](const QString& column, int row, const QString& value) {
                 if (column == QLatin1String("profile_type"))
                     return row == 3 ? QStringLiteral("4") : QStringLiteral("0");
                 if (column == QLatin1String("image_data"))
                     return QStringLiteral("X'0102'");
                 return value;
             });
    }
    // Both planted rows exist only locally: CN01 has the profile type that the sync drops, and
    // server 99 has no remote counterpart.
    SQLite::Database& system = *bench->databases->db_system();
    system.exec(
        "INSERT INTO c_users (public_id, account_name, profile_type) VALUES ('CN01', 'Connection', 4)");
    bench->databases->db_core()->exec("INSERT INTO c_servers (server_id, server_name) VALUES ('99', 'old')");

    ASSERT_TRUE(bench->connect());
    bench->newLines();
    ASSERT_TRUE(bench->sync()) << bench->t.logTexts().join('\n').toStdString();

    const QStringList lines = bench->newLines();
    const QStringList expected{QStringLiteral("modsync:sync_sql()"),
                               QStringLiteral("sync_core:User Profile -"),
                               QStringLiteral("OP01 Operator"),
                               QStringLiteral(" "),
                               QStringLiteral(" "),
                               QStringLiteral("sync_table() Table actions, 3 Records to Process"),
                               QStringLiteral("sync_table() Table c_brell_connections, 2 Records to Process"),
                               QStringLiteral("All Locations and All Departments"),
                               QStringLiteral("sync_table() Table c_locations, 2 Records to Process"),
                               QStringLiteral("sync_table() Table c_departments, 3 Records to Process"),
                               QStringLiteral("sync_table() Table c_server_components, 2 Records to Process"),
                               QStringLiteral("sync_table() Table c_servers, 2 Records to Process"),
                               QStringLiteral("sync_table() Table messagetype, 4 Records to Process"),
                               QStringLiteral("sync_table() Table c_teams, 3 Records to Process"),
                               QStringLiteral("sync_table() Table c_teams_members, 5 Records to Process"),
                               QStringLiteral("sync_table() Table c_users, 5 Records to Process")};
    // Compares just the leading lines, since others, among them those of the compaction, follow
    // the table copies.
    EXPECT_EQ(lines.mid(0, expected.size()), expected) << lines.join('\n').toStdString();

    SQLite::Database* core = bench->databases->db_core();
    EXPECT_EQ(bench->localCount(core, QStringLiteral("actions")), QStringLiteral("3"));
    EXPECT_EQ(bench->localCount(core, QStringLiteral("messagetype")), QStringLiteral("4"));
    // The planted server is gone, so the remote rows replaced the local ones instead of being
    // added to them.
    EXPECT_EQ(bench->local(core, QStringLiteral("SELECT server_name FROM c_servers ORDER BY 1")),
              QStringList({QStringLiteral("server_name00001"), QStringLiteral("server_name00002")}));
    // Asked for again instead of using the reference from before the sync, because compaction has
    // opened new handles since.
    SQLite::Database* sys = bench->databases->db_system();
    EXPECT_EQ(bench->local(sys, QStringLiteral("SELECT public_id FROM c_users ORDER BY 1")),
              QStringList({"0001", "0002", "0004", "0005", "0006"}));
    // image_data stays null although the remote row has a two-byte blob. The ifnull is needed
    // because joining text with null in SQL yields null for the whole string.
    EXPECT_EQ(
        bench->local(sys, QStringLiteral("SELECT account_name || '|' || external_sms || '|' || "
                                         "ifnull(image_data, 'none') FROM c_users WHERE public_id = '0005'")),
        QStringList{QStringLiteral("account_name00005|-1|none")});
    // Not copied: the remote column's name differs in letter case.
    EXPECT_EQ(bench->local(sys, QStringLiteral("SELECT count(*) FROM c_teams WHERE team_members IS NULL")),
              QStringList{QStringLiteral("3")});

    // One entry means the version was recorded once. Exact comparison works because 7.25 has an
    // exact binary form.
    EXPECT_EQ(bench->versions, std::vector<double>{7.25});
    EXPECT_EQ(t.state.lUser.db_version, 7.25);
    EXPECT_EQ(bench->purges, std::vector<QDate>{QDate(2026, 3, 6)});
    EXPECT_EQ(bench->local(sys, QStringLiteral("SELECT count(*) FROM c_users WHERE profile_type = 4")),
              QStringList{QStringLiteral("0")});
    // The four files are compacted in this order, after the tables.
    const QStringList started = lines.filter(QStringLiteral(": START"));
    EXPECT_EQ(started,
              QStringList({"db_compact_and_repair_core: START", "db_compact_and_repair_archive: START",
                           "db_compact_and_repair_messages: START", "db_compact_and_repair_system: START"}));
}

// Three syncs run on the same remote rows, with a different location or department each time. The
// local result of one is the starting state of the next, so their order matters.
TEST_F(SqliteDirectory, LocationRuleFiltersAndAnEmptyAnswerKeepsTheOldRows)
{
    fill(QStringLiteral("c_locations"), 2, [](const QString& column, int row, const QString& value) {
        return column == QLatin1String("location_id") ? QStringLiteral("'L%1'").arg(row) : value;
    });
    // D1 and D2 belong to L1, and D3 to L2.
    fill(QStringLiteral("c_departments"), 3, [](const QString& column, int row, const QString& value) {
        if (column == QLatin1String("location_id"))
            return row < 3 ? QStringLiteral("'L1'") : QStringLiteral("'L2'");
        return column == QLatin1String("department_id") ? QStringLiteral("'D%1'").arg(row) : value;
    });
    // Rows 1 to 4 sit in L1, but row 4 is a connection profile, which leaves 0001 to 0003 for that
    // location. The department is row % 2 + 1, so rows 1 and 3 get D2 and row 2 gets D1. L1
    // together with D2 therefore gives 0001 and 0003.
    fill(QStringLiteral("c_users"), 6, [](const QString& column, int row, const QString& value) {
        if (column == QLatin1String("location"))
            return row <= 4 ? QStringLiteral("'L1'") : QStringLiteral("'L2'");
        if (column == QLatin1String("department"))
            return QStringLiteral("'D%1'").arg(row % 2 + 1);
        if (column == QLatin1String("profile_type"))
            return row == 4 ? QStringLiteral("4") : QStringLiteral("0");
        return value;
    });
    for (const char* table : {"actions", "c_brell_connections", "c_server_components", "c_servers",
                              "messagetype", "c_teams", "c_teams_members"})
        fill(QString::fromLatin1(table), 1);
    ASSERT_TRUE(bench->connect());
    // Every sync compacts the files and so opens new handles.
    const auto sys = [&] { return bench->databases->db_system(); };

    // With no department set, the location alone filters, and the log shows empty parentheses for
    // the department.
    t.state.lUser.location_id = QStringLiteral("L1");
    bench->newLines();
    ASSERT_TRUE(bench->sync());
    EXPECT_TRUE(bench->newLines().contains(QStringLiteral("1 Location (L1) and All Departments ()")));
    EXPECT_EQ(bench->local(sys(), QStringLiteral("SELECT location_id FROM c_locations")), QStringList{"L1"});
    EXPECT_EQ(bench->local(sys(), QStringLiteral("SELECT department_id FROM c_departments ORDER BY 1")),
              QStringList({"D1", "D2"}));
    EXPECT_EQ(bench->local(sys(), QStringLiteral("SELECT public_id FROM c_users ORDER BY 1")),
              QStringList({"0001", "0002", "0003"}));

    t.state.lUser.department_id = QStringLiteral("D2");
    ASSERT_TRUE(bench->sync());
    EXPECT_TRUE(bench->newLines().contains(QStringLiteral("1 Location (L1) and 1 Department (D2)")));
    EXPECT_EQ(bench->local(sys(), QStringLiteral("SELECT department_id FROM c_departments")),
              QStringList{"D2"});
    EXPECT_EQ(bench->local(sys(), QStringLiteral("SELECT public_id FROM c_users ORDER BY 1")),
              QStringList({"0001", "0003"}));

    // A location with no remote rows: the local tables keep what they had.
    t.state.lUser.location_id = QStringLiteral("L9");
    // Still true: an empty answer is logged but does not count as a failure.
    ASSERT_TRUE(bench->sync());
    const QStringList lines = bench->newLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("sync_table() Table c_locations, No Records to Process")));
    EXPECT_TRUE(lines.contains(QStringLiteral("sync_table() Table c_users, No Records to Process")));
    EXPECT_EQ(bench->local(sys(), QStringLiteral("SELECT location_id FROM c_locations")), QStringList{"L1"});
    EXPECT_EQ(bench->localCount(sys(), QStringLiteral("c_users")), QStringLiteral("2"));
}

// Two of the four teams have a fault. A refused value costs the row just that field, while a
// duplicate key costs the whole row. Either way the source row is logged and the copy goes on.
TEST_F(SqliteDirectory, RefusedValuesAndRowsAreLoggedAndTheRestIsCopied)
{
    fill(QStringLiteral("c_teams"), 4, [](const QString& column, int row, const QString& value) {
        if (column == QLatin1String("team_name") && row == 3)
            return QStringLiteral("'team_name00001'"); // a duplicate key: the row is not stored
        if (column == QLatin1String("team_pid") && row == 2)
            return QStringLiteral("'TOOLONG'"); // refused: the row is stored without it
        return value;
    });
    ASSERT_TRUE(bench->connect());
    odbc::Connection connection;
    QString error;
    ASSERT_TRUE(connection.open(QStringLiteral("Driver=SQLite3;Database=KV_SYSTEM"), 5, &error));
    QStringList lines;
    // The callback collects the lines straight from sync_table, so the positions checked below are
    // not shifted by lines from connecting.
    sync_table(QStringLiteral("c_teams"), {QStringLiteral("SELECT * FROM c_teams"), {}},
               *bench->databases->db_system(), connection, [&](const QString& line) { lines << line; });

    // Row 3 is absent, and row 2 shows '-' in place of its refused team_pid. Row 4 proves that
    // copying went on after both faults.
    EXPECT_EQ(bench->local(
                  bench->databases->db_system(),
                  QStringLiteral("SELECT team_name || ':' || ifnull(team_pid, '-') FROM c_teams ORDER BY 1")),
              QStringList({"team_name00001:0001", "team_name00002:-", "team_name00004:0004"}));
    ASSERT_GE(lines.size(), 1);
    EXPECT_EQ(lines.at(0), QStringLiteral("sync_table() Table c_teams, 4 Records to Process"));
    // indexOf gives -1 when the line is missing. Requiring more than 1 covers that case and leaves
    // room for the count line at 0 and the error line just before this one.
    const qsizetype refused = lines.indexOf(QStringLiteral("sync_table() source  c_teams"));
    ASSERT_GT(refused, 1);
    EXPECT_TRUE(lines.at(refused - 1).startsWith(QStringLiteral("sync_table() error - team_pid")))
        << lines.join('\n').toStdString();
    EXPECT_EQ(lines.at(refused + 1), QStringLiteral("sync_table() Field  team_name, Value = team_name00002"));
    EXPECT_EQ(lines.filter(QStringLiteral("sync_table() source  c_teams")).size(), 2);
    EXPECT_TRUE(lines.contains(QStringLiteral("sync_table() Field  team_pid, Value = TOOLONG")));
    // Two reported rows, 2 and 3, with the six columns of c_teams each.
    EXPECT_EQ(lines.filter(QStringLiteral("sync_table() Field  ")).size(), 2 * 6);
}

// Fields are logged for a faulty row, so row 2 is broken on purpose; otherwise the checks that no
// secret is in the log would pass without testing anything.
TEST_F(SqliteDirectory, SecretColumnsAreNeitherStoredNorLogged)
{
    // Row 2 of each table has a refused value, so its fields are logged.
    fill(QStringLiteral("c_server_components"), 2, [](const QString& column, int row, const QString& value) {
        if (column == QLatin1String("user_password"))
            return QStringLiteral("'S3cret-pw'");
        return column == QLatin1String("public_id") && row == 2 ? QStringLiteral("'TOOLONG'") : value;
    });
    fill(QStringLiteral("c_users"), 2, [](const QString& column, int row, const QString& value) {
        if (column == QLatin1String("pin_code"))
            return QStringLiteral("'P1N9'");
        return column == QLatin1String("location") && row == 2 ? QStringLiteral("'%1'").arg(QString(31, 'L'))
                                                               : value;
    });
    ASSERT_TRUE(bench->connect());
    QStringList lines;
    const SyncLog log = [&](const QString& line) { lines << line; };
    for (const char* table : {"c_server_components", "c_users"}) {
        odbc::Connection connection;
        QString error;
        ASSERT_TRUE(connection.open(
            QStringLiteral("Driver=SQLite3;Database=") + remote_directory::databaseOf(table), 5, &error));
        // The local handle has to match the remote database: c_server_components goes to the core
        // file and c_users to the system file.
        sync_table(table, {QStringLiteral("SELECT * FROM ") + table, {}},
                   remote_directory::databaseOf(table) == QLatin1String("KV_CORE")
                       ? *bench->databases->db_core()
                       : *bench->databases->db_system(),
                   connection, log);
    }

    // count(column) skips nulls, so 2|0 means that both rows were stored and neither has a
    // password.
    EXPECT_EQ(bench->local(
                  bench->databases->db_core(),
                  QStringLiteral("SELECT count(*) || '|' || count(user_password) FROM c_server_components")),
              QStringList{"2|0"});
    EXPECT_EQ(bench->local(bench->databases->db_system(),
                           QStringLiteral("SELECT count(*) || '|' || count(pin_code) FROM c_users")),
              QStringList{"2|0"});
    // contains compares whole lines, so the field is named without a Value part. The filter calls
    // below search inside lines and would find a secret within longer text too.
    EXPECT_TRUE(lines.contains(QStringLiteral("sync_table() Field  user_password")))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("sync_table() Field  pin_code")));
    EXPECT_TRUE(lines.filter(QStringLiteral("S3cret")).isEmpty());
    EXPECT_TRUE(lines.filter(QStringLiteral("P1N9")).isEmpty());
}

// The two failures strike at different stages. Without open links the sync ends at the first
// table; with an unreadable version it ends after the tables are copied but before the version is
// recorded and the purge runs.
TEST_F(SqliteDirectory, FailuresEndTheSyncAndSkipTheRest)
{
    // There are rows to read, so the local count of 0 below shows that no copy took place.
    fill(QStringLiteral("actions"), 2);
    // Links closed: the first table cannot be read, nothing else happens.
    ASSERT_TRUE(bench->sync() == false);
    QStringList lines = bench->newLines();
    EXPECT_EQ(lines.last(), QStringLiteral("sync_sql() error - the connection is not open"));
    EXPECT_TRUE(bench->versions.empty());
    EXPECT_TRUE(bench->purges.empty());
    EXPECT_EQ(bench->localCount(bench->databases->db_core(), QStringLiteral("actions")), QStringLiteral("0"));

    // A version that is no number stops the sync after the tables.
    for (const QString& table : remote_directory::tables().mid(1))
        fill(table, 1);
    t.state.appSettings.sync_db_version = QStringLiteral("7,5");
    ASSERT_TRUE(bench->connect());
    bench->newLines();
    EXPECT_FALSE(bench->sync());
    lines = bench->newLines();
    EXPECT_EQ(lines.last(),
              QStringLiteral("sync_sql() error - the database version \"7,5\" is not a number"));
    // The copied rows stay in place although the sync reports failure.
    EXPECT_EQ(bench->localCount(bench->databases->db_core(), QStringLiteral("actions")), QStringLiteral("2"));
    EXPECT_TRUE(bench->versions.empty());
    EXPECT_TRUE(bench->purges.empty());
}
