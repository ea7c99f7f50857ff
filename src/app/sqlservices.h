#pragma once

#include "connection/hostservices.h"
#include "sync/directorysync.h"

#include <QObject>

struct AppState;
class mod_sql;
class mod_ssh;

// The SQL Server link as the supervisor tick drives it: the SQL tunnel, the two links, their
// 30-second test and the directory copy that "LGS" asks for.
class SqlServices final : public SqlLink
{
public:
    SqlServices(AppState& state, mod_sql& sql, mod_ssh& ssh, LocalDatabases& databases,
                mod_sync::Steps steps);

    bool systemLinkClosed() override;
    void configure_ssh_sqlserver() override;
    void sql_connect() override;
    void sql_stable_connection() override;
    void sql_disconnect() override;
    void sync_sql() override;
    bool busy() override;
    int finishedAttempts() override { return m_finishedAttempts; }

private:
    AppState& m_state;
    mod_sql& m_sql;
    mod_ssh& m_ssh;
    mod_sync m_sync;
    int m_finishedAttempts = 0;
    // Ends the counting connections with this object.
    QObject m_receiver;
};
