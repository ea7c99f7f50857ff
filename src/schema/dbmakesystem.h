#pragma once

#include <QString>
#include <QStringList>

#include <SQLiteCpp/Database.h>

struct AppState;

// Creates or upgrades the system file "kv_system.mdb". Created where it is used; table_names
// holds the tables of the file being checked.
class cls_dbmake_system
{
public:
    explicit cls_dbmake_system(AppState& state, int busyTimeoutMs = 5000);

    // True whenever it returns; a failure it cannot recover from is thrown to the caller.
    bool database_check(const QString& DBNAME);
    void table_c_departments(SQLite::Database& objdb);
    void table_c_locations(SQLite::Database& objdb);

    QStringList table_names;

private:
    // c_users with its own columns, the common columns and its last three, in one pass.
    void table_c_users(SQLite::Database& objdb);
    void table_c_teams(SQLite::Database& objdb);
    void table_c_teams_members(SQLite::Database& objdb);
    void load_table_names(SQLite::Database& objdb);
    void ensure(SQLite::Database& objdb, const char* table, bool firstTable = false);

    AppState& m_state;
    int m_busyTimeoutMs;
};

// Appends "yyyy/mm/dd hh:mm:ss<TAB><text>" CR LF to "<program>_<major>_<minor>_<revision>_err.txt"
// in the data folder; past 1,048,576 bytes the file becomes "..._err.bak" and the next line starts
// a new one. Returns false when the line could not be written.
bool write_error_file(AppState& state, const QString& text);
