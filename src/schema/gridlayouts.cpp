/*
 * Supplies the default column layouts of the program's grids and writes them to the grids table.
 * The rows live in one constant list, and the writer empties the table and inserts that list
 * inside a single transaction. SQLite errors are passed to the caller, which decides whether the
 * file can still be used.
 */
#include "schema/gridlayouts.h"

#include "schema/catalogue.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

namespace schema {

// The list is built at the first call and shared afterwards, so the reference stays valid for the
// rest of the program.
const std::vector<GridRow>& defaultGridRows()
{
    // grid_order counts from 1 within a grid, and hidden columns have size 0. Grids with two
    // visible columns divide their width: group_users and teams use 2500 + 755 = 3255, the size of
    // the single visible column in users. A grid_field may occur twice in a grid (sms_service in
    // users, at 3 and 5), so grid_name with grid_order is what tells rows apart.
    static const std::vector<GridRow> rows = {
        {"message_types", "Message Types", "message_type_text", true, 1, false, 3255},
        {"users", "Account Name", "account_name", true, 1, false, 3255},
        {"users", "ID", "public_id", false, 2, false, 0},
        {"users", "SMS", "sms_service", false, 3, false, 0},
        {"users", "Mobile Number", "phone_1", false, 4, false, 0},
        {"users", "Status", "sms_service", false, 5, false, 0},
        {"users", "location", "location", false, 6, false, 0},
        {"users", "department", "department", false, 7, false, 0},
        {"mobile_users", "My Contacts", "mobile_name", true, 1, false, 3255},
        {"mobile_users", "number", "mobile_number", false, 2, false, 0},
        {"mobile_users", "User ID", "public_id", false, 3, false, 0},
        {"mobile_users", "MMN", "mmn_user", false, 4, false, 0},
        {"mobile_users", "Folder", "folder_name", false, 5, false, 0},
        {"group_members", "Members", "account_name", true, 1, false, 3255},
        {"group_members", "PID", "public_id", false, 2, false, 0},
        {"group_members", "Number", "mobile_number", false, 3, false, 0},
        {"group_members", "Type", "member_type", false, 4, false, 0},
        {"group_users", "Group", "group_name", true, 1, false, 2500},
        {"group_users", "Members", "group_members", true, 2, false, 755},
        {"free_text", "Auto Text", "free_text", true, 1, true, 3800},
        {"contacts_folders", "Folder", "folder_name", true, 1, false, 3000},
        {"contacts_folders", "Default", "folder_default", true, 2, false, 750},
        {"outlook_contacts", "Name", "outlook_name", true, 1, false, 3255},
        {"outlook_contacts", "Mobile Number", "outlook_mobile", false, 2, false, 0},
        {"teams", "Team", "team_name", true, 1, false, 2500},
        {"teams", "Team ID", "team_pid", true, 2, false, 755},
    };
    return rows;
}

void writeDefaultGridRows(SQLite::Database& db)
{
    // IMMEDIATE takes the write lock at once, so a busy file fails here and not after the delete.
    // Leaving the function by an exception rolls back.
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
    db.exec("DELETE FROM grids");
    SQLite::Statement insert(
        db, "INSERT INTO grids (grid_name, grid_title, grid_field, grid_visible, grid_order, "
            "grid_wrap, grid_size) VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (const GridRow& row : defaultGridRows()) {
        insert.bind(1, row.grid_name);
        insert.bind(2, row.grid_title);
        insert.bind(3, row.grid_field);
        // Stored as kTrue or 0, the pair that bindValue() in rules.cpp also writes for Boolean
        // columns.
        insert.bind(4, row.grid_visible ? kTrue : 0);
        insert.bind(5, row.grid_order);
        insert.bind(6, row.grid_wrap ? kTrue : 0);
        insert.bind(7, row.grid_size);
        insert.exec();
        // A finished statement must be reset before it can be bound and run again.
        insert.reset();
    }
    transaction.commit();
}

} // namespace schema
