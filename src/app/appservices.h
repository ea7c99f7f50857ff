#pragma once

#include "app/sqlservices.h"
#include "cases/casesubsystem.h"
#include "cases/sqlaccountinfo.h"
#include "common/language.h"
#include "common/sshtunnel.h"
#include "connection/serverchanges.h"
#include "localdb/dataaccess.h"
#include "localdb/localdatabases.h"
#include "startup/startupservices.h"
#include "sync/sqllink.h"

#include <memory>

struct AppState;
class ConnectionSession;

// Puts the subsystems together: the start-up sequence, then the login window and the host
// window with the services of every subsystem that sits above the connection.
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

    // SIGTERM or SIGINT: the program ends through its own exit path, once.
    void endOnSignal(int signalNumber);

private:
    AppState& m_state;
    LocalDatabases m_databases;
    localdb::DataAccess m_access;
    std::unique_ptr<cls_language> m_language;

    mod_sql m_sql;
    mod_ssh m_ssh;
    SqlAccountInfo m_accountInfo;
    PlayerAlarm m_alarm;
    // Filled by the console and telephony; until then the handler's requests go nowhere.
    CallRegister m_calls;
    ConsoleHooks m_consoleHooks;
    CaseSubsystem m_cases;
    DeltaService m_deltas;
    DeliveryService m_deliveries;
    SqlServices m_sqlServices;

    std::unique_ptr<ConnectionSession> m_session;
    bool m_ending = false;
};
