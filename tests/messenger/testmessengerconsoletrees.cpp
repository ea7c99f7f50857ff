/*
 * Checks how ConsoleUserTrees fills the console's trees from the locations, departments and users
 * in the database. A tree is chosen by its object name and its users by a condition text, and the
 * result nests users under departments under locations. It works on a QTreeWidget as well as on a
 * QTreeView, so the checks read both through their item models. Refused conditions and unknown
 * names are told by the log.
 */
#include "gridview/treeview.h"
#include "localdb/localdbfixture.h"
#include "messenger/ui/consoleusertrees.h"

#include <QStandardItemModel>
#include <QTreeView>
#include <QTreeWidget>
#include <QWidget>

#include <gtest/gtest.h>
#include <tuple>

using localdb::Db;

namespace {

// Lists the tree keys depth first, each parent directly before its children, so one flat list
// shows both order and nesting. The TAB between the parts of a key is shown as '|' to keep the
// expected texts readable.
QStringList keys(const QAbstractItemModel& model, const QModelIndex& parent = QModelIndex())
{
    QStringList out;
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex index = model.index(r, 0, parent);
        out << index.data(kTreeKeyRole).toString().replace(QLatin1Char('\t'), '|');
        out << keys(model, index);
    }
    return out;
}

} // namespace

TEST(MessengerConsoleTrees, FillsTheConsoleTreesByTheirNames)
{
    localdb_test::LocalFiles f;
    f.run(Db::System, "INSERT INTO c_locations (location_id, location_name) VALUES ('L1', 'North')");
    f.run(Db::System, "INSERT INTO c_departments (department_id, department_name, location_id) VALUES ('D1', "
                      "'Sales', 'L1')");
    // One user for each profile type from 0 to 3, all in the same department. Cal, of type 1, fits
    // neither condition below and so must appear in neither tree.
    for (const auto& [id, name, type] : {std::tuple<const char*, const char*, int>{"A001", "Ann", 0},
                                         {"A002", "Bob", 2},
                                         {"A003", "Van", 3},
                                         {"A004", "Cal", 1}})
        f.run(Db::System,
              "INSERT INTO c_users (public_id, account_name, profile_type, location, department) VALUES (?, "
              "?, ?, 'L1', 'D1')",
              {id, name, type});

    // Both trees are children of this window and are found through it by object name, so the names
    // have to match those passed to the updates.
    QWidget window;
    auto* lw = new QTreeWidget(&window);
    lw->setObjectName("tree_lw");
    auto* assets = new QTreeView(&window);
    assets->setObjectName("tree_assets");
    ConsoleUserTrees trees(f.access, window);

    trees.update_users_tree_view("tree_lw", "WHERE profile_type = 0 OR profile_type = 2");
    trees.update_users_tree_view("tree_assets", "WHERE profile_type = 3");
    // Stops the test unless there is exactly one location, because the checks below dereference
    // the first top-level item.
    ASSERT_EQ(lw->topLevelItemCount(), 1);
    EXPECT_EQ(keys(*lw->model()), QStringList({"L|North|L1", "D|North|Sales|L1|D1",
                                               "U|A001|False|North|Sales", "U|A002|False|North|Sales"}));
    EXPECT_TRUE(lw->topLevelItem(0)->isExpanded());
    // Locations open expanded and departments closed, so the users stay folded away at first.
    EXPECT_FALSE(lw->topLevelItem(0)->child(0)->isExpanded());
    EXPECT_FALSE(lw->topLevelItem(0)->icon(0).isNull());
    EXPECT_EQ(keys(*assets->model()),
              QStringList({"L|North|L1", "D|North|Sales|L1|D1", "U|A003|False|North|Sales"}));

    // A condition that is not a set of profile types lists nothing; SQL in it never runs.
    trees.update_users_tree_view("tree_lw", "WHERE 1 = 1; DELETE FROM c_users");
    // The refusal empties the tree instead of leaving the previous users in it. That the four
    // stored users are still there shows that the DELETE did not run.
    EXPECT_EQ(lw->topLevelItemCount(), 0);
    EXPECT_EQ(f.column(Db::System, "SELECT count(*) FROM c_users"), QStringList({"4"}));
    // An unknown tree is left alone.
    trees.update_users_tree_view("tree_nothing", "WHERE profile_type = 0");
    // One log entry for each refused call, in call order; the two successful updates add none.
    EXPECT_EQ(f.t.logTexts().filter("update_users_tree_view()"),
              QStringList({"update_users_tree_view() condition refused: WHERE 1 = 1; DELETE FROM c_users",
                           "update_users_tree_view() no tree named tree_nothing"}));
}
