/*
 * Prepares a console data folder and fills it with a small, fixed set of demonstration rows.
 * Opening comes first: the database files are checked, then connected, and seeding writes through
 * the handles this leaves in the shared LocalDatabases. Directory, contact and group rows go
 * through one helper that throws on the first bad row, while messages go through the console's own
 * message writer. The rows refer to each other by literal ids and names, so a changed id or name
 * has to be changed in every table that repeats it.
 */
#include "seed.h"

#include "common/appstate.h"
#include "localdb/localdatabases.h"
#include "messages/dbwritemessage.h"
#include "schema/dbmake.h"
#include "schema/dbmakesystem.h"
#include "schema/rules.h"

#include <stdexcept>

namespace gallery {
namespace {

using Fields = schema::TableWriter::Fields;

// Stops at the first failing row by throwing; the text joins the table name, the writer's error
// and the refused fields. Rows after it are not attempted, and no transaction is opened here to
// undo the earlier ones.
void insertRows(SQLite::Database& db, const QString& table, const std::vector<Fields>& rows)
{
    schema::TableWriter writer(db, table);
    for (const Fields& row : rows) {
        const schema::TableWriter::Result result = writer.insert(row);
        // A row can be written and still have refused fields, so both results are tested;
        // otherwise a misspelt column would leave a gap in the demonstration data without any
        // error.
        if (!result.written || !result.refused.isEmpty())
            throw std::runtime_error(QStringLiteral("%1: %2 %3")
                                         .arg(table, result.error, result.refused.join(QLatin1String(", ")))
                                         .toStdString());
    }
}

// The department follows from the profile type: 0 gives D2, any other value D1. So A001 with type
// 0 lands in Vehicles and U001 with type 1 in Security, both at L1.
Fields user(const char* id, const char* name, const char* phone, int profileType, bool sms)
{
    return {{"public_id", id},
            {"account_name", name},
            {"phone_1", phone},
            {"profile_type", profileType},
            {"sms_service", sms},
            {"location", "L1"},
            {"department", profileType == 0 ? "D2" : "D1"}};
}

// Sender and recipient vary, but the conversation id and the source pid U001 are fixed, which puts
// messages of both directions in the same conversation.
msg_record message(const char* id, const char* date, const char* from, const char* fromName, const char* to,
                   const char* toName, const char* text, const char* style, qint16 alertType)
{
    msg_record m;
    m.server_id = kDemoServerId;
    m.message_id = id;
    m.message_date = date;
    m.message_from = from;
    m.message_from_name = fromName;
    m.message_to = to;
    m.message_to_name = toName;
    m.message_type = "01";
    m.message_type_text = "Normal";
    m.message_text = text;
    m.message_style = style;
    m.message_source_id = kConversationId;
    m.message_source_pid = "U001";
    m.message_status = 1;
    m.alert_type = alertType;
    return m;
}

} // namespace

// Must run before seedDataFolder, which dereferences the database handles without checking them.
void openDataFolder(AppState& state, LocalDatabases& databases)
{
    // File names are appended directly to this path, so it has to end with a separator already.
    const QString folder = state.appSettings.SysPath;
    cls_dbmake make(state);
    make.dbMake_check_core_database(folder + QStringLiteral("kv_core_client.mdb"));
    make.dbMake_check_message_database(folder + QStringLiteral("kv_message.mdb"));
    make.dbMake_check_Archive_database(folder + QStringLiteral("kv_archive.mdb"));
    cls_dbmake_system(state).database_check(folder + QStringLiteral("kv_system.mdb"));
    databases.db_public_connect();
}

// Meant for a fresh folder, since the ids are fixed and nothing looks for existing rows. Returns
// only the outbox messages, which the caller also puts on the outbox grid.
std::vector<msg_record> seedDataFolder(AppState& state, LocalDatabases& databases)
{

    SQLite::Database& system = *databases.db_system();
    insertRows(system, "c_locations", {{{"location_id", "L1"}, {"location_name", "North Site"}}});
    insertRows(system, "c_departments",
               {{{"department_id", "D1"}, {"department_name", "Security"}, {"location_id", "L1"}},
                {{"department_id", "D2"}, {"department_name", "Vehicles"}, {"location_id", "L1"}}});
    insertRows(
        system, "c_users",
        {user(kOperatorId, "Operator One", "", 3, false), user("U001", "Alan Avery", "07700900001", 1, true),
         user("U002", "bob Baker", "07700900002", 1, false),
         user("U003", "Bert Black", "07700900003", 2, true), user("A001", "Van 7", "07700900007", 0, false)});
    // The member count is stored, not computed: 2 here has to match the two c_teams_members rows
    // below.
    insertRows(system, "c_teams",
               {{{"team_name", "Night Patrol"}, {"team_members", 2}, {"team_pid", "T001"}}});
    insertRows(system, "c_teams_members",
               {{{"team_name", "Night Patrol"},
                 {"account_name", "Alan Avery"},
                 {"public_id", "U001"},
                 {"team_pid", "T001"}},
                {{"team_name", "Night Patrol"},
                 {"account_name", "Bert Black"},
                 {"public_id", "U003"},
                 {"team_pid", "T001"}}});

    SQLite::Database& core = *databases.db_core();
    insertRows(core, "messagetype",
               {{{"message_type", "01"}, {"message_type_text", "Normal"}, {"message_default", true}}});
    insertRows(core, "c_groups", {{{"group_name", "Site Leads"}, {"group_members", 3}}});
    // Three rows, matching group_members above, one of each member type: "1" carries a user's
    // public id, "2" only a mobile number, and "3" the team's pid T001.
    insertRows(core, "c_groups_members",
               {{{"group_name", "Site Leads"},
                 {"account_name", "Alan Avery"},
                 {"public_id", "U001"},
                 {"mobile_number", "07700900001"},
                 {"member_type", "1"}},
                {{"group_name", "Site Leads"},
                 {"account_name", "Ann Example"},
                 {"public_id", " "},
                 {"mobile_number", "07700900123"},
                 {"member_type", "2"}},
                {{"group_name", "Site Leads"},
                 {"account_name", "Night Patrol"},
                 {"public_id", "T001"},
                 {"mobile_number", " "},
                 {"member_type", "3"}}});
    insertRows(core, "contacts_folders", {{{"folder_name", "Suppliers"}, {"folder_default", false}}});
    insertRows(core, "c_users_mobile",
               {{{"mobile_name", "Ann Example"},
                 {"mobile_number", "07700900123"},
                 {"mmn_user", false},
                 {"public_id", ""},
                 {"folder_name", "Suppliers"}},
                {{"mobile_name", "Carl Courier"},
                 {"mobile_number", "07700900124"},
                 {"mmn_user", false},
                 {"public_id", ""},
                 {"folder_name", "Suppliers"}}});

    SQLite::Database& messages = *databases.db_message();
    std::vector<msg_record> received = {
        message("7EA0000000000000000000000I01", "2026/03/13 10:15:07", "U001", "Alan Avery", kOperatorId,
                "Operator One", "SOS pressed at the north gate", "1", 2),
        message("7EA0000000000000000000000I02", "2026/03/13 10:21:40", "U001", "Alan Avery", kOperatorId,
                "Operator One", "Walking back to the van now", "2", 0)};
    // The times interleave with the received ones: in at 10:15:07, out at 10:16:02, in at
    // 10:21:40, out at 10:22:15, so sorting by date alternates the two sides.
    std::vector<msg_record> sent = {
        message("7EA0000000000000000000000O01", "2026/03/13 10:16:02", kOperatorId, "Operator One", "U001",
                "Alan Avery", "Help is on the way, stay where you are", "2", 0),
        message("7EA0000000000000000000000O02", "2026/03/13 10:22:15", kOperatorId, "Operator One", "U001",
                "Alan Avery", "Case closed, thank you", "7", 1)};
    for (msg_record& m : received)
        db_write_message(state, messages, QStringLiteral("inbox"), m);
    for (msg_record& m : sent)
        db_write_message(state, messages, QStringLiteral("outbox"), m);
    return sent;
}

} // namespace gallery
