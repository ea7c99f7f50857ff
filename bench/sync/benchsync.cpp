/*
 * Measures how fast sync_table fills a local SQLite table from a PostgreSQL server, against a loop
 * that only fetches the same rows over the same ODBC connection. The remote table is made and
 * filled first, then the local file gets its schema, and only then is the connection opened. The
 * bare read runs before the copy, and both use one query text, so their row counts can be
 * compared. The exit code is 0 only if those counts agree.
 */
#include "common/standalonestate.h"
#include "remotedirectory.h"
#include "schema/dbmakesystem.h"
#include "support/servers.h"
#include "sync/directorysync.h"
#include "sync/odbc.h"
#include "sync/remoteado.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <cstdio>

namespace {

constexpr int kUsers = 50000;
const QString kRole = QStringLiteral("dvbench");
// A semicolon separates the fields of an ODBC connection string, so a password holding one has to
// be quoted there.
const QString kPassword = QStringLiteral("bench;pw");

// The plain limit: every column of every row fetched through the same driver.
qint64 bareSelect(odbc::Connection& connection, const QString& sql, qint64* rows)
{
    // Started before the statement runs, so the server's work on the query counts as well as the
    // fetching.
    QElapsedTimer timer;
    timer.start();
    odbc::Statement statement(connection);
    statement.execDirect(sql);
    *rows = 0;
    while (statement.fetch()) {
        // The values are read and dropped; reading them makes the driver deliver every column.
        for (int i = 0; i < int(statement.columns().size()); ++i)
            statement.value(i);
        ++*rows;
    }
    return timer.nsecsElapsed();
}

} // namespace

// Copies 50,000 users with all their columns from a PostgreSQL server of its own into the
// local users table, next to a bare SELECT of the same rows.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    testing_support::PostgresServer postgres(folder.filePath(QStringLiteral("pg")), kRole, kPassword);
    if (!postgres.available()) {
        std::printf("sync: needs the PostgreSQL server programs\n");
        return 1;
    }
    const QString users = QStringLiteral("c_users");
    if (!postgres.sql(QStringLiteral("KV_SYSTEM"),
                      (remote_directory::createTable(users, remote_directory::Dialect::Postgres) +
                       QStringLiteral(";\n") + remote_directory::generateRows(users, kUsers) +
                       QLatin1Char(';'))
                          .toUtf8())) {
        std::printf("sync: the remote users could not be made\n");
        return 1;
    }

    StandaloneState standalone(folder.path());
    AppState& state = standalone.state;
    // Joined without a separator, so SysPath has to end in one.
    const QString file = state.appSettings.SysPath + QStringLiteral("kv_system.mdb");
    cls_dbmake_system(state).database_check(file);
    // Opened without the create flag, so the file must already exist; the check above comes first
    // for that reason.
    SQLite::Database local(file.toStdString(), SQLite::OPEN_READWRITE);

    sql_connection record;
    record.driver = QStringLiteral("PostgreSQL Unicode");
    record.server = QStringLiteral("127.0.0.1,%1").arg(postgres.port());
    record.uid = kRole;
    record.pwd = kPassword;
    record.database = QStringLiteral("KV_SYSTEM");
    odbc::Connection connection;
    QString error;
    if (!cls_remote_ado().ado_connect(connection, record, &error)) {
        std::printf("sync: %s\n", qPrintable(error));
        return 1;
    }

    // In SQL a null profile_type fails this comparison too, so such rows are left out on both
    // sides.
    const QString sql = QStringLiteral("SELECT * FROM c_users WHERE profile_type <> 4");
    qint64 bareRows = 0;
    bareSelect(connection, sql, &bareRows); // warms the server's cache for both runs
    const qint64 bareNs = bareSelect(connection, sql, &bareRows);

    QElapsedTimer timer;
    timer.start();
    qint64 logged = 0;
    // The log callback only counts its lines, which keeps printing out of the measured time.
    sync_table(users, {sql, {}}, local, connection, [&](const QString&) { ++logged; });
    const qint64 oursNs = timer.nsecsElapsed();

    // Counts the whole local table, so any row there before the copy would count as copied.
    SQLite::Statement count(local, "SELECT count(*) FROM c_users");
    count.executeStep();
    const qint64 copied = count.getColumn(0).getInt64();
    // Each rate uses its own row count and nanoseconds turned into seconds: 50,000 rows in half a
    // second are 100,000 rows/s.
    const double ours = double(copied) / (double(oursNs) / 1e9);
    const double bare = double(bareRows) / (double(bareNs) / 1e9);
    std::printf("copied %lld of %lld rows, %lld log lines\n", qlonglong(copied), qlonglong(bareRows),
                qlonglong(logged));
    // The ratio is one of times: how many times longer the copy takes than the bare read.
    std::printf("sync: %.0f rows/s; bare: %.0f rows/s; ratio %.2f\n", ours, bare,
                double(oursNs) / double(bareNs));
    return copied == bareRows ? 0 : 1;
}
