/*
 * Tests how grids get their columns from layout rows in the core database and their contents from
 * queries. A layout row gives a column's title, field, width and order; the title functions turn
 * these into a header in row 0, and the loaders build a SELECT from the fields and write the data
 * from row 1 on. A GridState keeps its contents between calls, so many tests put a text or width
 * in beforehand and check whether it survives.
 */
#include "common/appstate.h"
#include "localdb/gridlayouts.h"
#include "localdbfixture.h"

#include <gtest/gtest.h>

using namespace localdb;
using localdb_test::kNull;
using localdb_test::LocalFiles;

namespace {

QStringList headers(const GridState& g)
{
    QStringList out;
    for (int c = 0; c < g.columnCount(); ++c)
        out << g.text(0, c);
    return out;
}

QStringList row(const GridState& g, int r)
{
    QStringList out;
    for (int c = 0; c < g.columnCount(); ++c)
        out << g.text(r, c);
    return out;
}

// All values are bound, so even a field name holding SQL text is stored exactly as given.
void addLayoutRow(LocalFiles& f, const char* name, const char* title, const char* field, bool visible,
                  int order, bool wrap, int size)
{
    f.run(Db::Core,
          "INSERT INTO grids (grid_name, grid_title, grid_field, grid_visible, grid_order, grid_wrap, "
          "grid_size) "
          "VALUES (?, ?, ?, ?, ?, ?, ?)",
          {QString::fromLatin1(name), QString::fromLatin1(title), QString::fromLatin1(field), visible, order,
           wrap, size});
}

} // namespace

TEST(LocaldbGrids, UsersLayoutOfTheDefaultRows)
{
    LocalFiles f;
    HostGrids grids;
    setup_grid_titles(f.access, grids);

    const GridState& users = grids.users_grid;
    // The header plus one row beneath it, though nothing has been loaded yet.
    EXPECT_EQ(users.rowCount(), 2);
    EXPECT_EQ(headers(users), QStringList({"Account Name", "ID", "SMS", "Mobile Number", "Status", "location",
                                           "department"}));
    // Only the first column gets a width; the other six exist with width 0, which hides them.
    EXPECT_EQ(users.columnWidth(0), 3255);
    for (int c = 1; c < 7; ++c)
        EXPECT_EQ(users.columnWidth(c), 0) << c;
    // The last row of the layout decides: it is not visible.
    EXPECT_FALSE(users.visible);
    EXPECT_EQ(headers(grids.assets_grid), headers(users));
    EXPECT_EQ(headers(grids.team_grid), QStringList({"Team", "Team ID"}));
    EXPECT_TRUE(grids.team_grid.visible);
    EXPECT_EQ(headers(grids.message_type_grid), QStringList{"Message Types"});
    EXPECT_EQ(headers(grids.group_users_grid), QStringList({"Group", "Members"}));
    EXPECT_EQ(grids.mobile_users_grid.columnCount(), 5);
}

TEST(LocaldbGrids, LayoutRulesForOrderWidthVisibilityAndWrap)
{
    LocalFiles f;
    // Inserted out of order on purpose: grid_order 5, 10 and 30 must give First, Second, Third.
    addLayoutRow(f, "probe", "Third", "c", true, 30, true, 1);
    addLayoutRow(f, "probe", "First", "a", true, 5, false, 1200);
    addLayoutRow(f, "probe", "Second", "b", false, 10, false, 0);
    GridState g;
    // Starts from a used grid with five rows, to show what a new layout resets and what it keeps.
    g.setColumnCount(3);
    g.setRowCount(5);
    g.setColumnWidth(2, 777);
    g.cell(3, 1).text = "old";

    db_set_grid_titles(f.access, g, "probe");
    EXPECT_EQ(g.rowCount(), 2);
    EXPECT_EQ(headers(g), QStringList({"First", "Second", "Third"}));
    EXPECT_EQ(g.columnWidth(0), 1200);
    EXPECT_EQ(g.columnWidth(1), 0);
    EXPECT_EQ(g.columnWidth(2), 777); // grid_size 1 keeps the width
    // Third comes last by order and is visible with wrapping; Second, before it, has neither and
    // does not switch the grid off.
    EXPECT_TRUE(g.visible);
    EXPECT_TRUE(g.wordWrap);

    // A name without rows is no error: the grid loses its columns and keeps two rows.
    db_set_grid_titles(f.access, g, "no such layout");
    EXPECT_EQ(g.rowCount(), 2);
    EXPECT_EQ(g.columnCount(), 0);
}

TEST(LocaldbGrids, LoadFillsRowsAndLeavesEmptyValuesAlone)
{
    LocalFiles f;
    f.run(Db::Core,
          "INSERT INTO c_groups (group_name, group_members) VALUES ('Cee', 0), ('Alpha', 3), ('Beta', NULL)");
    GridState g;
    g.setColumnCount(2);
    g.setRowCount(4);
    // By name the rows come out as Alpha, Beta, Cee, so this cell is where Beta's NULL would go.
    // It is not written and "earlier" stays, while Cee's 0 is a value and is written.
    g.cell(2, 1).text = "earlier";

    GridLoad load{"c_groups", "group_users", "", " ORDER BY group_name", {}, true, 240};
    // The returned statement shows the field names quoted as identifiers, in layout order.
    const QString sql = db_load_grid(f.access, load, g);
    EXPECT_EQ(sql, "SELECT  \"group_name\", \"group_members\" FROM \"c_groups\" ORDER BY group_name");
    EXPECT_EQ(g.rowCount(), 4);
    EXPECT_EQ(row(g, 1), QStringList({"Alpha", "3"}));
    EXPECT_EQ(row(g, 2), QStringList({"Beta", "earlier"}));
    EXPECT_EQ(row(g, 3), QStringList({"Cee", "0"}));
    EXPECT_EQ(g.rowHeight(1), 240);
    EXPECT_TRUE(g.cell(1, 0).leftCentre);
    EXPECT_TRUE(g.redraw);
    EXPECT_TRUE(g.visible);

    // One row: header and data; a condition's value is bound.
    load.sql_Cond = " WHERE group_name = ?";
    load.condParams = {QStringLiteral("Beta")};
    load.aVisibility = false;
    db_load_grid(f.access, load, g);
    EXPECT_EQ(g.rowCount(), 2);
    // The 3 is Alpha's, left in row 1 by the previous load, because Beta's NULL does not overwrite
    // it.
    EXPECT_EQ(row(g, 1), QStringList({"Beta", "3"}));
    EXPECT_FALSE(g.visible);

    load.condParams = {QStringLiteral("nobody")};
    db_load_grid(f.access, load, g);
    // Without a match one data row remains, and this time it is blanked.
    EXPECT_EQ(g.rowCount(), 2);
    EXPECT_EQ(row(g, 1), QStringList({"", ""}));

    // An empty text is not written either, and a Boolean shows as the engine showed it.
    f.run(Db::Core,
          "INSERT INTO c_users_mobile (mobile_name, mobile_number, mmn_user, public_id, folder_name) "
          "VALUES ('Bob', '0770', -1, 'AB12', '')");
    GridState contacts;
    contacts.setColumnCount(5);
    contacts.setRowCount(2);
    contacts.cell(1, 4).text = "earlier";
    db_load_grid(f.access, GridLoad{"c_users_mobile", "mobile_users", "", "", {}, true, 0}, contacts);
    // The values follow the layout and not the INSERT, so the number stored as -1 comes fourth, as
    // "True".
    EXPECT_EQ(row(contacts, 1), QStringList({"Bob", "0770", "AB12", "True", "earlier"}));
    // Alignment is set only where a value is written, so the skipped cell keeps its default.
    EXPECT_FALSE(contacts.cell(1, 4).leftCentre);
    EXPECT_TRUE(contacts.cell(1, 0).leftCentre);
}

TEST(LocaldbGrids, FieldNamesFromTheTableCannotChangeTheQuery)
{
    LocalFiles f;
    // Field names come from a table but end up in the statement's text, since SQL parameters can
    // stand only for values. A name like this one has to be refused.
    addLayoutRow(f, "evil", "Name", "group_name FROM c_groups; DROP TABLE c_groups; --", true, 1, false,
                 1000);
    f.run(Db::Core, "INSERT INTO c_groups (group_name, group_members) VALUES ('Alpha', 3)");
    GridState g;
    db_load_grid(f.access, GridLoad{"c_groups", "evil", "", "", {}, true, 0}, g);
    // The load stops before the grid is drawn, and the table still has its row.
    EXPECT_FALSE(g.redraw);
    EXPECT_EQ(f.column(Db::Core, "SELECT count(*) FROM c_groups"), QStringList{"1"});
    const QStringList lines = f.t.logTexts().filter("db_load_grid");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("ERROR - Function db_load_grid failed with Invalid field name"))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(" - "));
}

TEST(LocaldbGrids, SystemLoaderNeedsTheSystemFile)
{
    LocalFiles f;
    f.run(Db::System, "INSERT INTO c_teams (team_name, team_pid) VALUES ('Red', 'T001')");
    GridState g;
    db_sys_load_grid(f.access, GridLoad{"c_teams", "teams", "", "", {}, true, 0}, g);
    EXPECT_EQ(g.rowCount(), 2);
    EXPECT_EQ(row(g, 1), QStringList({"Red", "T001"}));
    EXPECT_TRUE(g.cell(1, 0).leftCentre);

    // With the file open but the table gone, the query fails: the grid is hidden and one line is
    // logged.
    f.run(Db::System, "DROP TABLE c_teams");
    db_sys_load_grid(f.access, GridLoad{"c_teams", "teams", "", "", {}, true, 0}, g);
    EXPECT_FALSE(g.visible);
    EXPECT_EQ(f.t.logTexts().filter("db_sys_load_grid").size(), 1);

    // With no system database the loader returns without touching the grid, so its three rows and
    // its visibility stay.
    f.removeSystemFile();
    GridState untouched;
    untouched.setRowCount(3);
    db_sys_load_grid(f.access, GridLoad{"c_teams", "teams", "", "", {}, true, 0}, untouched);
    EXPECT_EQ(untouched.rowCount(), 3);
    EXPECT_TRUE(untouched.visible);
}

// These headers are fixed in code and need no database. The two lists differ in more than
// Received/Sent and From/To: the inbox has "Mobile Address", the outbox "Mobile address".
TEST(LocaldbGrids, InboxAndOutboxHeaders)
{
    GridState in;
    GridState out;
    db_setup_inbox_titles(in);
    db_setup_outbox_titles(out);
    EXPECT_EQ(headers(in), QStringList({"", "", "Received", "From", "Type", "Message", "PID", "ID",
                                        "Mobile Address", "", ""}));
    EXPECT_EQ(headers(out),
              QStringList({"", "", "Sent", "To", "Type", "Message", "PID", "ID", "Mobile address", "", ""}));
    // Only columns 2 to 5 are aligned left, and width 0 hides a column that still takes an index.
    const std::vector<int> widths = {0, 450, 1900, 2500, 1500, 19000, 0, 0, 2500, 0, 0};
    for (int c = 0; c < 11; ++c) {
        EXPECT_EQ(in.columnWidth(c), widths[static_cast<std::size_t>(c)]) << c;
        EXPECT_EQ(in.cell(0, c).leftCentre, c >= 2 && c <= 5) << c;
    }
    EXPECT_EQ(in.cell(0, 1).picture, kMessageGridHeaderPicture);
    EXPECT_EQ(in.rowCount(), 2);
    EXPECT_EQ(in.minRowHeight, 300);
}
