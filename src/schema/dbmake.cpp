/*
 * Brings the archive, core client and message database files up to the table definitions in the
 * catalogue. A check hands schema::runFileCheck a body that loads the table names of the opened
 * file, ensures its first table with the damage test, raises any damage found, and then ensures
 * the remaining tables. The verdict travels through m_state.db_corrupted: ensure() sets it, and
 * schema::raiseIfCorrupted() clears it and throws. That throw makes runFileCheck set the file
 * aside and run the same body again on a new file, so a body must not rely on anything left from
 * its first run.
 */
#include "schema/dbmake.h"

#include "common/appstate.h"
#include "schema/catalogue.h"
#include "schema/dbfile.h"
#include "schema/filecheck.h"
#include "schema/gridlayouts.h"

#include <SQLiteCpp/Exception.h>

namespace {

// The three flags are, in order, logsCreation, setsRegistrationMode and isSystem. The table named
// after them is read on a read-only connection before the file is opened for writing, so it has to
// stay the same table that the body of the check ensures first.
const schema::FileCheckKind kArchive{"dbMake_check_Archive_database()",
                                     "dbMake_check_Archive_database()",
                                     true,
                                     false,
                                     false,
                                     "alertcase",
                                     "The archived cases it held are no longer listed."};
// The second flag sets registration_mode whenever the file does not exist at opening. That
// includes the second run after a damaged file was moved away, which is why the operator's text
// announces a registration.
const schema::FileCheckKind kCore{"dbMake_check_core_database()",
                                  "dbMake_check_core_database()",
                                  true,
                                  true,
                                  false,
                                  "actions",
                                  "The servers it listed are no longer offered: the console starts with the "
                                  "registration of a new client."};
// Flags and first table equal those of the archive; the two kinds differ in their log prefix and
// in what the operator is told.
const schema::FileCheckKind kMessage{"dbMake_check_message_database()",
                                     "dbMake_check_message_database()",
                                     true,
                                     false,
                                     false,
                                     "alertcase",
                                     "Open cases from it are no longer listed."};

} // namespace

// The state is held by reference and must outlive this object.
cls_dbmake::cls_dbmake(AppState& state, int busyTimeoutMs) : m_state(state), m_busyTimeoutMs(busyTimeoutMs) {}

void cls_dbmake::dbMake_check_Archive_database(const QString& DBNAME)
{
    schema::runFileCheck(m_state, DBNAME, kArchive, m_busyTimeoutMs, [&](SQLite::Database& objdb) {
        // Must come first, because ensure() passes table_names on. On a second run it also
        // replaces the names read from the file that was set aside.
        dbMake_load_table_names(objdb);
        dbMake_DropTable_alertcase(objdb);
        // Stands directly after the first table so that damage ends the run before the other
        // tables are touched.
        schema::raiseIfCorrupted(m_state, kArchive, DBNAME);
        dbMake_DropTable_inbox(objdb);
        dbMake_DropTable_outbox(objdb);
    });
}

void cls_dbmake::dbMake_check_core_database(const QString& DBNAME)
{
    schema::runFileCheck(m_state, DBNAME, kCore, m_busyTimeoutMs, [&](SQLite::Database& objdb) {
        dbMake_load_table_names(objdb);
        dbMake_DropTable_actions(objdb);
        schema::raiseIfCorrupted(m_state, kCore, DBNAME);
        dbMake_DropTable_contacts_folders(objdb);
        dbMake_DropTable_messagetype(objdb);
        dbMake_DropTable_c_brell_connections(objdb);
        dbMake_DropTable_c_free_text(objdb);
        dbMake_DropTable_c_groups(objdb);
        dbMake_DropTable_c_groups_members(objdb);
        dbMake_DropTable_c_reminders(objdb);
        dbMake_DropTable_c_servers(objdb);
        dbMake_DropTable_c_server_components(objdb);
        dbMake_DropTable_c_software_delivery_catalogue(objdb);
        dbMake_DropTable_c_users_mobile(objdb);
        dbMake_DropTable_db_version(objdb);
        dbMake_DropTable_delta_datablock(objdb);
        dbMake_DropTable_grids(objdb);
        // Needs the grids table, ensured just before. It runs in every complete core check, so
        // rows changed in grids since the last check are replaced by the defaults.
        dbMake_Table_Grid_initialise(objdb);
    });
}

void cls_dbmake::dbMake_check_message_database(const QString& DBNAME)
{
    schema::runFileCheck(m_state, DBNAME, kMessage, m_busyTimeoutMs, [&](SQLite::Database& objdb) {
        dbMake_load_table_names(objdb);
        // alertcase, inbox and outbox use the same catalogue entries as in the archive file, so a
        // changed definition reaches both files.
        dbMake_DropTable_alertcase(objdb);
        schema::raiseIfCorrupted(m_state, kMessage, DBNAME);
        dbMake_DropTable_alertcase_extended(objdb);
        dbMake_DropTable_alertcase_responders(objdb);
        dbMake_DropTable_inbox(objdb);
        dbMake_DropTable_outbox(objdb);
        dbMake_DropTable_onduty(objdb);
        dbMake_DropTable_tpa(objdb);
    });
}

// Finds the definition by name and creates or completes the table. The name has to exist in the
// catalogue, as the pointer found is dereferenced without a test.
void cls_dbmake::ensure(SQLite::Database& objdb, const char* table, bool firstTable)
{
    const schema::TableDef* def = schema::findTable(QLatin1String(table));
    const schema::DamageTest test = firstTable ? schema::DamageTest::Full : schema::DamageTest::None;
    // Damage is noted here rather than thrown. The flag is not cleared when a table is sound, so a
    // later call cannot hide an earlier finding.
    if (schema::ensureTable(objdb, *def, table_names, test))
        m_state.db_corrupted = true;
}

// actions is the first table of the core client file, alertcase of the archive and message
// files: their procedures carry the damage test.
void cls_dbmake::dbMake_DropTable_actions(SQLite::Database& objdb)
{
    // Has to remain the table named in kCore, so that the read-only test and this one look at the
    // same table.
    ensure(objdb, "actions", true);
}
void cls_dbmake::dbMake_DropTable_alertcase(SQLite::Database& objdb)
{
    ensure(objdb, "alertcase", true);
}
void cls_dbmake::dbMake_DropTable_c_brell_connections(SQLite::Database& objdb)
{
    ensure(objdb, "c_brell_connections");
}
void cls_dbmake::dbMake_DropTable_c_forwarding(SQLite::Database& objdb)
{
    ensure(objdb, "c_forwarding");
}
void cls_dbmake::dbMake_DropTable_c_free_text(SQLite::Database& objdb)
{
    ensure(objdb, "c_free_text");
}
void cls_dbmake::dbMake_DropTable_c_groups(SQLite::Database& objdb)
{
    ensure(objdb, "c_groups");
}
void cls_dbmake::dbMake_DropTable_c_groups_members(SQLite::Database& objdb)
{
    ensure(objdb, "c_groups_members");
}
void cls_dbmake::dbMake_DropTable_c_reminders(SQLite::Database& objdb)
{
    ensure(objdb, "c_reminders");
}
void cls_dbmake::dbMake_DropTable_c_servers(SQLite::Database& objdb)
{
    ensure(objdb, "c_servers");
}
void cls_dbmake::dbMake_DropTable_c_server_components(SQLite::Database& objdb)
{
    ensure(objdb, "c_server_components");
}
void cls_dbmake::dbMake_DropTable_c_software_delivery_catalogue(SQLite::Database& objdb)
{
    ensure(objdb, "c_software_delivery_catalogue");
}
void cls_dbmake::dbMake_DropTable_c_users_mobile(SQLite::Database& objdb)
{
    ensure(objdb, "c_users_mobile");
}
void cls_dbmake::dbMake_DropTable_db_version(SQLite::Database& objdb)
{
    ensure(objdb, "db_version");
}
void cls_dbmake::dbMake_DropTable_delta_datablock(SQLite::Database& objdb)
{
    ensure(objdb, "delta_datablock");
}
void cls_dbmake::dbMake_DropTable_grids(SQLite::Database& objdb)
{
    ensure(objdb, "grids");
}
void cls_dbmake::dbMake_DropTable_contacts_folders(SQLite::Database& objdb)
{
    ensure(objdb, "contacts_folders");
}
void cls_dbmake::dbMake_DropTable_inbox(SQLite::Database& objdb)
{
    ensure(objdb, "inbox");
}
void cls_dbmake::dbMake_DropTable_messagetype(SQLite::Database& objdb)
{
    ensure(objdb, "messagetype");
}
void cls_dbmake::dbMake_DropTable_alertcase_extended(SQLite::Database& objdb)
{
    ensure(objdb, "alertcase_extended");
}
void cls_dbmake::dbMake_DropTable_alertcase_responders(SQLite::Database& objdb)
{
    ensure(objdb, "alertcase_responders");
}
void cls_dbmake::dbMake_DropTable_outbox(SQLite::Database& objdb)
{
    ensure(objdb, "outbox");
}
void cls_dbmake::dbMake_DropTable_tpa(SQLite::Database& objdb)
{
    ensure(objdb, "tpa");
}
void cls_dbmake::dbMake_DropTable_onduty(SQLite::Database& objdb)
{
    ensure(objdb, "onduty");
}

// Turns a refusal of the default rows into FileUnusable, which runFileCheck treats like damage:
// the file is kept under its ".corrupted" name and the check starts over on an empty one.
void cls_dbmake::dbMake_Table_Grid_initialise(SQLite::Database& objdb)
{
    try {
        schema::writeDefaultGridRows(objdb);
    } catch (const SQLite::Exception& e) {
        // A grids table that refuses its own rows (a unique index or a narrowed column added by
        // the server) would refuse them at every start: the core file is rebuilt instead.
        // Busy, full or failing disks are passed on and never lead to a rebuild.
        if (schema::isRefusal(e.getErrorCode()))
            throw schema::FileUnusable(e.what());
        // Rethrown unchanged, so that runFileCheck can still tell from the original exception
        // whether the file is damaged or the failure goes to the caller.
        throw;
    }
}

void cls_dbmake::dbMake_load_table_names(SQLite::Database& objdb)
{
    table_names = schema::loadTableNames(objdb);
}
