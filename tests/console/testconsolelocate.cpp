#include "cases/caseskit.h"
#include "console/locatecommands.h"
#include "localdb/treestate.h"
#include "messages/codes.h"
#include "recordingmessaging.h"

#include <gtest/gtest.h>

using namespace cases_test;
using namespace console_test;

namespace {

class LocateTest : public ::testing::Test
{
protected:
    LocateTest()
    {
        k.useServer("01");
        k.state.wsConn[0].connected = true;
        k.state.sms_gateway.public_id = "GW01";
        k.addUser("AS01", "Asset One", "0700000001", "", PROFILE_ASSET);
        k.addUser("AS02", "Asset <b>&Two", "0700000002", "", PROFILE_ASSET);
        k.addUser("AS03", "Asset Three", "0700000003", "", PROFILE_ASSET);
        k.system().exec("UPDATE c_users SET loc_request = 'LOC#' WHERE public_id = 'AS01'");
        k.system().exec("UPDATE c_users SET loc_request = 'WHERE?' WHERE public_id IN ('AS03', 'LW01')");
        k.state.msgStackOutbox[0].clear();
    }
    std::vector<msg_record> queued() const
    {
        std::vector<msg_record> lines;
        for (const QString& line : k.state.msgStackOutbox[0])
            lines.push_back(parse_message_line(line));
        return lines;
    }

    CasesKit k;
    RecordingMessaging messaging;
    LocateCommands locate{k.state, {k.access, k.cases.actions, k.cases.outgoing, messaging}};
};

TEST_F(LocateTest, LocateAllAssetsSendsEachCommandAndNamesEachBlankOne)
{
    k.t.popupMenu.choices = {1};
    locate.tree_assets_MouseDown(LocateCommands::kRightButton, QString());
    ASSERT_EQ(k.t.popupMenu.shown.size(), 1u);
    EXPECT_EQ(k.t.popupMenu.shown[0].menuName, "mnu_asset");
    EXPECT_EQ(k.t.popupMenu.shown[0].items.at(0).caption, "Locate Asset");
    EXPECT_EQ(k.t.popupMenu.shown[0].items.at(1).caption, "Locate All Assets");

    ASSERT_EQ(queued().size(), 2u);
    const struct
    {
        const char* text;
        const char* name;
        const char* phone;
    } expected[] = {{"LOC#", "Asset One", "0700000001"}, {"WHERE?", "Asset Three", "0700000003"}};
    for (size_t i = 0; i < 2; ++i) {
        const msg_record q = queued()[i];
        EXPECT_EQ(q.message_text, expected[i].text);
        EXPECT_EQ(q.message_to, "GW01");
        EXPECT_EQ(q.message_to_name, expected[i].name);
        EXPECT_EQ(q.message_mobile_address, expected[i].phone);
        EXPECT_EQ(q.message_style, "2");
        EXPECT_EQ(q.media_type, MEDIA_GATEWAY_SMS);
        EXPECT_EQ(q.message_source_id, q.message_id);
        ASSERT_EQ(messaging.outboxRows.size(), 2u);
        EXPECT_EQ(messaging.outboxRows[i].message_id, q.message_id);
    }
    EXPECT_EQ(messaging.calls, QStringList({"row", "sort", "row", "sort"}));
    ASSERT_EQ(k.t.prompt.shown.size(), 1u);
    EXPECT_EQ(k.t.prompt.shown[0].text, "Location position command is blank for Asset <b>&Two , cannot send "
                                        "request. Contact your system administrator");
    EXPECT_EQ(k.t.prompt.shown[0].icon, Prompt::Icon::Critical);
}

TEST_F(LocateTest, LocateAssetActsOnAUserNodeOnly)
{
    const struct
    {
        QString key;
        int sent;
    } cases[] = {
        {"U\tAS01", 1}, {"U\tAS03\tmore", 1}, {"D\tNorth\tSales\t1\t2", 0},
        {"L\tAS01", 0}, {"U\tXX99", 0},       {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        k.state.msgStackOutbox[0].clear();
        locate.mnu_asset_locate_Click(c.key);
        EXPECT_EQ(int(queued().size()), c.sent);
        k.state.msgStackOutbox[0].clear();
        locate.locate_selected_lone_worker(c.key);
        EXPECT_EQ(int(queued().size()), c.sent);
    }
    EXPECT_TRUE(k.t.prompt.shown.empty());
}

TEST_F(LocateTest, OnlyTheRightButtonOpensAMenu)
{
    localdb::TreeState tree;
    const int location = tree.add(-1, "L\tNorth\t1", "North", 1);
    const int user = tree.add(location, "U\tLW01", "Lone Worker", 4);
    locate.tree_lw_MouseDown(tree, user, 1);
    locate.tree_assets_MouseDown(1, "U\tAS01");
    EXPECT_TRUE(messaging.popmenus.empty());
    EXPECT_TRUE(k.t.popupMenu.shown.empty());
    locate.tree_lw_MouseDown(tree, user, LocateCommands::kRightButton);
    locate.tree_lw_MouseDown(tree, -1, LocateCommands::kRightButton);
    ASSERT_EQ(messaging.popmenus.size(), 2u);
    EXPECT_EQ(messaging.popmenus[0].key, "U\tLW01");
    EXPECT_EQ(messaging.popmenus[0].button, 2);
    EXPECT_EQ(messaging.popmenus[1].key, "");
}

} // namespace
