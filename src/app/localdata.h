#pragma once

#include "connection/hostservices.h"

#include <functional>

struct AppState;
class LocalDatabases;
namespace localdb {
class DataAccess;
}

// The host window's local data through the local databases. A failure of a database step is
// logged and the connection goes on.
class LocalDbData final : public LocalData
{
public:
    // gridTitles sets the titles of the host window's grids.
    LocalDbData(AppState& state, LocalDatabases& databases, localdb::DataAccess& access,
                std::function<void()> gridTitles = {});

    bool serverEntry(qint16 index, server_record& entry) override;
    bool systemDatabaseExists() override;
    void db_get_user_profile(const QString& publicId, user_profile& profile) override;
    void on_own_profile_loaded() override;
    void db_get_server_component() override;
    void setup_grid_titles() override;
    void load_config_tables() override;
    void db_public_connect() override;
    void db_public_disconnect() override;
    void deferMessageFlushes() override;
    void db_set_message_status(const QString& messageId, qint16 status) override;

private:
    template <typename Step> void guarded(const char* procedure, Step step);

    AppState& m_state;
    LocalDatabases& m_databases;
    localdb::DataAccess& m_access;
    std::function<void()> m_gridTitles;
};
