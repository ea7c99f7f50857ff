#pragma once

#include "localdb/gridlayouts.h"
#include "localdb/treestate.h"

#include <QChar>
#include <QString>

#include <array>

struct AppState;
struct OutgoingRecords;
class ComposeEntries;
class HostMessenger;

namespace localdb {
class DataAccess;
}

// The host window's address book: a grid and a tree for each of its five lists, one of the two
// shown by the view setting. A pick prepares the recipient records and opens the composer
// through the host window's entry. Trees are acted on by their selected node, which follows the
// pointer; the grids by their current row.
class AddressBook
{
public:
    enum class List
    {
        users,
        assets,
        team,
        group,
        mobile
    };

    AddressBook(AppState& state, localdb::DataAccess& access, OutgoingRecords& records,
                HostMessenger& messenger, ComposeEntries& compose);

    localdb::GridState& grid(List list);
    localdb::TreeState& tree(List list);
    bool treeVisible(List list) const { return m_trees[index(list)].visible; }
    int selectedNode(List list) const { return m_trees[index(list)].selected; }

    // Grids for view 0, trees for view 1, nothing for any other value.
    void apply_address_book_view();

    // Moves to the next data row whose column text begins with the typed character, either case,
    // wrapping after the last row; selects it and scrolls it to the top. The key is not consumed.
    static void grid_find_by_initial(localdb::GridState& grid, QChar typed, int column);
    void grid_KeyPress(List list, QChar typed) { grid_find_by_initial(grid(list), typed, 0); }

    // The node under the pointer becomes the selected node; -1 (no node there) keeps it.
    void tree_MouseMove(List list, int node);
    // button 2 is the right button.
    void tree_MouseDown(List list, int button);
    void tree_DblClick(List list);
    void grid_DblClick(List list);
    // Right button on the mobile contacts grid: the contacts pop-up for the current row.
    void mobile_users_grid_MouseDown(int button);
    // Any item of the contacts pop-up.
    void pop_contacts_Click();

    // 0 when the contacts pop-up came from the grid, 1 from the tree.
    int contacts_popup_source = 0;

private:
    struct Tree
    {
        localdb::TreeState nodes;
        int selected = -1;
        bool visible = false;
    };
    static std::size_t index(List list) { return static_cast<std::size_t>(list); }
    // The selected node's key parts; empty without nodes or a selection.
    QStringList selectedKey(List list);
    QString selectedText(List list);
    void defaultType(const char* style);
    void openComposer();
    // Asks to write to everyone of a team or group; true when the operator chose it.
    bool everyonePopup(const QString& caption);
    void users_DblClick(List list);
    void team_tree_DblClick();
    void group_tree_DblClick();
    void team_tree_MouseDown();
    void group_tree_MouseDown();
    void mobile_users_tree_DblClick();
    void mobile_users_tree_MouseDown(int button);
    void mobile_users_grid_DblClick();
    void contactsPopup(const QString& name, const QString& mobile, const QString& pid);

    AppState& m_state;
    localdb::DataAccess& m_access;
    OutgoingRecords& m_records;
    HostMessenger& m_messenger;
    ComposeEntries& m_compose;
    std::array<Tree, 5> m_trees;
};
