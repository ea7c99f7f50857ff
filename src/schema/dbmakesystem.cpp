/*
 * Checks the system database file that holds departments, locations, users and teams, and
 * separately appends lines to a plain error text file. The check follows the same path as those of
 * the other database files: load the table names, ensure the first table, raise damage noted in
 * m_state.db_corrupted, then ensure the rest. The error file needs no database and reports failure
 * by its return value instead of throwing.
 */
#include "schema/dbmakesystem.h"

#include "common/appstate.h"
#include "common/clock.h"
#include "common/cp1252.h"
#include "schema/catalogue.h"
#include "schema/dbfile.h"
#include "schema/filecheck.h"

#include <QDateTime>
#include <QFile>

namespace {

// With isSystem set, a rebuild also raises system_db_rebuilt in the state. The null first table
// ends the read-only test once the table names have been read.
const schema::FileCheckKind kSystem{
    "database_check()",
    "database_check(SYSTEM)",
    false,
    false,
    true,
    nullptr,
    "Its users, teams, locations and departments are no longer listed until the "
    "directory is copied from the server again."};

} // namespace

cls_dbmake_system::cls_dbmake_system(AppState& state, int busyTimeoutMs)
    : m_state(state), m_busyTimeoutMs(busyTimeoutMs)
{
}

bool cls_dbmake_system::database_check(const QString& DBNAME)
{
    schema::runFileCheck(m_state, DBNAME, kSystem, m_busyTimeoutMs, [&](SQLite::Database& objdb) {
        load_table_names(objdb);
        table_c_departments(objdb);
        // Only c_departments is tested for damage, so this has to follow it directly.
        schema::raiseIfCorrupted(m_state, kSystem, DBNAME);
        table_c_locations(objdb);
        table_c_users(objdb);
        table_c_teams(objdb);
        table_c_teams_members(objdb);
    });
    return true;
}

void cls_dbmake_system::ensure(SQLite::Database& objdb, const char* table, bool firstTable)
{
    const schema::TableDef* def = schema::findTable(QLatin1String(table));
    // DesignOnly instead of the Full test used for the other files, in keeping with the null first
    // table in kSystem.
    const schema::DamageTest test = firstTable ? schema::DamageTest::DesignOnly : schema::DamageTest::None;
    if (schema::ensureTable(objdb, *def, table_names, test))
        m_state.db_corrupted = true;
}

void cls_dbmake_system::table_c_departments(SQLite::Database& objdb)
{
    ensure(objdb, "c_departments", true);
}
void cls_dbmake_system::table_c_locations(SQLite::Database& objdb)
{
    ensure(objdb, "c_locations");
}
void cls_dbmake_system::table_c_users(SQLite::Database& objdb)
{
    ensure(objdb, "c_users");
}
void cls_dbmake_system::table_c_teams(SQLite::Database& objdb)
{
    ensure(objdb, "c_teams");
}
void cls_dbmake_system::table_c_teams_members(SQLite::Database& objdb)
{
    ensure(objdb, "c_teams_members");
}

void cls_dbmake_system::load_table_names(SQLite::Database& objdb)
{
    table_names = schema::loadTableNames(objdb);
}

bool write_error_file(AppState& state, const QString& text)
{
    // SysPath is joined without a separator and so has to end with one. Version 2.1.0 of a program
    // "prog" gives "prog_2_1_0_err".
    const QString base = state.appSettings.SysPath + QStringLiteral("%1_%2_%3_%4_err")
                                                         .arg(QLatin1String(product::kProgramName))
                                                         .arg(product::kVersionMajor)
                                                         .arg(product::kVersionMinor)
                                                         .arg(product::kVersionRevision);
    // Without a clock in the state, the system time is used. In the format below, MM is the month
    // and mm the minute.
    const QDateTime now = state.clock ? state.clock->now() : QDateTime::currentDateTime();
    const QString line = now.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")) + QLatin1Char('\t') + text +
                         QLatin1String("\r\n");
    QFile file(base + QLatin1String(".txt"));
    // Opened without the Text flag, so the CR LF in the line is written as it stands on every
    // platform.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray bytes = cp1252::fromUnicode(line);
    const bool written = file.write(bytes) == bytes.size();
    // Measured after the line was added: 1,048,500 bytes plus a line of 100 give 1,048,600, and
    // the file is rotated with that line in it. At exactly 1,048,576 it stays.
    const bool rotate = file.size() > 1'048'576;
    file.close();
    if (rotate) {
        // QFile::copy does not overwrite, so the previous backup has to go first; one older file
        // is kept.
        QFile::remove(base + QLatin1String(".bak"));
        // The file goes only once its copy exists, so a failed copy loses no line.
        if (QFile::copy(base + QLatin1String(".txt"), base + QLatin1String(".bak")))
            QFile::remove(base + QLatin1String(".txt"));
    }
    // Speaks for the line alone. A failed rotation is not reported, and the next call tries it
    // again.
    return written;
}
