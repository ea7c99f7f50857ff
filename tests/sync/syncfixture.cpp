/*
 * Sets up the local database files, the SQL link and the directory sync on a given test state,
 * then lets a test drive them step by step. The constructor makes the files before it connects to
 * them, and fills in the driver and server settings before it builds the link. connect() and
 * sync() each start their work and wait a limited time for its finishing signal.
 */
#include "syncfixture.h"

#include "schema/dbmake.h"
#include "schema/dbmakesystem.h"
#include "settings/inifile.h"
#include "support/ownclock.h"

#include <QSignalSpy>

#include <SQLiteCpp/Statement.h>

SyncBench::SyncBench(testing_support::TestState& state, const QString& driver, const QString& server,
                     const QString& uid, const QString& pwd)
    : t(state)
{
    const QString root = t.state.appSettings.SysPath;
    cls_dbmake make(t.state);
    make.dbMake_check_Archive_database(root + QStringLiteral("kv_archive.mdb"));
    make.dbMake_check_core_database(root + QStringLiteral("kv_core_client.mdb"));
    make.dbMake_check_message_database(root + QStringLiteral("kv_message.mdb"));
    cls_dbmake_system(t.state).database_check(root + QStringLiteral("kv_system.mdb"));
    databases = std::make_unique<LocalDatabases>(t.state);
    databases->db_public_connect();

    IniFile ini;
    ini.load(root + t.state.ini_file);
    // The connection record below names its driver "SQL Server"; this entry ties that name to the
    // driver given.
    ini.setValue(QStringLiteral("odbc"), QStringLiteral("SQL Server"), driver);
    ini.save(root + t.state.ini_file);
    sql_connection& record = t.state.appSettings.sql_server;
    record.driver = QStringLiteral("SQL Server");
    record.server = server;
    record.uid = uid;
    record.pwd = pwd;
    sql = std::make_unique<mod_sql>(t.state);
    mod_sync::Steps steps;
    // Both steps capture this, so the bench must stay at its address while the sync can call them.
    steps.update_db_version = [this](double version) { versions.push_back(version); };
    steps.purge_data = [this](const QDate& cutOff) { purges.push_back(cutOff); };
    directory = std::make_unique<mod_sync>(t.state, *sql, *databases, steps);
}

bool SyncBench::connect()
{
    // The spy is set up before the call, so a signal sent during it is not missed.
    QSignalSpy finished(sql.get(), &mod_sql::connectFinished);
    sql->sql_connect();
    // The end of the attempt alone does not mean success, so both connections must also report
    // state 1.
    return testing_support::waitForOwn(finished, sql->attemptLimitMs() + testing_support::kLoadSlackMs) &&
           t.state.appSettings.ado_system.state == 1 && t.state.appSettings.ado_core.state == 1;
}

bool SyncBench::sync()
{
    QSignalSpy finished(directory.get(), &mod_sync::finished);
    directory->sync_sql();
    // The sync may finish inside sync_sql() itself; waiting then would be for a second signal.
    // Running out of time gives false, just as a failed sync does.
    if (finished.isEmpty() && !testing_support::waitForOwn(finished, 120000))
        return false;
    return finished.takeFirst().at(0).toBool();
}

QStringList SyncBench::local(SQLite::Database* db, const QString& sqlText) const
{
    QStringList out;
    // A statement that SQLite cannot prepare throws here.
    SQLite::Statement query(*db, sqlText.toStdString());
    while (query.executeStep())
        out << QString::fromStdString(query.getColumn(0).getString());
    return out;
}

QString SyncBench::localCount(SQLite::Database* db, const QString& table) const
{
    return local(db, QStringLiteral("SELECT count(*) FROM ") + table).value(0);
}

QStringList SyncBench::newLines()
{
    const QStringList all = t.logTexts();
    // With 4 lines seen and 7 now in the log, the last 3 are returned and the mark moves to 7.
    const QStringList fresh = all.mid(seen);
    seen = all.size();
    return fresh;
}
