#include "app/appservices.h"

#include "common/appstate.h"
#include "common/eventlog.h"
#include "connection/ui/connectionsession.h"
#include "localdb/loaders.h"
#include "localdb/serverlist.h"
#include "localdb/userlookups.h"
#include "schema/dbmake.h"
#include "schema/dbmakesystem.h"

AppServices::AppServices(AppState& state)
    : m_state(state)
    , m_databases(state)
    , m_access(state, m_databases)
{
}

AppServices::~AppServices() = default;

void AppServices::passedOver(const char* step)
{
    m_state.log->Writelog(QLatin1String(step) + QLatin1String("() passed over: not in this build"));
}

void AppServices::create_language_component() {}
void AppServices::dbMake_check_Archive_database(const QString& path) { cls_dbmake(m_state).dbMake_check_Archive_database(path); }
void AppServices::dbMake_check_core_database(const QString& path) { cls_dbmake(m_state).dbMake_check_core_database(path); }
void AppServices::dbMake_check_message_database(const QString& path) { cls_dbmake(m_state).dbMake_check_message_database(path); }
void AppServices::database_check(const QString& path) { cls_dbmake_system(m_state).database_check(path); }
void AppServices::db_compact_and_repair_archive() { m_databases.db_compact_and_repair_archive(); }
void AppServices::db_compact_and_repair_core() { m_databases.db_compact_and_repair_core(); }
void AppServices::db_compact_and_repair_messages() { m_databases.db_compact_and_repair_messages(); }
void AppServices::db_compact_and_repair_system() { m_databases.db_compact_and_repair_system(); }
void AppServices::purge_data(const QDateTime&) { passedOver("purge_data"); }
void AppServices::delete_connection_profiles() { m_databases.delete_connection_profiles(); }
void AppServices::db_get_user_profile(const QString& publicId, user_profile& profile) { localdb::db_get_user_profile(m_access, publicId, 0, profile); }
void AppServices::db_load_db_version() { localdb::db_load_db_version(m_access); }
void AppServices::db_load_servers() { localdb::db_load_servers(m_access); }
void AppServices::start_alarm_player() { passedOver("start_alarm_player"); }

bool AppServices::show_login_window()
{
    m_session = std::make_unique<ConnectionSession>(m_state, m_databases, m_access);
    return m_session->start();
}
