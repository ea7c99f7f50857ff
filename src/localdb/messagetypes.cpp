/*
 * Reads message types from the core database, and runs the loading of the configuration lists as
 * one sequence. The lookup by name fills the timeout and flags as well, while the flagged lookups
 * and the private list take only the type and its text. The flagged lookups and the private list
 * let exceptions through, and that is how load_config_tables comes to stop at a failure in them.
 */
#include "localdb/messagetypes.h"

#include "common/appstate.h"
#include "localdb/dataaccess.h"
#include "localdb/loaders.h"
#include "localdb/serverlist.h"

namespace localdb {

namespace {

// The two flagged types: the first row, in the table's own order, that carries the flag.
void getFlaggedType(DataAccess& access, const char* flagColumn, message_type_record& record)
{
    // The flag is tested row by row rather than in the SQL, which keeps two cases apart: an empty
    // table clears found, while a table without a flagged row leaves the record untouched.
    Query q(access, Db::Core, "SELECT * FROM messagetype");
    if (!q.next()) {
        record.found = false;
        return;
    }
    do {
        if (flag(q.column(flagColumn))) {
            // The timeout and the flags keep the values the record had before.
            record.message_type = text(q.column("message_type"));
            record.message_type_text = text(q.column("message_type_text"));
            record.found = true;
            return;
        }
    } while (q.next());
}

// A column that cannot be read leaves its field as it was.
template <typename Read, typename Field> void readInto(Read read, Field& field)
{
    try {
        field = read();
    } catch (const std::exception&) {
    }
}

} // namespace

void clear_message_type(message_type_record& record)
{
    record = message_type_record();
}

void db_get_message_type(DataAccess& access, const QString& name, message_type_record& record)
{
    // Cleared ahead of the checks, so each early return reports "not found" while the other fields
    // keep their old values.
    record.found = false;
    if (name.contains(QChar(0)) || trimSpaces(name).isEmpty())
        return;
    if (!access.state().lUser.found)
        return;
    try {
        Query q(access, Db::Core, "SELECT DISTINCT * FROM messagetype WHERE message_type_text = ?");
        q.bind(1, name);
        if (!q.next())
            return;
        // These three reads may fail one by one and the type still counts as found. A failure in
        // the flags below goes to the outer catch and leaves found false.
        readInto([&] { return text(q.column("message_type")); }, record.message_type);
        readInto([&] { return text(q.column("message_type_text")); }, record.message_type_text);
        readInto([&] { return int16(q.column("message_timeout")); }, record.message_timeout);
        record.message_fyi = flag(q.column("message_fyi"));
        record.message_private = flag(q.column("message_private"));
        record.message_silent = flag(q.column("message_silent"));
        record.found = true;
    } catch (const std::exception&) {
        // An unreadable table finds nothing.
    }
}

void db_get_default_message_type(DataAccess& access, message_type_record& record)
{
    getFlaggedType(access, "message_default", record);
}

void db_get_fyi_message_type(DataAccess& access, message_type_record& record)
{
    getFlaggedType(access, "message_fyi", record);
}

void db_load_message_types(DataAccess& access)
{
    // The comparison yields 1 or 0, so DESC puts FYI types first: timeout 5 with FYI, then 5
    // without, then 10.
    Query q(access, Db::Core,
            "SELECT * FROM messagetype WHERE message_private <> 0 ORDER BY message_timeout, message_fyi <> 0 "
            "DESC");
    // Collected apart and moved over at the end, so a failure halfway leaves the list in use
    // whole.
    std::vector<message_type_record> types;
    while (q.next()) {
        message_type_record entry;
        entry.message_type = text(q.column("message_type"));
        entry.message_type_text = text(q.column("message_type_text"));
        types.push_back(entry);
    }
    if (!types.empty())
        access.state().private_message_types = std::move(types);
}

void load_config_tables(DataAccess& access)
{
    AppState& st = access.state();
    try {
        db_get_default_message_type(access, st.default_msg_type);
        db_get_fyi_message_type(access, st.fyi_msg_type);
        db_load_servers(access);
        db_load_actions(access);
        db_load_message_types(access);
        // Must follow db_load_servers, which may already have set server_index from a default row;
        // the first connection decides only while the index is still -1.
        if (st.server_index == -1 && !st.wsConn.empty())
            set_active_server(access, st.wsConn[0].server_ip);
    } catch (const std::exception&) {
        // What loaded before the failure stays loaded; the next load tries again.
    }
}

} // namespace localdb
