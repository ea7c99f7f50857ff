/*
 * Gives its callers the local databases, the server list and the user lookups behind one
 * interface. Calls that go through guarded turn a standard exception into a log entry, so the
 * caller carries on but is not told of the failure.
 */
#include "app/localdata.h"

#include "common/appstate.h"
#include "common/eventlog.h"
#include "localdb/dataaccess.h"
#include "localdb/localdatabases.h"
#include "localdb/lookups.h"
#include "localdb/messagetypes.h"
#include "localdb/outbox.h"
#include "localdb/userlookups.h"
#include "startup/startup.h"

#include <QFile>

#include <exception>
#include <utility>

LocalDbData::LocalDbData(AppState& state, LocalDatabases& databases, localdb::DataAccess& access,
                         std::function<void()> gridTitles)
    : m_state(state), m_databases(databases), m_access(access), m_gridTitles(std::move(gridTitles))
{
}

// Catches only exceptions derived from std::exception; others still reach the caller. The
// procedure name marks the log entry, and without a log the error is dropped.
template <typename Step> void LocalDbData::guarded(const char* procedure, Step step)
{
    try {
        step();
    } catch (const std::exception& error) {
        if (m_state.log)
            m_state.log->log_function_error(QString::fromLocal8Bit(error.what()), QLatin1String(procedure));
    }
}

bool LocalDbData::serverEntry(qint16 index, server_record& entry)
{
    // With three servers, indexes 0 to 2 are copied out; -1 or 3 returns false and leaves entry
    // untouched.
    if (index < 0 || index >= qint16(m_state.servers.size()))
        return false;
    entry = m_state.servers[index];
    return true;
}

bool LocalDbData::systemDatabaseExists()
{
    // The file name is appended directly, so SysPath has to end with a separator.
    return QFile::exists(m_state.appSettings.SysPath + QStringLiteral("kv_system.mdb"));
}

void LocalDbData::db_get_user_profile(const QString& publicId, user_profile& profile)
{
    guarded("db_get_user_profile", [&] { localdb::db_get_user_profile(m_access, publicId, 0, profile); });
}

// The leading :: selects the free function; without it this method would call itself endlessly.
void LocalDbData::on_own_profile_loaded()
{
    ::on_own_profile_loaded();
}

void LocalDbData::db_get_server_component()
{
    // If the lookup throws, the assignment never happens and sms_gateway keeps its earlier value.
    guarded("db_get_server_component",
            [&] { m_state.sms_gateway = localdb::db_get_server_component(m_access); });
}

void LocalDbData::setup_grid_titles()
{
    if (m_gridTitles)
        guarded("setup_grid_titles", m_gridTitles);
}

void LocalDbData::load_config_tables()
{
    guarded("load_config_tables", [&] { localdb::load_config_tables(m_access); });
}

void LocalDbData::db_public_connect()
{
    guarded("db_public_connect", [&] { m_databases.db_public_connect(); });
}

void LocalDbData::deferMessageFlushes()
{
    // Not guarded: an exception from here goes on to the caller.
    m_databases.deferMessageFlushes();
}

void LocalDbData::db_public_disconnect()
{
    guarded("db_public_disconnect", [&] { m_databases.db_public_disconnect(); });
}

void LocalDbData::db_set_message_status(const QString& messageId, qint16 status)
{
    guarded("db_set_message_status", [&] { localdb::db_set_message_status(m_access, messageId, status); });
}
