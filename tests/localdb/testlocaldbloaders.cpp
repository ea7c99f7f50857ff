/*
 * Tests the functions that read lists and version numbers from the local databases into combo
 * lists and the shared state. The combo loaders fill two parallel lists, names and ids, where the
 * same index means the same record. The tests call a loader repeatedly on the same targets, which
 * shows what is replaced, what is kept when nothing is found, and what is set when the query
 * fails.
 */
#include "common/appstate.h"
#include "localdb/loaders.h"
#include "localdbfixture.h"

#include <gtest/gtest.h>

using namespace localdb;
using localdb_test::kNull;
using localdb_test::LocalFiles;

namespace {

// The first entry of both lists, thirty spaces, present even when the table is empty.
const QString kBlank(30, QLatin1Char(' '));

} // namespace

TEST(LocaldbLoaders, LoneWorkersByDepartmentWithoutServerAccounts)
{
    LocalFiles f;
    // S001 has profile type 1 and must not be listed; types 0 and 3 are.
    f.run(Db::System, "INSERT INTO c_users (public_id, account_name, profile_type, department) VALUES "
                      "('U001', 'zed', 0, 'D1'), ('U002', 'Amy', 0, 'D2'), ('U003', 'bob', 3, ''), "
                      "('U004', 'Cat', 0, NULL), ('S001', 'Server', 1, 'D1')");
    ComboItems names = {"old"}, ids = {"old"};
    db_load_loneworkers(f.access, names, ids, "");
    // The "old" entry is gone, and sorting ignores case: by character code "Cat" would come before
    // "bob".
    EXPECT_EQ(names, QStringList({kBlank, "Amy", "bob", "Cat", "zed"}));
    EXPECT_EQ(ids, QStringList({kBlank, "U002", "U003", "U004", "U001"}));

    db_load_loneworkers(f.access, names, ids, "D1");
    // Workers with an empty or NULL department appear under every department, so only Amy from D2
    // drops out.
    EXPECT_EQ(names, QStringList({kBlank, "bob", "Cat", "zed"}));
    // The quote is part of the value looked for. No department has that name, which leaves the two
    // workers without one.
    db_load_loneworkers(f.access, names, ids, "D' OR 1=1 --");
    EXPECT_EQ(names, QStringList({kBlank, "bob", "Cat"}));
}

TEST(LocaldbLoaders, DepartmentsAndTheClosedSystemDatabase)
{
    LocalFiles f;
    ComboItems names, ids;
    db_load_departments(f.access, names, ids);
    EXPECT_EQ(names, QStringList{kBlank});
    EXPECT_EQ(ids, QStringList{kBlank});

    f.run(Db::System, "INSERT INTO c_departments (department_id, department_name, location_id) VALUES "
                      "('D2', 'rescue', 'L1'), ('D1', 'Admin', 'L1')");
    db_load_departments(f.access, names, ids);
    EXPECT_EQ(names, QStringList({kBlank, "Admin", "rescue"}));
    EXPECT_EQ(ids, QStringList({kBlank, "D1", "D2"}));

    // With the file gone the loaders return before clearing, so "kept" survives both calls.
    f.removeSystemFile();
    names = {"kept"};
    db_load_departments(f.access, names, ids);
    db_load_loneworkers(f.access, names, ids, "");
    EXPECT_EQ(names, QStringList{"kept"});
}

TEST(LocaldbLoaders, ActionsGetOneEmptyEntryMore)
{
    LocalFiles f;
    f.state().action_list.assign(1, action_record{9, "old", "", false, false});
    db_load_actions(f.access);
    // The old entry is replaced by the single empty one that ends each list.
    ASSERT_EQ(f.state().action_list.size(), 1u);

    f.run(Db::Core,
          "INSERT INTO actions (action_number, action_button_text, action_auto_text, action_auto_send, "
          "action_auto_populate) VALUES (3, 'Third', 'auto 3', 0, -1), (1, NULL, 'auto 1', -1, 0), "
          "(2, 'Second', NULL, 0, 0)");
    db_load_actions(f.access);
    const auto& list = f.state().action_list;
    // Three actions, sorted by number although inserted as 3, 1, 2, plus the empty one at index 3.
    // NULL texts become empty and -1 counts as true.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].action_number, 1);
    EXPECT_EQ(list[0].action_button_text, "");
    EXPECT_EQ(list[0].action_auto_text, "auto 1");
    EXPECT_TRUE(list[0].action_auto_send);
    EXPECT_EQ(list[1].action_auto_text, "");
    EXPECT_EQ(list[2].action_button_text, "Third");
    EXPECT_TRUE(list[2].action_auto_populate);
    EXPECT_EQ(list[3].action_number, 0);
    EXPECT_EQ(list[3].action_button_text, "");
}

TEST(LocaldbLoaders, DatabaseVersion)
{
    LocalFiles f;
    user_profile& me = f.state().lUser;
    // The table is still empty, and an empty table leaves the version as it was.
    me.db_version = 3;
    db_load_db_version(f.access);
    EXPECT_EQ(me.db_version, 3);

    f.run(Db::Core,
          "INSERT INTO db_version (published_date, published_version) VALUES ('2026-02-14 10:11:12', 41.5)");
    db_load_db_version(f.access);
    EXPECT_EQ(me.db_version, 41.5);
    // The time is dropped and the dashes become slashes.
    EXPECT_EQ(me.db_version_date, "2026/02/14");

    // After a rebuilt system database the client reports version 0, whatever the table holds.
    f.state().system_db_rebuilt = true;
    db_load_db_version(f.access);
    EXPECT_EQ(me.db_version, 0);
    EXPECT_EQ(me.db_version_date, "");
    // The load uses up the flag, so the 0 is reported once and the next load reads the table
    // again.
    EXPECT_FALSE(f.state().system_db_rebuilt);

    f.run(Db::Core, "DROP TABLE db_version");
    // Set again so that the 0 below can only come from the failed query.
    me.db_version = 41.5;
    db_load_db_version(f.access);
    EXPECT_EQ(me.db_version, 0);
    EXPECT_FALSE(f.state().system_db_rebuilt);
    // The filter covers the whole test, so the loads before this one logged nothing.
    EXPECT_EQ(f.t.logTexts().filter("db_load_db_version"),
              QStringList{"db_load_db_version(1) error - no such table: db_version"});
}

TEST(LocaldbLoaders, LocationVersion)
{
    LocalFiles f;
    user_profile& me = f.state().lUser;
    // The quote in the id checks that it is passed as a value; in the INSERT below it has to be
    // doubled.
    me.location_id = "L'1";
    f.run(Db::System,
          "INSERT INTO c_locations (location_id, location_name, dataset_version) VALUES ('L''1', 'N', 77)");
    db_load_loc_db_version(f.access);
    EXPECT_EQ(me.db_version, 77);
    EXPECT_EQ(me.db_version_date, "2026/03/13");

    me.location_id = "none";
    me.db_version = 5;
    db_load_loc_db_version(f.access);
    // An unknown location keeps the version, as an empty table does above.
    EXPECT_EQ(me.db_version, 5);

    f.run(Db::System, "DROP TABLE c_locations");
    db_load_loc_db_version(f.access);
    // A failed query gives -1 here, where db_load_db_version gives 0; the date stays.
    EXPECT_EQ(me.db_version, -1);
    EXPECT_EQ(me.db_version_date, "2026/03/13");
}
