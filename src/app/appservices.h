#pragma once

#include "localdb/dataaccess.h"
#include "localdb/localdatabases.h"
#include "startup/startupservices.h"

#include <memory>

struct AppState;
class ConnectionSession;

// Puts the subsystems together behind the start-up sequence. A step whose subsystem this
// build does not have yet logs that it was passed over.
class AppServices final : public StartupServices
{
public:
    explicit AppServices(AppState& state);
    ~AppServices() override;

    void create_language_component() override;
    void dbMake_check_Archive_database(const QString& path) override;
    void dbMake_check_core_database(const QString& path) override;
    void dbMake_check_message_database(const QString& path) override;
    void database_check(const QString& path) override;
    void db_compact_and_repair_archive() override;
    void db_compact_and_repair_core() override;
    void db_compact_and_repair_messages() override;
    void db_compact_and_repair_system() override;
    void purge_data(const QDateTime& cutoff) override;
    void delete_connection_profiles() override;
    void db_get_user_profile(const QString& publicId, user_profile& profile) override;
    void db_load_db_version() override;
    void db_load_servers() override;
    void start_alarm_player() override;
    bool show_login_window() override;

private:
    void passedOver(const char* step);

    AppState& m_state;
    LocalDatabases m_databases;
    localdb::DataAccess m_access;
    std::unique_ptr<ConnectionSession> m_session;
};
