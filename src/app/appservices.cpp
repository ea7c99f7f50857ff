#include "app/appservices.h"

#include "common/appstate.h"
#include "common/eventlog.h"

AppServices::AppServices(AppState& state) : m_state(state) {}

void AppServices::passedOver(const char* step)
{
    m_state.log->Writelog(QLatin1String(step) + QLatin1String("() passed over: not in this build"));
}

void AppServices::create_language_component() {}
void AppServices::dbMake_check_Archive_database(const QString&) { passedOver("dbMake_check_Archive_database"); }
void AppServices::dbMake_check_core_database(const QString&) { passedOver("dbMake_check_core_database"); }
void AppServices::dbMake_check_message_database(const QString&) { passedOver("dbMake_check_message_database"); }
void AppServices::database_check(const QString&) { passedOver("database_check"); }
void AppServices::db_compact_and_repair_archive() { passedOver("db_compact_and_repair_archive"); }
void AppServices::db_compact_and_repair_core() { passedOver("db_compact_and_repair_core"); }
void AppServices::db_compact_and_repair_messages() { passedOver("db_compact_and_repair_messages"); }
void AppServices::db_compact_and_repair_system() { passedOver("db_compact_and_repair_system"); }
void AppServices::purge_data(const QDateTime&) { passedOver("purge_data"); }
void AppServices::delete_connection_profiles() { passedOver("delete_connection_profiles"); }
void AppServices::db_get_user_profile(const QString&, user_profile&) { passedOver("db_get_user_profile"); }
void AppServices::db_load_db_version() { passedOver("db_load_db_version"); }
void AppServices::db_load_servers() { passedOver("db_load_servers"); }
void AppServices::start_alarm_player() { passedOver("start_alarm_player"); }

bool AppServices::show_login_window()
{
    passedOver("frmLogin");
    return false;
}
