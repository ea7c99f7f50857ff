// The user-tree menu as the operator sees it, on a real menu (offscreen).
#include "common/ui/popupmenuview.h"
#include "connection/remotecommands.h"
#include "localdb/localdbfixture.h"
#include "messenger/directorytrees.h"
#include "messenger/hostmessenger.h"
#include "support/widgetsupport.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

using localdb::Db;

namespace {

// Shows each pop-up as a real menu, keeps a picture of it and dismisses it.
class ShownPopupMenu final : public PopupMenu
{
public:
    // Builds the menu from the items, copies out what the checks need and takes the menu down
    // again without waiting for a click. The texts must be copied here because the QMenu and its
    // actions end with this call. The return value of -1 cannot be an index into items, so no
    // entry counts as picked.
    int popup(const QString& menuName, const std::vector<Item>& items) override
    {
        QMenu menu;
        menu.setObjectName(menuName);
        // Marks are appended to the text so that one list comparison covers wording, order,
        // enabled state and default entry.
        for (QAction* action : fillPopupMenu(menu, items))
            texts << action->text() + (action->isEnabled() ? "" : " (disabled)") +
                         (action == menu.defaultAction() ? " (default)" : "");
        menu.popup(QPoint(0, 0));
        testing_support::saveScreenshot(menu, "users_tree_popmenu");
        menu.hide();
        return -1;
    }
    QStringList texts;
};

} // namespace

TEST(MessengerUserMenu, UserItemsOnARealMenu)
{
    localdb_test::LocalFiles f;
    f.run(Db::System, "INSERT INTO c_locations (location_id, location_name) VALUES ('L1', 'North')");
    f.run(Db::System, "INSERT INTO c_departments (department_id, department_name, location_id) VALUES ('D1', "
                      "'Sales', 'L1')");
    f.run(Db::System, "INSERT INTO c_users (public_id, account_name, profile_type, location, department, "
                      "loc_request, phone_1, "
                      "phone_1_vc) VALUES ('AA01', 'Ann Example', 0, 'L1', 'D1', '', '07700 900123', -1)");
    ShownPopupMenu menu;
    // The state holds only a pointer to the menu, so it has to be set before the host opens a
    // pop-up.
    f.state().popup_menu = &menu;
    RemoteCommands commands(f.state(), f.databases);
    HostMessenger host(f.state(), f.access, commands, {});
    localdb::TreeState tree;
    cls_users(f.access).update_users_tree_view(tree, {0});
    // The user's node is looked up by its full key: public id, SMS flag, location name and
    // department name, joined by TABs.
    host.users_tree_popmenu(tree, tree.find("U\tAA01\tFalse\tNorth\tSales"), 2);
    EXPECT_EQ(menu.texts, QStringList({"Name - Ann Example (default)", "User ID  AA01",
                                       "Voice Call Number 07700 900123", "Send Remote Command (disabled)"}));
}
