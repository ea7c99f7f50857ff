#pragma once

#include <QString>
#include <QStringList>

#include <SQLiteCpp/Database.h>

struct AppState;

namespace schema {
struct TableDef;
}

// Creates or upgrades the archive, core client and message files. Created where it is used;
// table_names holds the tables of the file being checked.
class cls_dbmake
{
public:
    explicit cls_dbmake(AppState& state, int busyTimeoutMs = 5000);

    void dbMake_check_Archive_database(const QString& DBNAME);
    void dbMake_check_core_database(const QString& DBNAME);
    void dbMake_check_message_database(const QString& DBNAME);

    // Whatever their names say, these never drop a table: each creates its table or adds what
    // the stored one lacks.
    void dbMake_DropTable_actions(SQLite::Database& objdb);
    void dbMake_DropTable_c_brell_connections(SQLite::Database& objdb);
    void dbMake_DropTable_c_forwarding(SQLite::Database& objdb);
    void dbMake_DropTable_c_free_text(SQLite::Database& objdb);
    void dbMake_DropTable_c_groups(SQLite::Database& objdb);
    void dbMake_DropTable_c_groups_members(SQLite::Database& objdb);
    void dbMake_DropTable_c_reminders(SQLite::Database& objdb);
    void dbMake_DropTable_c_servers(SQLite::Database& objdb);
    void dbMake_DropTable_c_server_components(SQLite::Database& objdb);
    void dbMake_DropTable_c_software_delivery_catalogue(SQLite::Database& objdb);
    void dbMake_DropTable_c_users_mobile(SQLite::Database& objdb);
    void dbMake_DropTable_db_version(SQLite::Database& objdb);
    void dbMake_DropTable_delta_datablock(SQLite::Database& objdb);
    void dbMake_DropTable_grids(SQLite::Database& objdb);
    void dbMake_DropTable_contacts_folders(SQLite::Database& objdb);
    void dbMake_DropTable_inbox(SQLite::Database& objdb);
    void dbMake_DropTable_messagetype(SQLite::Database& objdb);
    void dbMake_DropTable_alertcase(SQLite::Database& objdb);
    void dbMake_DropTable_alertcase_extended(SQLite::Database& objdb);
    void dbMake_DropTable_alertcase_responders(SQLite::Database& objdb);
    void dbMake_DropTable_outbox(SQLite::Database& objdb);
    void dbMake_DropTable_tpa(SQLite::Database& objdb);
    void dbMake_DropTable_onduty(SQLite::Database& objdb);
    // Deletes the rows of grids and writes the default layouts again, in one transaction. A
    // table that refuses the rows raises schema::FileUnusable.
    void dbMake_Table_Grid_initialise(SQLite::Database& objdb);

    QStringList table_names;

private:
    void dbMake_load_table_names(SQLite::Database& objdb);
    // The first table of a file runs the damage test and sets db_corrupted.
    void ensure(SQLite::Database& objdb, const char* table, bool firstTable = false);

    AppState& m_state;
    int m_busyTimeoutMs;
};
