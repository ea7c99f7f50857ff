/*
 * Creates a benchmark's database files through the program's own schema classes, so the tables are
 * those the program works on.
 */
#include "benchkit/databases.h"

#include "common/appstate.h"
#include "schema/dbmake.h"
#include "schema/dbmakesystem.h"

namespace benchkit {

void makeLocalDatabases(AppState& state)
{
    // File names are appended directly, so the path must end in a slash.
    const QString folder = state.appSettings.SysPath;
    cls_dbmake make(state);
    make.dbMake_check_core_database(folder + "kv_core_client.mdb");
    make.dbMake_check_message_database(folder + "kv_message.mdb");
    make.dbMake_check_Archive_database(folder + "kv_archive.mdb");
    cls_dbmake_system(state).database_check(folder + "kv_system.mdb");
}

LocalData::LocalData()
{
    makeLocalDatabases(state);
}

} // namespace benchkit
