/*
 * Checks how message types are looked up by name and by flag, how the private ones are sorted into
 * the application state, and how the whole configuration is loaded in sequence. The fixture seeds
 * five types whose flags overlap on purpose, so that picking the first match and sorting by two
 * keys both show in the result. Several tests reuse one record across calls, because what a failed
 * lookup leaves in place is part of the behaviour. The last test breaks one table after another to
 * show where the load stops.
 */
#include "common/appstate.h"
#include "localdb/messagetypes.h"
#include "localdbfixture.h"

#include <gtest/gtest.h>

using namespace localdb;
using localdb_test::LocalFiles;

namespace {

// Flags are stored as 0, -1 and 1, and both nonzero values count as set. The own user is marked as
// found because the lookup by name refuses to work without it.
struct TypeFiles : LocalFiles
{
    TypeFiles()
    {
        state().lUser.found = true;
        run(Db::Core,
            "INSERT INTO messagetype (message_type, message_type_text, message_default, message_timeout, "
            "message_fyi, message_private, message_silent) VALUES "
            "('01', 'Standard', -1, 30, 0, 0, 0), ('02', 'FYI', 0, 0, -1, -1, -1), "
            "('03', 'O''Neill''s', 0, 10, 0, -1, 0), ('04', ' Padded ', 1, 10, 1, -1, 0), "
            "('05', 'Late', 0, 0, 0, -1, 0)");
    }
};

} // namespace

TEST(LocaldbMessageTypes, LookupByNameNeedsTheOwnProfileAndAnExactName)
{
    TypeFiles f;
    message_type_record r;
    // The style is not taken from the table, so this value must survive each lookup.
    r.message_style = "2";
    db_get_message_type(f.access, "fyi", r);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.message_type, "02");
    EXPECT_EQ(r.message_type_text, "FYI");
    EXPECT_TRUE(r.message_fyi);
    EXPECT_TRUE(r.message_private);
    EXPECT_TRUE(r.message_silent);
    EXPECT_EQ(r.message_style, "2");

    db_get_message_type(f.access, "O'Neill's", r);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.message_type, "03");
    EXPECT_EQ(r.message_timeout, 10);

    // The stored name is " Padded " with its spaces, so the trimmed form misses. The name with a
    // zero character inside must not match "Standard" either. The record starts as type 03, and a
    // miss may reset only its found flag.
    struct Miss
    {
        QString name;
    } misses[] = {{"Padded"}, {"   "}, {""}, {QString("Stan") + QChar(0) + "dard"}, {"Nothing"}};
    for (const Miss& m : misses) {
        message_type_record kept = r;
        db_get_message_type(f.access, m.name, kept);
        EXPECT_FALSE(kept.found) << m.name.toStdString();
        EXPECT_EQ(kept.message_type, "03");
        EXPECT_EQ(kept.message_style, "2");
    }
    // Leaves type 04 in the record, which the last check of this test relies on.
    db_get_message_type(f.access, " Padded ", r);
    EXPECT_TRUE(r.found);

    // With no own profile even an existing name is not found, and the record keeps type 04.
    f.state().lUser.found = false;
    db_get_message_type(f.access, "Standard", r);
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.message_type, "04");
}

TEST(LocaldbMessageTypes, DefaultAndFyiTakeTheFirstFlaggedRow)
{
    TypeFiles f;
    message_type_record def;
    // Types 01 and 04 are both flagged as default, and 02 and 04 both as FYI; the earlier row wins
    // in each case.
    db_get_default_message_type(f.access, def);
    EXPECT_TRUE(def.found);
    EXPECT_EQ(def.message_type, "01");
    message_type_record fyi;
    db_get_fyi_message_type(f.access, fyi);
    EXPECT_EQ(fyi.message_type_text, "FYI");

    // Rows without a default flag leave the record untouched, found flag included. Only the empty
    // table further down resets that flag.
    f.run(Db::Core, "UPDATE messagetype SET message_default = 0");
    def.found = true;
    def.message_type = "kept";
    db_get_default_message_type(f.access, def);
    EXPECT_TRUE(def.found);
    EXPECT_EQ(def.message_type, "kept");

    f.run(Db::Core, "DELETE FROM messagetype");
    db_get_default_message_type(f.access, def);
    EXPECT_FALSE(def.found);
    EXPECT_EQ(def.message_type, "kept");
}

TEST(LocaldbMessageTypes, PrivateTypesByTimeoutWithFyiFirst)
{
    TypeFiles f;
    db_load_message_types(f.access);
    QStringList order;
    for (const message_type_record& r : f.state().private_message_types)
        order << r.message_type;
    // Timeouts sort upwards, and within the same timeout FYI types come first: 02 (0, FYI), 05
    // (0), 04 (10, FYI), 03 (10). Type 01 is not private and is left out.
    EXPECT_EQ(order, QStringList({"02", "05", "04", "03"}));

    f.run(Db::Core, "DELETE FROM messagetype");
    // An empty table doesn't empty the list; the four entries of the earlier load stay.
    db_load_message_types(f.access);
    EXPECT_EQ(f.state().private_message_types.size(), 4u);
}

TEST(LocaldbMessageTypes, ConfigLoadRunsEveryStepAndStopsAtTheFirstFailure)
{
    TypeFiles f;
    AppState& st = f.state();
    f.run(Db::Core, "INSERT INTO c_servers (server_id, server_name, server_ip, server_port) VALUES "
                    "('01', 'Alpha', 'alpha.example', '5000'), ('02', 'Beta', 'beta.example', '5001')");
    f.run(Db::Core,
          "INSERT INTO actions (action_number, action_button_text, action_auto_text) VALUES (1, 'Go', 'Go')");
    // The servers load in name order, Alpha at 0 and Beta at 1, so this address must make index 1
    // the active server.
    st.wsConn[0].server_ip = "beta.example";

    load_config_tables(f.access);
    EXPECT_EQ(st.default_msg_type.message_type, "01");
    EXPECT_EQ(st.fyi_msg_type.message_type, "02");
    EXPECT_EQ(st.servers.size(), 2u);
    // The single stored action yields a list of two entries.
    EXPECT_EQ(st.action_list.size(), 2u);
    EXPECT_EQ(st.private_message_types.size(), 4u);
    EXPECT_EQ(st.server_index, 1);

    // A failing action load leaves out the private types and the active server.
    st.server_index = -1;
    st.private_message_types.clear();
    // The NULL number makes the action step fail. The server added next still appears in the list,
    // which shows that servers load before actions.
    f.run(Db::Core, "UPDATE actions SET action_number = NULL");
    f.run(Db::Core, "INSERT INTO c_servers (server_id, server_name, server_ip, server_port) VALUES "
                    "('03', 'Gamma', 'gamma.example', '5002')");
    load_config_tables(f.access);
    EXPECT_EQ(st.servers.size(), 3u);
    EXPECT_TRUE(st.private_message_types.empty());
    EXPECT_EQ(st.server_index, -1);

    // An unreadable messagetype ends the load at its first step.
    f.run(Db::Core, "DROP TABLE messagetype");
    // If the server step still ran, the list would shrink from its three entries.
    f.run(Db::Core, "DELETE FROM c_servers");
    load_config_tables(f.access);
    EXPECT_EQ(st.servers.size(), 3u);
    EXPECT_EQ(st.default_msg_type.message_type, "01");
    EXPECT_TRUE(f.t.logTexts().filter("error").isEmpty());
}
