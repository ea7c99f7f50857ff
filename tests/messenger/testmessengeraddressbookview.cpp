// The address book and the mobile contacts on real views (offscreen), filled from the local
// databases by their own loaders and tree builders.
#include "addressbookkit.h"
#include "common/ui/popupmenuview.h"
#include "gridview/gridview.h"
#include "gridview/treeview.h"
#include "localdb/gridlayouts.h"
#include "messenger/directorytrees.h"
#include "support/widgetsupport.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTableView>
#include <QTreeView>

#include <gtest/gtest.h>

using messenger_test::AddressBookKit;
using List = AddressBook::List;

namespace {

// One list of the address book and the heading of its box. The panel builds its views in the order
// of kPages, so an index into that array also finds the matching grid and tree.
struct Page
{
    List list;
    const char* title;
};
constexpr Page kPages[] = {{List::users, "Users"},
                           {List::assets, "Assets"},
                           {List::team, "Teams"},
                           {List::group, "Groups"},
                           {List::mobile, "My Contacts"}};

// The five lists side by side, each with its grid and its tree, shown as the view setting says.
class AddressBookPanel final : public QWidget
{
public:
    // Visibility is read from the book once, while the panel is built. The view setting therefore
    // has to be applied to the book first; a later change does not reach an existing panel.
    explicit AddressBookPanel(AddressBook& book)
    {
        auto* row = new QHBoxLayout(this);
        for (const Page& page : kPages) {
            auto* box = new QGroupBox(QString::fromLatin1(page.title));
            auto* column = new QVBoxLayout(box);
            auto* grid = new QTableView;
            grid->verticalHeader()->hide();
            applyGrid(book.grid(page.list), *grid);
            grid->setVisible(book.grid(page.list).visible);
            auto* tree = new QTreeView;
            tree->setHeaderHidden(true);
            applyTree(book.tree(page.list), *tree);
            tree->setVisible(book.treeVisible(page.list));
            column->addWidget(grid);
            column->addWidget(tree);
            // The layouts hand the boxes and their views to the panel as parent, so Qt deletes
            // them with it. The two vectors only point at them and must not be used after the
            // panel is gone.
            row->addWidget(box);
            grids.push_back(grid);
            trees.push_back(tree);
        }
        resize(1100, 300);
    }
    std::vector<QTableView*> grids;
    std::vector<QTreeView*> trees;
};

// Shows the contacts pop-up as a real menu over the contacts grid, keeps a picture of both and
// chooses the first item.
class ShownContactsMenu final : public PopupMenu
{
public:
    // Keeps a reference to the widget, which must outlive this object.
    explicit ShownContactsMenu(QWidget& under) : m_under(under) {}
    int popup(const QString& menuName, const std::vector<Item>& items) override
    {
        QMenu menu;
        menu.setObjectName(menuName);
        // The default item is marked in the recorded text, so one comparison covers captions,
        // order and default.
        for (QAction* action : fillPopupMenu(menu, items))
            texts << action->text() + (action == menu.defaultAction() ? " (default)" : "");
        const QPoint at(40, 44);
        // popup() returns at once, where exec() would wait for a user. That lets the code below
        // take its picture and close the menu by itself.
        menu.popup(m_under.mapToGlobal(at));
        QPixmap picture = m_under.grab();
        // The menu is a window of its own and is missing from the picture of the widget below it,
        // so it is painted in at the same offset at which it was opened.
        QPainter(&picture).drawPixmap(at, menu.grab());
        QLabel shot;
        shot.setPixmap(picture);
        shot.resize(picture.size());
        testing_support::saveScreenshot(shot, "pop_contacts");
        menu.hide();
        // The index of the first item, which the caller handles as if a user had clicked it.
        return 0;
    }
    QStringList texts;

private:
    QWidget& m_under;
};

class BookView : public ::testing::Test, protected AddressBookKit
{
protected:
    // The tables are filled first, because the loaders and tree builders at the end read them as
    // they stand at that moment.
    BookView()
    {
        SQLite::Database& system = kit.k.system();
        system.exec(
            "INSERT INTO c_locations (location_id, location_name) VALUES ('L1', 'North'), ('L2', 'South')");
        system.exec("INSERT INTO c_departments (department_id, department_name, location_id) VALUES "
                    "('D1', 'Sales', 'L1'), ('D2', 'Field', 'L2')");
        // The profile type decides the list: 1 and 2 (Client One, Dee Walker) are users, 0 (Van
        // 12) is an asset.
        system.exec(
            "INSERT INTO c_users (public_id, account_name, profile_type, location, department, phone_1, "
            "sms_service) VALUES ('U001', 'Client One', 1, 'L1', 'D1', '07111111111', 0), "
            "('U002', 'Dee Walker', 2, 'L2', 'D2', '07111111112', -1), "
            "('A001', 'Van 12', 0, 'L2', 'D2', '07700900777', -1)");
        system.exec("INSERT INTO c_teams (team_name, team_pid) VALUES ('Night shift', 'T001')");
        system.exec(
            "INSERT INTO c_teams_members (team_name, account_name, public_id, team_pid) VALUES "
            "('Night shift', 'Client One', 'U001', 'T001'), ('Night shift', 'Dee Walker', 'U002', 'T001')");
        SQLite::Database& core = kit.k.core();
        core.exec("INSERT INTO c_groups (group_name, group_members) VALUES ('Site crew', 3)");
        // One member of each type: a user with an id, an outsider with only a number, and a team
        // given by its team id. The group's member count of 3 above agrees with these rows.
        core.exec(
            "INSERT INTO c_groups_members (group_name, account_name, public_id, mobile_number, member_type) "
            "VALUES ('Site crew', 'Client One', 'U001', NULL, '1'), "
            "('Site crew', 'Gate guard', NULL, '07700900999', '2'), "
            "('Site crew', 'Night shift', 'T001', NULL, '3')");
        core.exec(
            "INSERT INTO contacts_folders (folder_name, folder_default) VALUES ('Family', -1), ('Work', 0)");
        // The folder names match the contacts_folders rows above. The order of insertion matters
        // too, as the pop-up test picks Cy by his row.
        core.exec("INSERT INTO c_users_mobile (mobile_name, mobile_number, mmn_user, public_id, folder_name) "
                  "VALUES ('Ann Mobile', '07700900123', 0, '', 'Family'), "
                  "('Cy Contractor', '07700900456', -1, 'C001', 'Work'), "
                  "('Bo Plumber', '07700900789', 0, '', 'Work')");

        messenger.setup_grid_titles();
        // Loads the lists kept in the system database. Groups and mobile contacts are in the core
        // database and go through db_load_grid instead. Values are passed apart from the
        // condition, one for each question mark.
        const auto sys = [&](List list, const QString& table, const QString& layout, const QString& cond,
                             const QVariantList& params) {
            localdb::db_sys_load_grid(kit.k.access, {table, layout, cond, {}, params, true, 400},
                                      book.grid(list));
        };
        sys(List::users, "c_users", "users", " WHERE profile_type = ? OR profile_type = ? ", {1, 2});
        sys(List::assets, "c_users", "users", " WHERE profile_type = ? ", {0});
        sys(List::team, "c_teams", "teams", {}, {});
        localdb::db_load_grid(kit.k.access, {"c_groups", "group_users", {}, {}, {}, true, 400},
                              book.grid(List::group));
        localdb::db_load_grid(kit.k.access, {"c_users_mobile", "mobile_users", {}, {}, {}, true, 400},
                              book.grid(List::mobile));
        // The same profile types as in the grid conditions above, so that grid and tree list the
        // same people.
        cls_users(kit.k.access).update_users_tree_view(book.tree(List::users), {1, 2});
        cls_users(kit.k.access).update_users_tree_view(book.tree(List::assets), {0});
        cls_teams(kit.k.access).update_team_tree_view(book.tree(List::team));
        cls_groups(kit.k.access).update_group_tree_view(book.tree(List::group));
        cls_mobilecontacts(kit.k.access).update_mobile_users_tree_view(book.tree(List::mobile));
    }
};

TEST_F(BookView, TheAddressBookAsGridsAndAsTrees)
{
    struct Case
    {
        qint16 view;
        const char* screenshot;
    };
    for (const Case& c : {Case{0, "tsAddressBook_grids"}, Case{1, "tsAddressBook_trees"}}) {
        SCOPED_TRACE(c.view);
        kit.state.appSettings.cls_usersview = c.view;
        book.apply_address_book_view();
        AddressBookPanel panel(book);
        panel.show();
        for (std::size_t i = 0; i < std::size(kPages); ++i) {
            SCOPED_TRACE(kPages[i].title);
            // The casts give both branches one common type; a table view pointer and a tree view
            // pointer do not convert to each other.
            QAbstractItemView* shown = c.view == 0 ? static_cast<QAbstractItemView*>(panel.grids[i])
                                                   : static_cast<QAbstractItemView*>(panel.trees[i]);
            // A child widget counts as visible only once its window is shown, which is why the
            // panel is shown before the loop.
            EXPECT_TRUE(shown->isVisible());
            // For a tree this counts the top-level nodes only, not the entries below them.
            EXPECT_GE(shown->model()->rowCount(), 1) << "every list has an entry";
        }
        testing_support::saveScreenshot(panel, QString::fromLatin1(c.screenshot));
    }
}

TEST_F(BookView, TheContactsPopUpOverTheContactsGrid)
{
    QTableView grid;
    grid.verticalHeader()->hide();
    applyGrid(book.grid(List::mobile), grid);
    grid.resize(360, 140);
    grid.show();
    ShownContactsMenu menu(grid);
    // Takes the place of the kit's scripted menu, so the book's next pop-up is drawn for real.
    kit.state.popup_menu = &menu;

    // Rows by table order: Cy, the contact with a user id, is the second.
    book.grid(List::mobile).currentRow = 2;
    // Row 0 holds the titles, so row 1 is Ann and row 2 is Cy.
    book.mobile_users_grid_MouseDown(2);
    EXPECT_EQ(menu.texts,
              QStringList({"Name - Cy Contractor (default)", "Mobile No. - 07700900456", "User ID - C001"}));
    // The menu answered 0, the name item, and that alone picks the contact and opens the composer.
    EXPECT_EQ(windows.opened, 1);
    EXPECT_EQ(kit.state.mobile_recipient.name, "Cy Contractor");
}

} // namespace
