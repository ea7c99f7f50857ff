/*
 * Copies the directory from a PostgreSQL server started for the test and reads the result with the
 * sqlite3 shell, so the local files are checked from outside the program. The first sync must
 * succeed; the second meets a server error in the middle of c_teams and must leave the local rows
 * as they were. Without the PostgreSQL programs the test is skipped.
 */
#include "remotedirectory.h"
#include "support/ownclock.h"
#include "support/servers.h"
#include "support/testsupport.h"
#include "syncfixture.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testing_support;
using remote_directory::Dialect;

namespace {

const QString kRole = QStringLiteral("dvsync");
// Holds a semicolon and a closing brace, which an ODBC connection string has to quote: a;b} is
// written as {a;b}}}.
const QString kPassword = QStringLiteral("sync;pw}");

// What the sqlite3 shell answers on a local file.
QString sqliteShell(const QString& file, const QString& sql)
{
    // A shell that gives no output yields an empty text, which fails the comparisons below instead
    // of passing them.
    return QString::fromUtf8(
               testing_support::outputOf(QStringLiteral("sqlite3"), {file, sql}).value_or(QByteArray()))
        .trimmed();
}

} // namespace

TEST(PostgresDirectory, CopiesTheDirectoryAndAFetchThatFailsKeepsTheOldRows)
{
    TestState t;
    QTemporaryDir folder;
    // Declared after the folder, so it is destroyed while the folder still exists.
    PostgresServer postgres(folder.path(), kRole, kPassword);
    if (!postgres.available())
        GTEST_SKIP() << "needs the PostgreSQL server programs";
    const int rows[] = {3, 2, 2, 3, 2, 2, 4, 3, 5, 6};
    for (int i = 0; i < 10; ++i) {
        const QString table = remote_directory::tables().at(i);
        const QString insert = remote_directory::insertRows(
            table, 1, rows[i], Dialect::Postgres, [](const QString& column, int row, const QString& value) {
                // Here row 2 is the connection profile, which is why 0002 is missing from the
                // expected users.
                if (column == QLatin1String("profile_type"))
                    return row == 2 ? QStringLiteral("4") : QStringLiteral("0");
                if (column == QLatin1String("image_data"))
                    return QStringLiteral("decode('0102', 'hex')");
                // Carries non-ASCII letters and a quote, which SQL doubles inside a string.
                if (column == QLatin1String("account_info"))
                    return QStringLiteral("'Åsa Öberg''s phone'");
                return value;
            });
        ASSERT_TRUE(postgres.sql(remote_directory::databaseOf(table),
                                 (remote_directory::createTable(table, Dialect::Postgres) +
                                  QStringLiteral(";\n") + insert + QLatin1Char(';'))
                                     .toUtf8()));
    }
    SyncBench bench(t, QStringLiteral("PostgreSQL Unicode"),
                    QStringLiteral("127.0.0.1,%1").arg(postgres.port()), kRole, kPassword);
    t.state.appSettings.sync_db_version = QStringLiteral("12");
    ASSERT_TRUE(bench.connect()) << t.logTexts().join('\n').toStdString();
    ASSERT_TRUE(bench.sync()) << t.logTexts().join('\n').toStdString();

    const QString system = t.state.appSettings.SysPath + QStringLiteral("kv_system.mdb");
    const QString core = t.state.appSettings.SysPath + QStringLiteral("kv_core_client.mdb");
    EXPECT_EQ(sqliteShell(core, QStringLiteral("SELECT count(*) FROM actions")), QStringLiteral("3"));
    EXPECT_EQ(sqliteShell(core, QStringLiteral("SELECT count(*) FROM messagetype")), QStringLiteral("4"));
    EXPECT_EQ(sqliteShell(system, QStringLiteral("SELECT count(*) FROM c_departments")), QStringLiteral("3"));
    EXPECT_EQ(sqliteShell(system, QStringLiteral("SELECT count(*) FROM c_teams_members")),
              QStringLiteral("5"));
    EXPECT_EQ(sqliteShell(system, QStringLiteral("SELECT group_concat(public_id) FROM c_users")),
              QStringLiteral("0001,0003,0004,0005,0006"));
    // The join has no condition, so user 0003 is paired with both locations; LIMIT 1 reduces that
    // to a single line.
    EXPECT_EQ(
        sqliteShell(system,
                    QStringLiteral("SELECT account_info || '|' || external_sms || '|' || typeof(image_data) "
                                   "|| '|' || dataset_version FROM c_users JOIN c_locations "
                                   "WHERE public_id = '0003' LIMIT 1")),
        QStringLiteral("Åsa Öberg's phone|-1|null|10"));
    EXPECT_EQ(bench.versions, std::vector<double>{12});

    // c_teams now fails part-way: its third row raises an error on the server.
    ASSERT_TRUE(postgres.sql(
        QStringLiteral("KV_SYSTEM"),
        "ALTER TABLE c_teams RENAME TO c_teams_data;"
        "CREATE VIEW c_teams AS SELECT team_name, "
        "CASE WHEN team_members = 30 THEN team_members / 0 ELSE team_members END AS team_members, "
        "team_pid, location_id, department_id, dynamic_id FROM c_teams_data;"
        "INSERT INTO c_teams_members SELECT * FROM c_teams_members;"));
    // The server now holds ten rows in c_teams_members. The local count must stay 5, since the
    // sync ends at c_teams before it reaches that table.
    bench.newLines();
    EXPECT_FALSE(bench.sync());
    const QStringList lines = bench.newLines();
    // 22012 is the SQLSTATE for division by zero, which the view raises for the row with 30
    // team_members.
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("sync_sql() error - [22012]")))
        << lines.join('\n').toStdString();
    EXPECT_EQ(sqliteShell(system, QStringLiteral("SELECT count(*) FROM c_teams")), QStringLiteral("3"));
    EXPECT_EQ(sqliteShell(system, QStringLiteral("SELECT count(*) FROM c_teams_members")),
              QStringLiteral("5"));
    // Still the entry of the first sync: the failed one recorded no version.
    EXPECT_EQ(bench.versions.size(), 1u);
}
