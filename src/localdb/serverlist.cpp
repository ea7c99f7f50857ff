/*
 * Loads the server list into the application state and picks the current server by its position in
 * that list. Loading may set server_index from a default row, and set_active_server may later move
 * it to the server with a given address. An empty server table and an existing system file both
 * raise registration_mode, and nothing here lowers it again.
 */
#include "localdb/serverlist.h"

#include "common/appstate.h"
#include "common/eventlog.h"
#include "localdb/dataaccess.h"

namespace localdb {

namespace {

// Shared by the loader and set_active_server, because server_index counts rows in this order. If
// the two queries sorted differently, the index would point at another server.
const char* const kServersInNameOrder = "SELECT * FROM c_servers ORDER BY server_name ASC";

// Each column on its own: one that cannot be read leaves its field empty.
QString textColumn(Query& q, const char* name)
{
    try {
        return textOrEmpty(q.column(name));
    } catch (const std::exception&) {
        return QString();
    }
}

bool flagColumn(Query& q, const char* name)
{
    try {
        return flag(q.column(name));
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

void db_load_servers(DataAccess& access)
{
    AppState& st = access.state();
    // One empty entry stands in until a row arrives, so the list has an entry even when the query
    // fails at once.
    st.servers.assign(1, server_record());
    try {
        Query q(access, Db::Core, kServersInNameOrder);
        bool any = false;
        while (q.next()) {
            if (!any) {
                // The list is rebuilt from the first row on; what was read stays if a later
                // row cannot be.
                st.servers.clear();
                any = true;
            }
            server_record entry;
            const bool isDefault = flagColumn(q, "server_default");
            // The size before push_back is the position this entry will take: with two servers
            // loaded, the third gets index 2. Without a default row server_index keeps its value.
            if (isDefault)
                st.server_index = static_cast<qint16>(st.servers.size());
            entry.server_id = textColumn(q, "server_id");
            entry.server_name = textColumn(q, "server_name");
            entry.server_ip = textColumn(q, "server_ip");
            entry.server_port = textColumn(q, "server_port");
            entry.server_port_chat_host = textColumn(q, "server_port_chat_host");
            entry.server_default = isDefault;
            entry.server_mirrored = flagColumn(q, "server_mirrored");
            st.servers.push_back(entry);
            st.log->Writelog(QLatin1String("db_load_servers() servers ") + entry.server_name);
        }
        // Reached only when the query ran to its end; an unreadable table does not raise
        // registration_mode.
        if (!any)
            st.registration_mode = true;
    } catch (const std::exception&) {
        // Covers a failure between the clear above and the first push_back.
        if (st.servers.empty())
            st.servers.assign(1, server_record());
    }
}

void set_active_server(DataAccess& access, const QString& pHost)
{
    AppState& st = access.state();
    try {
        Query q(access, Db::Core, kServersInNameOrder);
        for (qint16 position = 0; q.next(); ++position) {
            const SQLite::Column ip = q.column("server_ip");
            // Rows with a null address are skipped but still counted, which keeps position in step
            // with servers. Without the null test such a row would match an empty pHost.
            if (!ip.isNull() && textOrEmpty(ip) == pHost) {
                st.server_index = position;
                return;
            }
        }
    } catch (const std::exception&) {
        // server_index keeps its value.
    }
}

void db_get_server_profile(DataAccess& access, const QString& xID)
{
    server_record& profile = access.state().server_profile;
    Query q(access, Db::Core, "SELECT * FROM c_servers WHERE server_id = ? AND server_default <> 0");
    q.bind(1, xID);
    // Several matching rows overwrite one another and the last one stays; with no match the
    // profile is unchanged.
    while (q.next()) {
        profile.server_id = text(q.column("server_id"));
        profile.server_name = text(q.column("server_name"));
        profile.server_ip = text(q.column("server_ip"));
        profile.server_port = text(q.column("server_port"));
        profile.server_default = flag(q.column("server_default"));
    }
}

bool db_verify_system(DataAccess& access)
{
    if (!access.systemFileExists())
        return false;
    // Set before the query, so it holds whether or not the user is found.
    access.state().registration_mode = true;
    try {
        Query q(access, Db::System, "SELECT * FROM c_users WHERE public_id = '9999'");
        return q.next();
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace localdb
