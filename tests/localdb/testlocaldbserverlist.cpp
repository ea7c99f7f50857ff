/*
 * Checks how the server table becomes the server list, the active index and the registration mode
 * in the application state. Tests add rows through one helper, call a loading function and then
 * read the shared state, since most of these functions report nothing directly. What stays
 * unchanged matters as much as what is set: an index, a profile or a mode from an earlier step
 * must survive when nothing matches. An empty table, an unreadable table and a missing file are
 * therefore treated as separate cases.
 */
#include "common/appstate.h"
#include "localdb/serverlist.h"
#include "localdbfixture.h"

#include <gtest/gtest.h>

using namespace localdb;
using localdb_test::kNull;
using localdb_test::LocalFiles;

namespace {

// The address and chat port are variants so that a test can store NULL through kNull. The port and
// the mirrored flag are the same for each server.
void addServer(LocalFiles& f, const char* id, const char* name, const QVariant& ip, bool isDefault,
               const QVariant& chatPort = QStringLiteral("6000"))
{
    f.run(Db::Core,
          "INSERT INTO c_servers (server_id, server_name, server_ip, server_port, server_port_chat_host, "
          "server_default, server_mirrored) VALUES (?, ?, ?, '5000', ?, ?, -1)",
          {QString::fromLatin1(id), QString::fromLatin1(name), ip, chatPort, isDefault});
}

} // namespace

TEST(LocaldbServerList, EmptyTableLeavesOneEmptyEntryAndAsksForRegistration)
{
    LocalFiles f;
    // Three old entries show that the load replaces the list instead of appending to it.
    f.state().servers.assign(3, server_record());
    db_load_servers(f.access);
    ASSERT_EQ(f.state().servers.size(), 1u);
    EXPECT_TRUE(f.state().servers[0].server_name.isEmpty());
    EXPECT_EQ(f.state().server_index, -1);
    EXPECT_TRUE(f.state().registration_mode);
}

TEST(LocaldbServerList, LoadsInNameOrderAndTheLastDefaultWins)
{
    LocalFiles f;
    // The rows go in out of name order, so neither insertion order nor id order would give the
    // expected list.
    addServer(f, "03", "charlie", "c.example", true);
    addServer(f, "01", "Alpha", "a.example", true, kNull);
    addServer(f, "02", "bravo", "b.example", false);
    db_load_servers(f.access);

    const auto& s = f.state().servers;
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(QStringList({s[0].server_name, s[1].server_name, s[2].server_name}),
              QStringList({"Alpha", "bravo", "charlie"}));
    // Alpha at 0 and charlie at 2 are both marked as default; the later one sets the index last.
    EXPECT_EQ(f.state().server_index, 2);
    // A NULL port is read as an empty string and doesn't stop the load.
    EXPECT_EQ(s[0].server_port_chat_host, "");
    EXPECT_EQ(s[0].server_ip, "a.example");
    EXPECT_EQ(s[0].server_id, "01");
    EXPECT_TRUE(s[0].server_default);
    EXPECT_TRUE(s[0].server_mirrored);
    EXPECT_FALSE(s[1].server_default);
    EXPECT_FALSE(f.state().registration_mode);
    EXPECT_EQ(f.t.logTexts().filter("db_load_servers"),
              QStringList({"db_load_servers() servers Alpha", "db_load_servers() servers bravo",
                           "db_load_servers() servers charlie"}));

    // Without a default row the chosen index stays.
    f.run(Db::Core, "UPDATE c_servers SET server_default = 0");
    f.state().server_index = 1;
    db_load_servers(f.access);
    EXPECT_EQ(f.state().server_index, 1);

    // An unreadable table is not a first run.
    f.run(Db::Core, "DROP TABLE c_servers");
    db_load_servers(f.access);
    // The list looks the same as after an empty table, with one entry. Only the registration mode,
    // still off, tells the two apart.
    EXPECT_EQ(f.state().servers.size(), 1u);
    EXPECT_FALSE(f.state().registration_mode);
}

TEST(LocaldbServerList, ActiveServerIsTheFirstExactAddress)
{
    LocalFiles f;
    addServer(f, "01", "Alpha", "shared.example", false);
    addServer(f, "02", "Bravo", "shared.example", false);
    addServer(f, "03", "Charlie", kNull, false);
    // Two rows share an address and the first wins, giving index 0. A different letter case
    // doesn't match. The empty host must not match Charlie's NULL address, which would move the
    // index from 1 to 2. A miss keeps the index as it was.
    struct Case
    {
        const char* host;
        qint16 before;
        qint16 after;
    } cases[] = {{"shared.example", -1, 0}, {"SHARED.example", -1, -1}, {"", 1, 1}, {"other", 2, 2}};
    for (const Case& c : cases) {
        f.state().server_index = c.before;
        set_active_server(f.access, c.host);
        EXPECT_EQ(f.state().server_index, c.after) << c.host;
    }
}

TEST(LocaldbServerList, ServerProfileIsTheDefaultRowOfTheId)
{
    LocalFiles f;
    addServer(f, "01", "Alpha", "a.example", true);
    addServer(f, "02", "Bravo", "b.example", false);
    db_get_server_profile(f.access, "01");
    EXPECT_EQ(f.state().server_profile.server_name, "Alpha");
    EXPECT_TRUE(f.state().server_profile.server_default);
    // Row 02 exists but is not marked as default, so the profile loaded for 01 stays in place.
    db_get_server_profile(f.access, "02");
    EXPECT_EQ(f.state().server_profile.server_name, "Alpha");
}

TEST(LocaldbServerList, VerifySystemLooksForUser9999AndSetsRegistration)
{
    LocalFiles f;
    // A readable table without user 9999 counts as a first run and turns registration on.
    EXPECT_FALSE(db_verify_system(f.access));
    EXPECT_TRUE(f.state().registration_mode);
    f.run(Db::System,
          "INSERT INTO c_users (public_id, account_name, profile_type) VALUES ('9999', 'Sys', 1)");
    EXPECT_TRUE(db_verify_system(f.access));

    // With the file gone the answer is still false, but the mode must not be switched on.
    f.state().registration_mode = false;
    f.removeSystemFile();
    EXPECT_FALSE(db_verify_system(f.access));
    EXPECT_FALSE(f.state().registration_mode);
}
