/*
 * Checks how user, connection, location and contact lookups fill a caller's record, and that
 * answers kept in memory never outlive the data they came from. A lookup gets a key and a number
 * saying which column to search, then copies the row into a record that may already hold values.
 * Many tests therefore fill the record beforehand and check which fields a hit, a miss or an
 * unreadable row overwrites. Where remembering plays a part, the same lookup runs twice, first
 * from the table and then from memory. Later tests change the data through the fixture's own
 * handle, a second connection or a closed file, and look again.
 */
#include "localdb/userlookups.h"
#include "localdbfixture.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>
#include <functional>
#include <gtest/gtest.h>

using namespace localdb;
using localdb_test::kNull;
using localdb_test::LocalFiles;

namespace {

// Holds a single user with nearly each column filled, so a swapped or forgotten field shows up in
// a comparison.
struct UserFiles : LocalFiles
{
    UserFiles()
    {
        run(Db::System, "INSERT INTO c_locations (location_id, location_name) VALUES ('L1', 'North Site')");
        run(Db::System, "INSERT INTO c_departments (department_id, department_name, location_id) VALUES "
                        "('D1', 'Rescue', 'L1')");
        // Flags are stored as -1, 1 and 0, and both nonzero values must read as true. The account
        // text is bound and holds a \a character, which the lookup is expected to turn into a line
        // break.
        run(Db::System,
            "INSERT INTO c_users (public_id, account_name, phone_1, phone_2, phone_3, phone_4, account_info, "
            "sms_service, external_sms, internal_sms, reception_mode, quiet_mode, silent_messages, "
            "logon_alerting, "
            "location_only, zrv_enabled, zrv_no_amber, location, department, profile_type, loc_request, "
            "phone_1_vc, "
            "phone_2_vc, comm_rc_1, comm_rc_2) VALUES ('AB12', 'Ann Lee', '0711', '0722', '0733', '0744', ?, "
            "-1, 1, 0, -1, 0, -1, 0, -1, 0, -1, 'L1', 'D1', 3, 'LOC?', -1, 0, 0, -1)",
            {QStringLiteral("line one\aline two")});
    }
};

} // namespace

TEST(LocaldbUserLookups, ProfileByPublicIdFillsTheRowAndKeepsOwnFields)
{
    UserFiles f;
    // The second lookup is answered from the kept profile and must fill the same.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        // A new record for each pass, so the second can't pass on values left over from the first.
        // The fields set next have no source in the row and must come through unchanged.
        user_profile p;
        p.server_id = "S1";
        p.db_version = 7.5;
        p.db_version_date = "2026/01/02";
        p.connection_key = "KEY";
        p.connection_duplex = true;

        // The 0 searches by public id; the -1 used further down searches by account name.
        db_get_user_profile(f.access, "AB12", 0, p);

        EXPECT_TRUE(p.found);
        EXPECT_EQ(p.account_name, "Ann Lee");
        EXPECT_EQ(QStringList({p.phone_1, p.phone_2, p.phone_3, p.phone_4}),
                  QStringList({"0711", "0722", "0733", "0744"}));
        EXPECT_EQ(p.account_info, "line one\r\nline two");
        EXPECT_EQ(p.public_id, "AB12");
        // Listed in the order of the INSERT, except that the two phone flags and the two comm
        // flags follow the rest there too, so stored -1, 1, 0, -1 reads as true, true, false,
        // true.
        const std::vector<bool> flags = {p.sms_service, p.external_sms,    p.internal_sms,   p.reception_mode,
                                         p.quiet_mode,  p.silent_messages, p.logon_alerting, p.location_only,
                                         p.zrv_enabled, p.zrv_no_amber,    p.phone_1_vc,     p.phone_2_vc,
                                         p.comm_rc_1,   p.comm_rc_2};
        EXPECT_EQ(flags, std::vector<bool>({true, true, false, true, false, true, false, true, false, true,
                                            true, false, false, true}));
        EXPECT_EQ(p.location_id, "L1");
        EXPECT_EQ(p.location_name, "North Site");
        EXPECT_EQ(p.department_id, "D1");
        EXPECT_EQ(p.department_name, "Rescue");
        EXPECT_EQ(p.profile_type, 3);
        EXPECT_EQ(p.loc_request, "LOC?");
        // Not the users table's to fill.
        EXPECT_EQ(p.server_id, "S1");
        EXPECT_EQ(p.db_version, 7.5);
        EXPECT_EQ(p.db_version_date, "2026/01/02");
        EXPECT_EQ(p.connection_key, "KEY");
        EXPECT_TRUE(p.connection_duplex);

        // The key compares without letter case, as the Access engine did; the account name too.
        user_profile byName;
        // Runs in both passes, so the search by name must also work once the profile has been
        // remembered under its id.
        db_get_user_profile(f.access, "ann LEE", -1, byName);
        EXPECT_TRUE(byName.found);
        EXPECT_EQ(byName.public_id, "AB12");
    }
}

TEST(LocaldbUserLookups, NoRowClearsOnlyTheNamedFields)
{
    UserFiles f;
    user_profile p;
    // Fills the record first, so that the miss below shows which old values it removes.
    db_get_user_profile(f.access, "AB12", 0, p);
    ASSERT_TRUE(p.found);

    db_get_user_profile(f.access, "ZZ99", 0, p);

    // After a miss the record is a mixture: name, account text, first phone and the location and
    // department ids are cleared, while the rest still describes AB12. Callers must go by the
    // found flag, not by a public id that is still filled.
    EXPECT_FALSE(p.found);
    EXPECT_EQ(p.account_name, "");
    EXPECT_EQ(p.account_info, "");
    EXPECT_EQ(p.phone_1, "");
    EXPECT_EQ(p.location_id, "");
    EXPECT_EQ(p.department_id, "");
    EXPECT_EQ(p.phone_2, "0722");
    EXPECT_EQ(p.public_id, "AB12");
    EXPECT_EQ(p.location_name, "North Site");
    EXPECT_EQ(p.department_name, "Rescue");
    EXPECT_TRUE(p.sms_service);
    EXPECT_EQ(p.profile_type, 3);

    // Resets what the miss left behind; use this when a record has to be entirely empty.
    clear_user_profile(p);
    EXPECT_EQ(p.phone_2, "");
    EXPECT_FALSE(p.sms_service);
    EXPECT_EQ(p.profile_type, 0);
}

TEST(LocaldbUserLookups, MissingSystemFileTouchesNothing)
{
    UserFiles f;
    f.removeSystemFile();
    user_profile p;
    // Even the found flag stays true when the file is missing, so a caller who reuses a record
    // can't take that flag as news from this call.
    p.found = true;
    p.account_name = "kept";
    db_get_user_profile(f.access, "AB12", 0, p);
    EXPECT_TRUE(p.found);
    EXPECT_EQ(p.account_name, "kept");
    EXPECT_TRUE(f.t.logTexts().filter("db_get_user_profile").isEmpty());
}

TEST(LocaldbUserLookups, UserWithoutLocationOrWithUnknownLocationIsFound)
{
    UserFiles f;
    // One user has NULL for location and department, the other has ids with no matching row.
    // Neither may make the user disappear from the result, as an inner join would.
    f.run(Db::System, "INSERT INTO c_users (public_id, account_name, profile_type, location, department) "
                      "VALUES ('NL01', 'No Loc', 0, NULL, NULL), ('UL01', 'Unknown Loc', 0, 'L9', 'D9')");
    for (const char* id : {"NL01", "UL01"}) {
        user_profile p;
        // A location that can't be resolved must overwrite the old name with an empty one.
        p.location_name = "stale";
        db_get_user_profile(f.access, id, 0, p);
        EXPECT_TRUE(p.found) << id;
        EXPECT_EQ(p.location_name, "") << id;
        EXPECT_EQ(p.department_name, "") << id;
    }
}

TEST(LocaldbUserLookups, UnreadableRowIsLoggedAndKeepsWhatWasCopied)
{
    UserFiles f;
    // The NULL profile type can't be read as a number and ends the copy partway. Name and phone
    // are already in the record by then, but found stays false.
    f.run(Db::System, "INSERT INTO c_users (public_id, account_name, phone_1, profile_type) "
                      "VALUES ('NP01', 'No Type', '0999', NULL)");
    user_profile p;
    db_get_user_profile(f.access, "NP01", 0, p);
    EXPECT_FALSE(p.found);
    EXPECT_EQ(p.account_name, "No Type");
    EXPECT_EQ(p.phone_1, "0999");
    // The message follows the brackets directly, without a space, and exactly one line is
    // expected.
    EXPECT_EQ(f.t.logTexts().filter("db_get_user_profile()"),
              QStringList{"db_get_user_profile()Invalid use of Null"});
}

TEST(LocaldbUserLookups, HostileNamesAreFoundExactlyAndChangeNoSql)
{
    UserFiles f;
    // The names come in pairs that a pattern search would confuse: "100%" would match "1000", and
    // "a_c" would match "abc". The quote and the DROP text would break or change a statement built
    // by joining strings.
    const QStringList names = {"O'Brien", "100%", "a_c", "x; DROP TABLE c_users; --", "abc", "1000"};
    int n = 0;
    for (const QString& name : names)
        f.run(Db::System, "INSERT INTO c_users (public_id, account_name, profile_type) VALUES (?, ?, 0)",
              {QStringLiteral("H%1").arg(++n, 3, 10, QLatin1Char('0')), name});
    // Counting starts again so that the ids H001 to H006 line up with the names in the order they
    // were inserted.
    n = 0;
    for (const QString& name : names) {
        user_profile p;
        db_get_user_profile(f.access, name, -1, p);
        EXPECT_TRUE(p.found) << name.toStdString();
        EXPECT_EQ(p.public_id, QStringLiteral("H%1").arg(++n, 3, 10, QLatin1Char('0'))) << name.toStdString();
        // The same names go through a second lookup, where none of them exists, so the answer is
        // empty.
        EXPECT_EQ(get_loc_key(f.access, name), "") << name.toStdString();
    }
    user_profile none;
    // A lone wildcard must not match the first user it meets.
    db_get_user_profile(f.access, "%", -1, none);
    EXPECT_FALSE(none.found);
    // Ann and the six added users make seven, so the DROP text was never executed.
    EXPECT_EQ(f.column(Db::System, "SELECT count(*) FROM c_users"), QStringList{"7"});
}

TEST(LocaldbUserLookups, NamesAndKeysOfLocationsAndDepartments)
{
    UserFiles f;
    EXPECT_EQ(get_loc_name(f.access, "L1"), "North Site");
    EXPECT_EQ(get_loc_key(f.access, "north site"), "L1");
    EXPECT_EQ(get_dep_name(f.access, "D1"), "Rescue");
    EXPECT_EQ(get_dep_key(f.access, "Rescue"), "D1");
    // An unknown id or name gives an empty string and no log line.
    EXPECT_EQ(get_loc_name(f.access, "L2"), "");
    EXPECT_EQ(get_dep_key(f.access, "Nobody"), "");
    EXPECT_TRUE(f.t.logTexts().isEmpty() || f.t.logTexts().filter("get_").isEmpty());

    f.run(Db::System, "DROP TABLE c_locations");
    // A missing table also gives an empty string, but is logged with the key and SQLite's own
    // message. Only the log tells this apart from an unknown id.
    EXPECT_EQ(get_loc_name(f.access, "L1"), "");
    EXPECT_EQ(f.t.logTexts().filter("get_loc_name"),
              QStringList{"get_loc_name(), key= L1 - error no such table: c_locations"});
}

TEST(LocaldbUserLookups, ConnectionProfileSearchesByKeyLength)
{
    UserFiles f;
    // The second row has a name that looks like a public id and belongs to a different public id,
    // XX01.
    f.run(Db::Core, "INSERT INTO c_brell_connections (ip_server_id, connection_account_name, public_id, "
                    "connection_duplex, connection_zrv) VALUES ('01', 'Gateway', 'CN01', -1, 0), "
                    "('01', 'CN02', 'XX01', 0, -1)");
    user_profile p;
    p.phone_1 = "kept";
    db_get_connection_profile(f.access, "CN01", p);
    EXPECT_TRUE(p.found);
    EXPECT_EQ(p.account_name, "Gateway");
    // The type 4 is not among the inserted values; a connection's profile is expected to carry it.
    EXPECT_EQ(p.profile_type, 4);
    EXPECT_EQ(p.connection_key, "CN01");
    EXPECT_TRUE(p.connection_duplex);
    EXPECT_FALSE(p.connection_zrv);
    // A hit leaves fields alone that connections don't have.
    EXPECT_EQ(p.phone_1, "kept");

    // Four characters search public_id only, so an account named "CN02" is not found by it.
    user_profile q;
    db_get_connection_profile(f.access, "CN02", q);
    EXPECT_FALSE(q.found);
    // The trailing space makes this eight characters, so names are searched, and the space is not
    // trimmed away.
    db_get_connection_profile(f.access, "Gateway ", q);
    EXPECT_FALSE(q.found);
    db_get_connection_profile(f.access, "gateway", q);
    EXPECT_TRUE(q.found);
    EXPECT_EQ(q.public_id, "CN01");

    user_profile missing = p;
    // Five characters search by name. A miss here resets only the found flag and keeps the old
    // name, unlike the lookup in the users table.
    db_get_connection_profile(f.access, "NONE1", missing);
    EXPECT_FALSE(missing.found);
    EXPECT_EQ(missing.account_name, "Gateway");
}

TEST(LocaldbUserLookups, PhoneOneAsStored)
{
    UserFiles f;
    f.run(Db::System, "INSERT INTO c_users (public_id, account_name, profile_type, phone_1) "
                      "VALUES ('NP01', 'No Phone', 0, NULL)");
    // Three outcomes have to be kept apart: a stored number, a NULL phone as nullopt, and an
    // unknown user as an empty string. An empty string therefore doesn't prove that the user
    // exists.
    EXPECT_EQ(db_get_phone_1(f.access, "AB12"), std::optional<QString>("0711"));
    EXPECT_EQ(db_get_phone_1(f.access, "NP01"), std::nullopt);
    EXPECT_EQ(db_get_phone_1(f.access, "ZZ99"), std::optional<QString>(""));
}

TEST(LocaldbUserLookups, ExternalContactName)
{
    UserFiles f;
    // "Under" has the number 12345, which "2_4" would match if the underscore were a wildcard.
    f.run(Db::Core, "INSERT INTO c_users_mobile (mobile_name, mobile_number, public_id) VALUES "
                    "('Bob', '07700900123', 'AB12'), ('Under', '12345', 'AB12'), ('Blank', '555', '')");
    // Type 0 searches by part of the number and is tested without an owner; type 1 needs number
    // and owner to match. For "+4407700900123" the last nine characters are "700900123", which
    // occur in the stored 07700900123. The type 1 entry "0770090012" is one digit short and must
    // miss.
    struct Case
    {
        const char* number;
        const char* owner;
        qint16 type;
        const char* expected;
    } cases[] = {
        {"+4407700900123", "", 0, "Bob"},      // the last nine digits, anywhere in the stored number
        {"00900123", "", 0, "Bob"},            // nine or fewer: the whole text
        {"+440999999999", "", 0, "(UnKnown)"}, // no match
        {"2_4", "", 0, "(UnKnown)"},           // "_" is a plain character
        {"%", "", 0, "(UnKnown)"},             // so is "%"
        {" 07700900123 ", " AB12 ", 1, "Bob"}, // trimmed exact match on number and owner
        {"07700900123", "ZZ99", 1, "(UnKnown)"},
        {"0770090012", "AB12", 1, "(UnKnown)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(db_get_external_contact_name(f.access, c.number, c.owner, c.type), c.expected) << c.number;

    f.run(Db::Core, "DROP TABLE c_users_mobile");
    // A missing table gives the same placeholder as an unknown number.
    EXPECT_EQ(db_get_external_contact_name(f.access, "07700900123", "AB12", 1), "(UnKnown)");
}

TEST(LocaldbUserLookups, PreparedLookupsLetTheHandlesCloseAndCompact)
{
    UserFiles f;
    user_profile p;
    // Makes sure a prepared statement exists before the file is replaced.
    db_get_user_profile(f.access, "AB12", 0, p);
    ASSERT_TRUE(p.found);

    // The cached statements must not keep the connection open: the compaction replaces the file
    // and leaves no -wal behind from a connection that could not close.
    f.databases.db_compact_and_repair_system();
    EXPECT_TRUE(f.t.logTexts().filter("error").isEmpty()) << f.t.logTexts().join('\n').toStdString();
    user_profile again;
    // The lookup has to work on the connection opened after the compaction, not on a statement
    // from the old one.
    db_get_user_profile(f.access, "AB12", 0, again);
    EXPECT_TRUE(again.found);

    f.databases.db_public_disconnect();
    // SQLite deletes the -wal file when the last connection closes properly, so a remaining file
    // would point to a handle still held open.
    EXPECT_FALSE(QFile::exists(f.state().appSettings.SysPath + "kv_system.mdb-wal"));
    user_profile closed;
    // AB12 was remembered, yet with the handle closed the lookup must fail and log it instead of
    // answering from memory.
    db_get_user_profile(f.access, "AB12", 0, closed);
    EXPECT_FALSE(closed.found);
    EXPECT_EQ(f.t.logTexts().filter("db_get_user_profile()"),
              QStringList{"db_get_user_profile()Object invalid or no longer set."});
    f.databases.db_public_connect();
    db_get_user_profile(f.access, "AB12", 0, closed);
    EXPECT_TRUE(closed.found);
}

// Profiles are answered from memory while the system file is unchanged: each way a user, a
// location or the file itself can change must show at the very next lookup.
TEST(LocaldbUserLookups, KeptProfilesSeeEveryChange)
{
    // Opens a connection of its own, so the change bypasses the fixture's handle. The statement
    // commits by itself and the connection closes on return, before the next lookup.
    const auto otherConnection = [](UserFiles& f, const char* sql) {
        SQLite::Database db((f.state().appSettings.SysPath + "kv_system.mdb").toStdString(),
                            SQLite::OPEN_READWRITE);
        db.exec(sql);
    };
    // Pairs a way of changing the data with the result the very next lookup must give.
    struct Change
    {
        const char* what;
        std::function<void(UserFiles&)> apply;
        bool found;
        const char* name;
        const char* location;
    };
    const Change changes[] = {
        {"write through the handle",
         [](UserFiles& f) { f.run(Db::System, "UPDATE c_users SET account_name = 'Ann Cole'"); }, true,
         "Ann Cole", "North Site"},
        {"commit by another connection (delta, directory sync)",
         [&](UserFiles& f) { otherConnection(f, "UPDATE c_users SET account_name = 'Ann Cole'"); }, true,
         "Ann Cole", "North Site"},
        {"location renamed by another connection",
         [&](UserFiles& f) { otherConnection(f, "UPDATE c_locations SET location_name = 'South Site'"); },
         true, "Ann Lee", "South Site"},
        {"row deleted", [](UserFiles& f) { f.run(Db::System, "DELETE FROM c_users"); }, false, "", ""},
        {"table dropped", [](UserFiles& f) { f.run(Db::System, "DROP TABLE c_users"); }, false, "", ""},
        {"file changed while the handle was closed",
         [&](UserFiles& f) {
             // The change falls between closing and reopening, when the fixture's handle can't
             // notice it; the remembered profile must not be taken up again afterwards.
             f.databases.close(LocalDatabases::System);
             otherConnection(f, "UPDATE c_users SET account_name = 'Ann Cole'");
             f.databases.open(LocalDatabases::System);
         },
         true, "Ann Cole", "North Site"},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        // Each change starts from fresh data, as some of them delete the rows or the table.
        UserFiles f;
        // Looking up twice makes sure the profile is remembered and in use before the change;
        // otherwise the check after it would prove nothing.
        for (int i = 0; i < 2; ++i) {
            user_profile before;
            db_get_user_profile(f.access, "AB12", 0, before);
            ASSERT_EQ(before.account_name, "Ann Lee");
        }
        c.apply(f);
        user_profile after;
        db_get_user_profile(f.access, "AB12", 0, after);
        EXPECT_EQ(after.found, c.found);
        EXPECT_EQ(after.account_name, c.name);
        EXPECT_EQ(after.location_name, c.location);
    }

    // A user unknown until now is found once added.
    UserFiles f;
    user_profile unknown;
    // A miss must not be remembered either, or the user added next would stay unknown.
    db_get_user_profile(f.access, "NW01", 0, unknown);
    ASSERT_FALSE(unknown.found);
    otherConnection(f,
                    "INSERT INTO c_users (public_id, account_name, profile_type) VALUES ('NW01', 'New', 0)");
    db_get_user_profile(f.access, "NW01", 0, unknown);
    EXPECT_TRUE(unknown.found);
}

TEST(LocaldbUserLookups, UncommittedChangesOfTheHandleShowAndRollBack)
{
    UserFiles f;
    user_profile p;
    db_get_user_profile(f.access, "AB12", 0, p);
    {
        // Never committed, so the transaction rolls back when the block ends.
        SQLite::Transaction transaction(f.access.database(Db::System));
        f.run(Db::System, "UPDATE c_users SET account_name = 'Ann Cole'");
        // The handle must see its own uncommitted change, so the remembered "Ann Lee" may not be
        // used here.
        db_get_user_profile(f.access, "AB12", 0, p);
        EXPECT_EQ(p.account_name, "Ann Cole");
    }
    // After the rollback "Ann Cole" never existed; a profile remembered inside the transaction
    // would give the wrong name here.
    db_get_user_profile(f.access, "AB12", 0, p);
    EXPECT_EQ(p.account_name, "Ann Lee");
}

// A kept row without account information leaves the caller's text, as reading the row does.
TEST(LocaldbUserLookups, KeptRowWithoutAccountInfoKeepsTheCallers)
{
    UserFiles f;
    f.run(Db::System,
          "INSERT INTO c_users (public_id, account_name, profile_type) VALUES ('NI01', 'No Info', 0)");
    // The first pass reads the row and the second uses the remembered one; both must leave the
    // text alone.
    for (int pass = 0; pass < 2; ++pass) {
        user_profile p;
        p.account_info = "kept";
        db_get_user_profile(f.access, "NI01", 0, p);
        EXPECT_TRUE(p.found) << pass;
        EXPECT_EQ(p.account_info, "kept") << pass;
    }
}
