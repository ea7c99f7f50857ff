#pragma once

#include <QString>

struct AppState;
struct OutgoingRecords;
struct user_profile;
class CaseActions;
class ConsoleMessaging;

namespace localdb {
class DataAccess;
class TreeState;
} // namespace localdb

// The console's lone-worker and asset trees: the asset menu with its two locate commands, the
// lone-worker tree's menu (the messaging window's user menu), and the location request that
// both send for one user through the SMS gateway.
class LocateCommands
{
public:
    static constexpr int kRightButton = 2;

    struct Neighbours
    {
        localdb::DataAccess& access;
        CaseActions& actions;
        OutgoingRecords& records;
        ConsoleMessaging& messaging;
    };

    LocateCommands(AppState& state, Neighbours neighbours);

    // The right button opens the asset menu for the node last selected by a click (its key).
    void tree_assets_MouseDown(int button, const QString& selectedKey);
    // The right button hands the tree and the node under the pointer (-1 for none) to the
    // messaging window's user menu.
    void tree_lw_MouseDown(const localdb::TreeState& tree, int node, int button);

    // A location request for the user of a user node's key ("U", TAB, public id, ...); any
    // other node, or none, sends nothing.
    void mnu_asset_locate_Click(const QString& selectedKey);
    void locate_selected_lone_worker(const QString& selectedKey);
    // A location request for every asset of the users table, in table order.
    void mnu_asset_locate_all_Click();

    // Sends the profile's location command, or tells the operator it has none.
    void send_locate_request(const user_profile& profile);

private:
    void locateNode(const QString& key);

    AppState& m_state;
    Neighbours m_n;
};
