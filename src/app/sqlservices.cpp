#include "app/sqlservices.h"

#include "common/appstate.h"
#include "common/sshtunnel.h"
#include "sync/sqllink.h"

namespace {
constexpr qint16 kLinkOpen = 1;
}

SqlServices::SqlServices(AppState& state, mod_sql& sql, mod_ssh& ssh, LocalDatabases& databases,
                         mod_sync::Steps steps)
    : m_state(state), m_sql(sql), m_ssh(ssh), m_sync(state, sql, databases, std::move(steps))
{
    QObject::connect(&m_sql, &mod_sql::connectFinished, &m_receiver, [this] { ++m_finishedAttempts; });
    // Without a tunnel host the link goes direct: only a tunnel that was tried and failed counts.
    QObject::connect(&m_ssh, &mod_ssh::sqlTunnelFinished, &m_receiver, [this](bool running) {
        if (!running && !m_state.appSettings.SSH_SQL.ssh_host.isEmpty())
            ++m_finishedAttempts;
    });
}

bool SqlServices::systemLinkClosed()
{
    return m_state.appSettings.ado_system.state != kLinkOpen;
}

void SqlServices::configure_ssh_sqlserver()
{
    if (!m_ssh.sqlTunnelPending())
        m_ssh.configure_ssh_sqlserver();
}

void SqlServices::sql_connect()
{
    // The tunnel's local port must be known before the link is pointed at it.
    if (!m_ssh.sqlTunnelPending())
        m_sql.sql_connect();
}

void SqlServices::sql_stable_connection()
{
    m_sql.sql_stable_connection();
}

void SqlServices::sql_disconnect()
{
    m_sql.sql_disconnect();
}

void SqlServices::sync_sql()
{
    m_sync.sync_sql();
}

bool SqlServices::busy()
{
    return m_sql.connectPending() || m_ssh.sqlTunnelPending() || m_sync.running();
}
