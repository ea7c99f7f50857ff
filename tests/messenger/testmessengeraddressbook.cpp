// The host window's address book: which view shows, find-as-you-type, and what each pick
// prepares before the composer opens.
#include "addressbookkit.h"

#include <gtest/gtest.h>

using messenger_test::AddressBookKit;
using List = AddressBook::List;
using localdb::TreeState;
using testing_support::ScriptedPopupMenu;

namespace {

class Book : public ::testing::Test, protected AddressBookKit
{
protected:
    Book()
    {
        // The composer kit starts with style "1" loaded. Clearing it here means that a style seen
        // after a pick was put there by the pick.
        kit.state.msg_type = message_type_record{};
        // The stored name is "Alan Avery" while the tests show "Alan" in the grid, so a check on
        // the full name proves that the profile was looked up by PID1 and not copied from the
        // cell.
        kit.addUser("PID1", "Alan Avery", "0700", 1, false);
    }

    ScriptedPopupMenu& popups() { return kit.k.t.popupMenu; }
    // Row 0 is the title row, so rows[0] lands in grid row 1, which is left as the current row.
    // With no rows given the grid has just its title, and the current row 1 lies past the end.
    void fillGrid(List list, const std::vector<QStringList>& rows)
    {
        localdb::GridState& grid = book.grid(list);
        grid.setColumnCount(5);
        grid.setRowCount(int(rows.size()) + 1);
        for (int r = 0; r < int(rows.size()); ++r)
            for (int c = 0; c < rows[size_t(r)].size(); ++c)
                grid.cell(r + 1, c).text = rows[size_t(r)][c];
        grid.currentRow = 1;
        grid.currentColumn = 0;
    }
    // Adds a root node and points at it.
    void point(List list, std::initializer_list<QString> key, const QString& text = "Node")
    {
        // The click and mouse-down handlers take no node. They act on the one last passed to
        // tree_MouseMove, so a test has to point before it clicks.
        book.tree_MouseMove(list, book.tree(list).add(-1, TreeState::joinKey(key), text, 1));
    }
};

TEST_F(Book, TheViewSettingShowsGridsOrTreesOrNothing)
{
    struct Case
    {
        qint16 view;
        bool grids, trees;
    };
    // View 0 shows the five grids, 1 the five trees, and 2 hides both kinds.
    for (const Case& c : {Case{0, true, false}, Case{1, false, true}, Case{2, false, false}}) {
        SCOPED_TRACE(c.view);
        kit.state.appSettings.cls_usersview = c.view;
        book.apply_address_book_view();
        for (List list : {List::users, List::assets, List::team, List::group, List::mobile}) {
            EXPECT_EQ(book.grid(list).visible, c.grids);
            EXPECT_EQ(book.treeVisible(list), c.trees);
        }
    }
}

TEST_F(Book, FindAsYouTypeWrapsAndKeepsTheRowWithoutAMatch)
{
    fillGrid(List::users, {{"Alan"}, {"bob"}, {"Bert"}});
    localdb::GridState& grid = book.grid(List::users);
    // The search runs on the first column whatever column was current, and it moves the cursor
    // there even when nothing matches.
    grid.currentColumn = 2;
    struct Case
    {
        QChar typed;
        int row;
    };
    // The search starts below the current row and ignores case. From Alan in row 1, "b" finds bob
    // in 2 and "B" goes on to Bert in 3. The next "b" wraps round to bob, "z" stays on 2, and "a"
    // wraps to Alan.
    for (const Case& c : {Case{'b', 2}, Case{'B', 3}, Case{'b', 2}, Case{'z', 2}, Case{'a', 1}}) {
        SCOPED_TRACE(QString(c.typed).toStdString());
        book.grid_KeyPress(List::users, c.typed);
        EXPECT_EQ(grid.currentRow, c.row);
        EXPECT_EQ(grid.currentColumn, 0);
        if (c.typed != 'z') {
            EXPECT_EQ(grid.topRow, c.row);
        }
    }
    // A title row and one data row ignore every key.
    fillGrid(List::team, {{"bob"}});
    // If the key were not ignored, "b" would match bob and move the cursor from 0 to 1.
    book.grid(List::team).currentRow = 0;
    book.grid_KeyPress(List::team, 'b');
    EXPECT_EQ(book.grid(List::team).currentRow, 0);
}

TEST_F(Book, DoubleClicksPrepareTheirRecordAndOpenTheComposer)
{
    struct Case
    {
        const char* name;
        std::function<void()> click;
        bool opens;
        // The message style expected after the click, also checked when no composer opens. An
        // empty string means that the click left the cleared type alone.
        const char* style;
        std::function<void()> check;
    };
    const std::vector<Case> cases{
        {"users grid",
         [&] {
             fillGrid(List::users, {{"Alan", "PID1"}});
             book.grid_DblClick(List::users);
         },
         true, "1", [&] { EXPECT_EQ(kit.records.recipient_profile.account_name.trimmed(), "Alan Avery"); }},
        {"users tree",
         [&] {
             point(List::users, {"U", "PID1", "x"});
             book.tree_DblClick(List::users);
         },
         true, "1", [&] { EXPECT_EQ(kit.records.recipient_profile.account_name.trimmed(), "Alan Avery"); }},
        {"assets tree, two key parts",
         [&] {
             // A user key needs its third part: the same key with "x" added opens the composer in
             // the case above, while this one does not even set a message type.
             point(List::assets, {"U", "PID1"});
             book.tree_DblClick(List::assets);
         },
         false, "", [] {}},
        {"assets grid",
         [&] {
             // Assets are reached by text message, so the style is "2" and the recipient is the
             // number in the second column, not a profile.
             fillGrid(List::assets, {{"Van", "0788"}});
             book.grid_DblClick(List::assets);
         },
         true, "2", [&] { EXPECT_EQ(kit.state.mobile_recipient.mobile_number, "0788"); }},
        {"assets grid, blank cell",
         [&] {
             // The style is already "2" when the blank name stops the pick, so an unopened
             // composer does not mean an unchanged message type.
             fillGrid(List::assets, {{" ", "0788"}});
             book.grid_DblClick(List::assets);
         },
         false, "2", [&] { EXPECT_FALSE(kit.state.mobile_recipient.valid); }},
        {"team grid",
         [&] {
             fillGrid(List::team, {{"Red", "TM1"}});
             book.grid_DblClick(List::team);
         },
         true, "1", [&] { EXPECT_EQ(kit.state.team_recipient.team_pid, "TM1"); }},
        {"group grid",
         [&] {
             // A group is identified by its name in the first column, whereas the team grid takes
             // the id from the second.
             fillGrid(List::group, {{"North", "x"}});
             book.grid_DblClick(List::group);
         },
         true, "1", [&] { EXPECT_EQ(kit.state.group_recipient.group_name, "North"); }},
        {"team tree R",
         [&] {
             // The first key part tells what the node is. For R the third part is the team's id,
             // and the whole team becomes the recipient.
             point(List::team, {"R", "Red", "TM1"});
             book.tree_DblClick(List::team);
         },
         true, "1", [&] { EXPECT_EQ(kit.state.team_recipient.team_pid, "TM1"); }},
        {"team tree C",
         [&] {
             // For C the recipient is a single member. The fixture adds no user PID9, so the id
             // must come from the key itself.
             point(List::team, {"C", "Bea", "PID9"});
             book.tree_DblClick(List::team);
         },
         true, "1", [&] { EXPECT_EQ(kit.records.recipient_profile.public_id, "PID9"); }},
        {"team tree other",
         [&] {
             // An unknown kind in the team tree still opens the composer with style "1", unlike
             // the R node of the group tree below.
             point(List::team, {"X", "a", "b"});
             book.tree_DblClick(List::team);
         },
         true, "1", [] {}},
        {"group tree R",
         [&] {
             // Double-clicking a group's own node does nothing at all; writing to the whole group
             // from the tree goes through its pop-up.
             point(List::group, {"R", "g", "North"});
             book.tree_DblClick(List::group);
         },
         false, "", [] {}},
        {"group tree L",
         [&] {
             point(List::group, {"L", "g", "Bea", "PID9"});
             book.tree_DblClick(List::group);
         },
         true, "1", [&] { EXPECT_EQ(kit.records.recipient_profile.account_name, "Bea"); }},
        {"group tree T",
         [&] {
             // A double click takes the fourth part as the id of the recipient profile. The pop-up
             // test uses a shorter T key, where the third part is the team's id.
             point(List::group, {"T", "g", "Cy", "PID8"});
             book.tree_DblClick(List::group);
         },
         true, "1", [&] { EXPECT_EQ(kit.records.recipient_profile.public_id, "PID8"); }},
        {"group tree E, known",
         [&] {
             // An E key holds name, user id and number in that order. The contact counts as a
             // known user because the id is not blank.
             point(List::group, {"E", "Dee", "PID7", "0799"});
             book.tree_DblClick(List::group);
         },
         true, "1",
         [&] {
             const mobile_recipient_record& m = kit.state.mobile_recipient;
             EXPECT_EQ(m.name, "Dee");
             EXPECT_EQ(m.public_id, "PID7");
             EXPECT_EQ(m.mobile_number, "0799");
             EXPECT_NE(m.known_user, 0);
             EXPECT_TRUE(m.valid);
         }},
        {"group tree E, unknown",
         [&] {
             // An id of one space counts as blank, so the contact is not a known user, but the
             // composer opens all the same.
             point(List::group, {"E", "Dee", " ", "0799"});
             book.tree_DblClick(List::group);
         },
         true, "1", [&] { EXPECT_EQ(kit.state.mobile_recipient.known_user, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        windows.opened = 0;
        // The cases share one fixture, so what an earlier click left in the message type, the
        // mobile recipient and the profile has to be cleared before the next.
        kit.state.msg_type = message_type_record{};
        kit.state.mobile_recipient = {};
        kit.records.recipient_profile = {};
        c.click();
        EXPECT_EQ(windows.opened, c.opens ? 1 : 0);
        EXPECT_EQ(kit.state.msg_type.message_style, c.style);
        c.check();
    }
}

TEST_F(Book, WithoutAValidProfileOnlyTheUsersGridDoesNothing)
{
    kit.state.lUser.found = false;
    fillGrid(List::users, {{"Alan", "PID1"}});
    // The users grid checks the operator's profile before anything else, so there is no box, no
    // message type and no recipient.
    book.grid_DblClick(List::users);
    EXPECT_TRUE(kit.k.t.prompt.shown.empty());
    EXPECT_EQ(kit.state.msg_type.message_style, "");
    EXPECT_FALSE(kit.records.recipient_profile.found);

    fillGrid(List::team, {{"Red", "TM1"}});
    // The team grid fills its recipient first and meets the profile check later. The record is
    // therefore valid although a box comes up and no composer opens.
    book.grid_DblClick(List::team);
    EXPECT_TRUE(kit.state.team_recipient.valid);
    ASSERT_EQ(kit.k.t.prompt.shown.size(), 1u);
    EXPECT_TRUE(kit.k.t.prompt.shown[0].text.startsWith("Your local user profile is not valid."));
    EXPECT_EQ(windows.opened, 0);
}

TEST_F(Book, TeamAndGroupPopupsOpenOnlyWhenChosen)
{
    struct Case
    {
        List list;
        std::initializer_list<QString> key;
        const char* caption;
        // The team's public id or the group's name.
        const char* picked;
    };
    // The team tree builds its caption from the key ("Red team"), the group tree from the node's
    // text ("Shown"). The differing texts show which one was used.
    const Case cases[] = {
        {List::team, {"R", "Red team", "TM1"}, "Wemb everyone in Red team", "TM1"},
        {List::group, {"R", "g", "North"}, "Wemb everyone in the group Shown", "North"},
        {List::group, {"T", "g", "TM2"}, "Wemb everyone in the team Shown", "TM2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        point(c.list, c.key, "Shown");
        kit.state.team_recipient = {};
        kit.state.group_recipient = {};
        windows.opened = 0;
        popups().shown.clear();
        // One scripted choice serves the first menu only. The second menu finds none left and
        // counts as dismissed.
        popups().choices = {0};
        book.tree_MouseDown(c.list, 2);
        ASSERT_EQ(popups().shown.size(), 1u);
        EXPECT_EQ(popups().shown[0].menuName, "corporate_groups");
        EXPECT_EQ(popups().shown[0].items.at(0).caption, c.caption);
        EXPECT_EQ(windows.opened, 1);
        // Joining both fields also proves that the other one is still empty, since anything in it
        // would lengthen the result.
        EXPECT_EQ(kit.state.team_recipient.team_pid + kit.state.group_recipient.group_name, c.picked);
        EXPECT_TRUE(kit.state.team_recipient.valid || kit.state.group_recipient.valid);
        // Dismissed after a chosen one: nothing carries over.
        book.tree_MouseDown(c.list, 2);
        EXPECT_EQ(windows.opened, 1);
        // The left button offers nothing.
        book.tree_MouseDown(c.list, 1);
        // Two menus from the two presses of button 2, and none from button 1.
        EXPECT_EQ(popups().shown.size(), 2u);
    }

    // The users and assets trees open the user-tree menu for the node under the pointer.
    popups().shown.clear();
    point(List::assets, {"U", "PID1", "x"});
    book.tree_MouseDown(List::assets, 2);
    ASSERT_EQ(popups().shown.size(), 1u);
    EXPECT_EQ(popups().shown[0].menuName, "reception_mode");
}

TEST_F(Book, MobileContactsGridPicksBySmsAndItsPopupActsOnTheName)
{
    // The empty grid still prepares the SMS type.
    fillGrid(List::mobile, {});
    // The current row 1 does not exist here, so the type is set before the row is looked at, and
    // no composer opens.
    book.grid_DblClick(List::mobile);
    EXPECT_EQ(kit.state.msg_type.message_style, "2");
    EXPECT_EQ(windows.opened, 0);

    // A contact without a user id: an item of the grid's pop-up still picks it.
    fillGrid(List::mobile, {{"Ann ", "0711 ", "", "True", "Home"}});
    // Index 1 is the number item. Choosing it picks the whole contact, just as the name item
    // would.
    popups().choices = {1};
    book.mobile_users_grid_MouseDown(2);
    ASSERT_EQ(popups().shown.size(), 1u);
    const auto& items = popups().shown[0].items;
    EXPECT_EQ(popups().shown[0].menuName, "pop_contacts");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].caption, "Name - Ann");
    EXPECT_TRUE(items[0].defaultItem);
    EXPECT_EQ(items[1].caption, "Mobile No. - 0711");
    EXPECT_EQ(items[2].caption, "User ID - ");
    // The source is 0 when the menu came from the grid and 1 when it came from the tree.
    EXPECT_EQ(book.contacts_popup_source, 0);
    EXPECT_EQ(windows.opened, 1);
    const mobile_recipient_record& m = kit.state.mobile_recipient;
    // Blanks are trimmed for the captions only; the record keeps the cell's text as it is.
    EXPECT_EQ(m.name, "Ann ");
    EXPECT_EQ(m.mobile_number, "0711 ");
    // Known comes from the fourth column, "True", even though the user id is empty. The group
    // tree's E nodes go by the id instead.
    EXPECT_NE(m.known_user, 0);
    EXPECT_TRUE(m.valid);

    // Other buttons offer nothing.
    book.mobile_users_grid_MouseDown(1);
    EXPECT_EQ(popups().shown.size(), 1u);
}

TEST_F(Book, AContactsMmnFlagIsTrueFalseOrADecimalNumber)
{
    // Case and outer blanks do not matter, and a number is true unless it is zero, so " -1 " is
    // true and "0.0" false. "nan" and the infinities are refused although number parsers commonly
    // accept them: they read as False and leave a note.
    const struct
    {
        const char* flag;
        bool known;
        bool noted;
    } cases[] = {{"True", true, false},    {"false", false, false}, {" -1 ", true, false},
                 {"0.0", false, false},    {"nan", false, true},    {"inf", false, true},
                 {"Infinity", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        fillGrid(List::mobile, {{"Ann", "0711", "", c.flag, "Home"}});
        book.grid_DblClick(List::mobile);
        EXPECT_EQ(kit.state.mobile_recipient.known_user != 0, c.known);
        const QString note =
            QStringLiteral("address book MMN \"%1\" is not a Boolean, read as False").arg(c.flag);
        // The log grows over the cases, but each note quotes its own flag and the whole entry must
        // match, so an earlier note cannot satisfy a later case.
        EXPECT_EQ(kit.k.t.logTexts().contains(note), c.noted);
    }
    // The tree's contact key reads the same way.
    point(List::mobile, {"M", "Ann", "0711", "nan", "PID5"});
    book.tree_DblClick(List::mobile);
    // In an M key the flag is the fourth part, followed by the user id. PID5 being present does
    // not make the contact known.
    EXPECT_EQ(kit.state.mobile_recipient.known_user, 0);
}

TEST_F(Book, MobileContactsTreeFolderAndContact)
{
    const int folder = book.tree(List::mobile).add(-1, TreeState::joinKey({"R", "Home"}), "Home", 1);
    const int contact = book.tree(List::mobile)
                            .add(folder, TreeState::joinKey({"M", "Ann", "0711", "False", "PID5"}), "Ann", 2);

    // A folder double click opens nothing; a contact's prepares a network message.
    book.tree_MouseMove(List::mobile, folder);
    book.tree_DblClick(List::mobile);
    EXPECT_EQ(windows.opened, 0);
    book.tree_MouseMove(List::mobile, contact);
    book.tree_DblClick(List::mobile);
    EXPECT_EQ(windows.opened, 1);
    // The contact has a user id, and style "1" is used even though its flag is False.
    EXPECT_EQ(kit.state.msg_type.message_style, "1");
    EXPECT_EQ(kit.state.mobile_recipient.public_id, "PID5");
    EXPECT_EQ(kit.state.mobile_recipient.known_user, 0);

    // A folder offers one item, the next contact all three; a choice opens the composer.
    book.tree_MouseMove(List::mobile, folder);
    // The single choice goes to the folder's menu, which leaves the contact's menu dismissed.
    popups().choices = {0};
    book.tree_MouseDown(List::mobile, 2);
    book.tree_MouseMove(List::mobile, contact);
    book.tree_MouseDown(List::mobile, 2);
    ASSERT_EQ(popups().shown.size(), 2u);
    ASSERT_EQ(popups().shown[0].items.size(), 1u);
    EXPECT_EQ(popups().shown[0].items[0].caption, "Wemb all members of folder 'Home'");
    EXPECT_FALSE(popups().shown[0].items[0].defaultItem);
    EXPECT_EQ(kit.state.folder_recipient.folder_name, "Home");
    ASSERT_EQ(popups().shown[1].items.size(), 3u);
    EXPECT_EQ(popups().shown[1].items[2].caption, "User ID - PID5");
    EXPECT_EQ(book.contacts_popup_source, 1);
    // One composer from the contact's double click and one from the folder's menu item.
    EXPECT_EQ(windows.opened, 2);

    // Any mouse-down leaves both records invalid.
    kit.state.mobile_recipient.valid = true;
    // Both flags are set by hand so that the clearing shows. It happens even for button 1, which
    // brings up no menu.
    kit.state.folder_recipient.valid = true;
    book.tree_MouseDown(List::mobile, 1);
    EXPECT_FALSE(kit.state.mobile_recipient.valid);
    EXPECT_FALSE(kit.state.folder_recipient.valid);
}

} // namespace
