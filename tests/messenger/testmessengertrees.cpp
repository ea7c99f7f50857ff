/*
 * Fills small directory, team, group and contact tables, lets the messenger's tree builders turn
 * them into trees and compares each tree, as lines of text, with the expected one. Key, text,
 * picture number, order and expansion are thus checked together. The rows are chosen so that
 * duplicate names, nulls, unknown types and differing letter case each leave a visible mark. One
 * table of cases covers the parser that turns a profile type condition into a list of numbers.
 */
#include "localdb/localdbfixture.h"
#include "messenger/directorytrees.h"
#include "treetext.h"

#include <gtest/gtest.h>
#include <optional>
#include <tuple>
#include <utility>

using localdb::Db;
using localdb_test::kNull;
using localdb_test::LocalFiles;
using messenger_test::treeText;

namespace {

// Two locations named "North" (L1, L2), a location without a name (L4); departments "Sales" in
// each North, "Admin" in L1 and one without a name (D5).
void addDirectory(LocalFiles& f)
{
    // The names are QVariant so that kNull can be bound as a real SQL null. L1 and L2 share a name
    // on purpose: a builder that told locations apart by name alone would merge them.
    for (const auto& [id, name] :
         {std::pair<QVariant, QVariant>{"L1", "North"}, {"L2", "North"}, {"L4", kNull}})
        f.run(Db::System, "INSERT INTO c_locations (location_id, location_name) VALUES (?, ?)", {id, name});
    for (const auto& [id, name, location] : {std::tuple<QVariant, QVariant, QVariant>{"D1", "Sales", "L1"},
                                             {"D2", "Sales", "L2"},
                                             {"D3", "Admin", "L1"},
                                             {"D5", kNull, "L1"}})
        f.run(Db::System,
              "INSERT INTO c_departments (department_id, department_name, location_id) VALUES (?, ?, ?)",
              {id, name, location});
}

// Inserts one user with the ids exactly as given and no look-up here, so a test can store a
// location id such as L9 that has no row in c_locations. The name is a QVariant because kNull must
// be possible; sms shows up later as True or False in the user's key.
void addUser(LocalFiles& f, const char* publicId, const QVariant& name, int type, const char* location,
             const char* department, bool sms = false)
{
    f.run(Db::System,
          "INSERT INTO c_users (public_id, account_name, profile_type, location, department, sms_service) "
          "VALUES (?, ?, ?, ?, ?, ?)",
          {publicId, name, type, location, department, sms});
}

} // namespace

TEST(MessengerTrees, UsersTreeByIdsWithSkippedRowsAndFinalPass)
{
    LocalFiles f;
    addDirectory(f);
    addUser(f, "A001", "Ann", 0, "L1", "D1", true);
    addUser(f, "A002", "bob", 2, "L2", "D2");
    addUser(f, "A003", "Cat", 0, "L1", "D3");
    addUser(f, "A004", "Dan", 0, "L4", "D1"); // location without a name
    addUser(f, "A005", "Eve", 0, "L1", "D5"); // department without a name
    addUser(f, "A006", "Fay", 3, "L1", "D1"); // an asset
    addUser(f, "A007", "Gus", 0, "L9", "D1"); // no location row
    addUser(f, "A008", "amy", 0, "L1", "D1"); // sorts before "Ann" without case
    addUser(f, "A009", kNull, 0, "L1", "D1"); // unreadable

    localdb::TreeState tree;
    // The type list leaves out A006, whose type is 3, and lets eight rows through. Four of them
    // reach the tree: A004, A005, A007 and A009 each lack a location name, a department name, a
    // location row or a name of their own.
    cls_users(f.access).update_users_tree_view(tree, {0, 2});
    // Location and department keys end in their ids, which keeps the two North nodes and their
    // Sales departments apart. User keys carry only the names, so A001 and A002 both end in North
    // and Sales and differ by public id. Admin comes before Sales although D3 was inserted after
    // D1, so the order is by name and not by insertion.
    EXPECT_EQ(treeText(tree), QStringList({
                                  "L|North|L1 = North #1 +",
                                  "  D|North|Admin|L1|D3 = Admin #2",
                                  "    U|A003|False|North|Admin = Cat #4",
                                  "  D|North|Sales|L1|D1 = Sales #2",
                                  "    U|A008|False|North|Sales = amy #4",
                                  "    U|A001|True|North|Sales = Ann #4",
                                  "L|North|L2 = North #1 +",
                                  "  D|North|Sales|L2|D2 = Sales #2",
                                  "    U|A002|False|North|Sales = bob #4",
                              }));
    // The ids a remote command takes from the nodes of the second North.
    const QStringList location = tree.node(tree.find("L\tNorth\tL2")).key.split('\t');
    // The constants are positions in the key after splitting at TABs. "L, North, L2" has the
    // location id at 2, while "D, North, Sales, L2, D2" has it at 3 and the department id at 4. A
    // change to the key layout must move these constants with it.
    EXPECT_EQ(location.at(users_tree_key::kLocationIdOfLocation), "L2");
    const QStringList department = tree.node(tree.find("D\tNorth\tSales\tL2\tD2")).key.split('\t');
    EXPECT_EQ(department.at(users_tree_key::kLocationIdOfDepartment), "L2");
    EXPECT_EQ(department.at(users_tree_key::kDepartmentIdOfDepartment), "D2");
    const QStringList log = f.t.logTexts();
    // Only one of the four dropped users leaves a log line, the one whose reading fails on a null;
    // the others go without a message. The size check would catch a second line.
    EXPECT_EQ(log.filter("update_users_tree_view()").size(), 1) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("update_users_tree_view() row 4 skipped - Invalid use of Null")))
        << log.join('\n').toStdString();

    // The same builder lists the assets, and a new build replaces the old tree.
    cls_users(f.access).update_users_tree_view(tree, {3});
    EXPECT_EQ(treeText(tree), QStringList({"L|North|L1 = North #1 +", "  D|North|Sales|L1|D1 = Sales #2",
                                           "    U|A006|False|North|Sales = Fay #4"}));
    // An empty type list selects no users and still clears the tree, so nodes of the previous
    // build do not linger.
    cls_users(f.access).update_users_tree_view(tree, {});
    EXPECT_EQ(tree.size(), 0);
}

TEST(MessengerTrees, ProfileTypesOfCondition)
{
    // Each case pairs a condition with the numbers it must yield, or with nullopt when it is
    // refused as a whole. A chain of profile_type comparisons joined by OR is accepted in either
    // letter case, and so is a bare list such as "0, 2". One foreign part spoils everything:
    // "profile_type = 0 OR 1 = 1" gives nullopt and not {0}. The same happens with 99999999999,
    // which does not fit a 32-bit int.
    const struct
    {
        const char* condition;
        std::optional<QList<int>> types;
    } cases[] = {
        {"WHERE profile_type = 0 OR profile_type = 2", QList<int>{0, 2}},
        {"WHERE profile_type = 3", QList<int>{3}},
        {" where PROFILE_TYPE=1 or profile_type=2 ", QList<int>{1, 2}},
        {"0, 2", QList<int>{0, 2}},
        {"3", QList<int>{3}},
        {"", std::nullopt},
        {"WHERE 1 = 1", std::nullopt},
        {"WHERE profile_type = 0 OR 1 = 1", std::nullopt},
        {"WHERE profile_type = 0; DELETE FROM c_users", std::nullopt},
        {"WHERE profile_type = 99999999999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(profileTypesOfCondition(QString::fromLatin1(c.condition)), c.types) << c.condition;
}

TEST(MessengerTrees, TeamTreeJoinsANameInTwoLetterCases)
{
    LocalFiles f;
    // Three rows spell team T001 as Alpha, alpha and ALPHA, and a row of another team stands
    // between them, so joining them cannot rely on equal spelling or on neighbouring rows.
    for (const auto& [team, name, id, pid] :
         {std::tuple<const char*, const char*, const char*, const char*>{"Alpha", "Zed", "Z001", "T001"},
          {"alpha", "Bea", "B001", "T001"},
          {"Beta", "Ann", "A001", "T002"},
          {"ALPHA", "Max", "M001", "T001"}})
        f.run(
            Db::System,
            "INSERT INTO c_teams_members (team_name, account_name, public_id, team_pid) VALUES (?, ?, ?, ?)",
            {team, name, id, pid});

    localdb::TreeState tree;
    cls_teams(f.access).update_team_tree_view(tree);
    // The joined node is spelled "alpha" as in Bea's row, the first by member name, although Zed's
    // row with "Alpha" was inserted earlier. Members are listed by name below it.
    EXPECT_EQ(treeText(tree), QStringList({
                                  "R|alpha|T001 = alpha #6",
                                  "  C|Bea|B001|T001 = Bea #5 +",
                                  "  C|Max|M001|T001 = Max #5 +",
                                  "  C|Zed|Z001|T001 = Zed #5 +",
                                  "R|Beta|T002 = Beta #6",
                                  "  C|Ann|A001|T002 = Ann #5 +",
                              }));
}

TEST(MessengerTrees, GroupTreeInTableOrderWithATeamNodePerTeamRow)
{
    LocalFiles f;
    // Covers the member types 1, 2 and 3 plus two rows that must vanish: type 9, which has no kind
    // of node, and a row whose group is null. Crew and Band alternate so that members have to be
    // gathered under their own group.
    for (const auto& [group, name, id, mobile, type] :
         {std::tuple<QVariant, QVariant, QVariant, QVariant, QVariant>{"Crew", "Ann", "A001", kNull, "1"},
          {"Crew", "Ext", kNull, "07700900009", "2"},
          {"Band", "Red team", "T001", kNull, "3"},
          {"Crew", "Blue team", "T002", kNull, "3"},
          {"Band", "Odd", "O001", kNull, "9"},
          {kNull, "Lost", "L001", kNull, "1"}})
        f.run(
            Db::Core,
            "INSERT INTO c_groups_members (group_name, account_name, public_id, mobile_number, member_type) "
            "VALUES (?, ?, ?, ?, ?)",
            {group, name, id, mobile, type});
    // Team membership lives in the System database while the groups live in Core, so the builder
    // has to read both to fill a team node.
    for (const auto& [team, name, id, pid] :
         {std::tuple<const char*, const char*, const char*, const char*>{"Red team", "Max", "M001", "T001"},
          {"Blue team", "Kim", "K001", "T002"}})
        f.run(
            Db::System,
            "INSERT INTO c_teams_members (team_name, account_name, public_id, team_pid) VALUES (?, ?, ?, ?)",
            {team, name, id, pid});

    localdb::TreeState tree;
    cls_groups(f.access).update_group_tree_view(tree);
    // Crew stays ahead of Band because its row was inserted first; nothing is sorted by name here.
    // Ext has no public id, which leaves an empty field between the name and the mobile number in
    // its key. A type 3 row becomes a team node with the team's members one level deeper, as Kim
    // under Blue team.
    EXPECT_EQ(treeText(tree), QStringList({
                                  "R|Crew|Crew = Crew #1 +",
                                  "  L|1|Crew|Ann|A001 = Ann #5",
                                  "  E|2|Crew|Ext||07700900009 = Ext #4",
                                  "  T|R|Crew|Crew|T002 = Blue team #6 +",
                                  "    T|3|Crew|Kim|K001 = Kim #5",
                                  "R|Band|Band = Band #1 +",
                                  "  T|R|Band|Band|T001 = Red team #6 +",
                                  "    T|3|Band|Max|M001 = Max #5",
                              }));
}

TEST(MessengerTrees, MobileTreeWritesTheDefaultFolderOnlyForANullFolder)
{
    // Each case gives the expected tree and the folder names stored afterwards, because building
    // this tree also writes to the table. With a default folder, Zoe's null becomes Work and is
    // saved. Al's folder is not null, so it stays as it was and Al appears in no tree.
    const struct
    {
        bool withDefault;
        QStringList tree;
        QStringList storedFolders;
    } cases[] = {
        {true,
         {"R|Work = Work #6 +", "  M|Zoe|07700900001|False| = Zoe #3", "  M|Bo|07700900003|False| = Bo #3",
          "R|Home = Home #6 +", "  M|Cy|07700900004|True|C001 = Cy #3"},
         {"Work", "", "work", "Home"}},
        {false,
         {"R|Home = Home #6 +", "  M|Cy|07700900004|True|C001 = Cy #3", "R|work = work #6 +",
          "  M|Bo|07700900003|False| = Bo #3"},
         {"", "", "work", "Home"}},
    };
    for (const auto& c : cases) {
        // A new set of databases for each case is needed, since the build changes folder_name and
        // the second case would otherwise start from the first one's result.
        LocalFiles f;
        f.run(Db::Core, "INSERT INTO contacts_folders (folder_name, folder_default) VALUES ('Home', 0)");
        if (c.withDefault)
            f.run(Db::Core, "INSERT INTO contacts_folders (folder_name, folder_default) VALUES ('Work', -1)");
        for (const auto& [name, number, mmn, id, folder] :
             {std::tuple<QVariant, QVariant, QVariant, QVariant, QVariant>{"Zoe", "07700900001", false, "",
                                                                           kNull},
              {"Al", "07700900002", false, "", ""},
              {"Bo", "07700900003", false, "", "work"},
              {"Cy", "07700900004", true, "C001", "Home"}})
            f.run(Db::Core,
                  "INSERT INTO c_users_mobile (mobile_name, mobile_number, mmn_user, public_id, folder_name) "
                  "VALUES (?, ?, ?, ?, ?)",
                  {name, number, mmn, id, folder});

        localdb::TreeState tree;
        cls_mobilecontacts(f.access).update_mobile_users_tree_view(tree);
        // With the default folder, Bo's "work" joins the node "Work" regardless of letter case,
        // yet the stored value keeps its own spelling. Without it, "work" gets a node of its own
        // and Zoe is not listed.
        EXPECT_EQ(treeText(tree), c.tree) << c.withDefault;
        // Ordering by mobile number returns the rows as Zoe, Al, Bo, Cy, which is the order of
        // storedFolders.
        EXPECT_EQ(f.column(Db::Core, "SELECT folder_name FROM c_users_mobile ORDER BY mobile_number"),
                  c.storedFolders)
            << c.withDefault;
    }
}
