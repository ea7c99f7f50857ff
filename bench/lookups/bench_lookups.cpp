// Lookups made for every incoming alert, on a system database of 50,000 users and 5,000 teams:
// a profile by public id, a team membership and a message type by name, against the same
// queries prepared once and run bare through the sqlite3 C API on the same files.
#include "benchkit/databases.h"
#include "benchkit/timing.h"
#include "common/standalonestate.h"
#include "localdb/dataaccess.h"
#include "localdb/localdatabases.h"
#include "localdb/lookups.h"
#include "localdb/messagetypes.h"
#include "localdb/userlookups.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

// A multiple of kTeams, so the members spread evenly, ten to a team.
constexpr int kUsers = 50000;
constexpr int kTeams = 5000;
constexpr int kLocations = 50;
constexpr int kDepartments = 500;
constexpr int kMessageTypes = 20;
// Both the number of keys made and the divisor of every time per lookup, so each timed run must do
// exactly this many lookups.
constexpr int kLookups = 60000;

// Writes the digits from the right into a string of zeros, so every id has the full width: 49999
// in width 4 gives "12KV" and 0 gives "0000". A value too large for the width loses its leading
// digits, so four places serve up to 1,679,615 and three up to 46,655.
std::string base36(int value, int width)
{
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string out(static_cast<std::size_t>(width), '0');
    for (int i = width - 1; i >= 0 && value > 0; --i, value /= 36)
        out[static_cast<std::size_t>(i)] = digits[value % 36];
    return out;
}

std::string userId(int i)
{
    return base36(i, 4);
}
// Also four characters long, but it cannot equal a user id here: those stay below 50000 and so
// begin with 0 or 1. Team 10 is "T00A".
std::string teamId(int i)
{
    return "T" + base36(i, 3);
}
std::string typeName(int i)
{
    return "Type " + std::to_string(i);
}

void fill(const QString& folder)
{
    {
        // All the system tables are filled in one transaction, and the block closes the connection
        // before the core database is opened.
        SQLite::Database db((folder + "kv_system.mdb").toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Transaction transaction(db);
        SQLite::Statement loc(
            db, "INSERT INTO c_locations (location_id, location_name, dataset_version) VALUES (?, ?, 1)");
        for (int i = 0; i < kLocations; ++i) {
            loc.bind(1, "L" + std::to_string(i));
            loc.bind(2, "Location " + std::to_string(i));
            loc.exec();
            loc.reset();
        }
        SQLite::Statement dep(
            db, "INSERT INTO c_departments (department_id, department_name, location_id) VALUES (?, ?, ?)");
        for (int i = 0; i < kDepartments; ++i) {
            dep.bind(1, "D" + std::to_string(i));
            dep.bind(2, "Department " + std::to_string(i));
            dep.bind(3, "L" + std::to_string(i % kLocations));
            dep.exec();
            dep.reset();
        }
        SQLite::Statement user(
            db, "INSERT INTO c_users (public_id, account_name, phone_1, phone_2, account_info, "
                "location, department, profile_type, sms_service, zrv_enabled, loc_request) "
                "VALUES (?, ?, '07700900123', '07700900124', ?, ?, ?, 3, -1, -1, 'LOC')");
        for (int i = 0; i < kUsers; ++i) {
            user.bind(1, userId(i));
            user.bind(2, "User " + std::to_string(i));
            // The \a puts a BEL control character inside the text, so the notes are not all
            // printable.
            user.bind(3, "Notes\aof user " + std::to_string(i));
            // Location and department are picked by remainder from the ids inserted above, so both
            // name lookups of every profile find a row.
            user.bind(4, "L" + std::to_string(i % kLocations));
            user.bind(5, "D" + std::to_string(i % kDepartments));
            user.exec();
            user.reset();
        }
        SQLite::Statement team(db, "INSERT INTO c_teams (team_name, team_pid) VALUES (?, ?)");
        for (int i = 0; i < kTeams; ++i) {
            team.bind(1, "Team " + std::to_string(i));
            team.bind(2, teamId(i));
            team.exec();
            team.reset();
        }
        SQLite::Statement member(db,
                                 "INSERT INTO c_teams_members (team_name, account_name, public_id, team_pid) "
                                 "VALUES (?, ?, ?, ?)");
        // Each user joins exactly one team, i modulo 5000: users 7, 5007, 10007 and so on share
        // team 7. The keys for the membership lookups rely on this rule.
        for (int i = 0; i < kUsers; ++i) {
            member.bind(1, "Team " + std::to_string(i % kTeams));
            member.bind(2, "User " + std::to_string(i));
            member.bind(3, userId(i));
            member.bind(4, teamId(i % kTeams));
            member.exec();
            member.reset();
        }
        transaction.commit();
    }
    SQLite::Database core((folder + "kv_core_client.mdb").toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Statement type(
        core, "INSERT INTO messagetype (message_type, message_type_text, message_timeout) VALUES (?, ?, 30)");
    // No transaction here, so each insert commits by itself; with 20 rows that matters little, and
    // none of it is timed.
    for (int i = 0; i < kMessageTypes; ++i) {
        type.bind(1, base36(i, 2));
        type.bind(2, typeName(i));
        type.exec();
        type.reset();
    }
}

// The lookup keys, the same for both sides: every member lookup of an even user hits.
struct Keys
{
    std::vector<std::string> users;
    std::vector<std::string> teams;
    std::vector<std::string> types;
};

// A fixed seed gives the same keys in the same order on every start, so results can be compared
// between runs of the program. The unsigned arithmetic wraps by definition.
Keys makeKeys()
{
    Keys k;
    unsigned seed = 12345;
    for (int i = 0; i < kLookups; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Drops the lowest bits, which repeat in short cycles in a generator of this kind.
        const int u = static_cast<int>((seed >> 8) % kUsers);
        k.users.push_back(userId(u));
        // Mixes hits and misses. User 12 is asked about team 12, its own; user 7 about team 8,
        // though it belongs to team 7. At the end of the range, user 49999 belongs to team 4999
        // and is asked about team 0, again a miss.
        k.teams.push_back(teamId(u % 2 == 0 ? u % kTeams : (u + 1) % kTeams));
        // Always one of the 20 names that fill stored, so every message type lookup finds a row.
        k.types.push_back(typeName(static_cast<int>(seed % kMessageTypes)));
    }
    return k;
}

// Holds two connections and five statements prepared once, so a lookup costs only binding,
// stepping and resetting. It owns raw handles that its destructor frees, so it must not be copied.
struct Bare
{
    explicit Bare(const QString& folder)
    {
        // Opened without the create flag, so the files must already exist when a Bare is
        // constructed.
        sqlite3_open_v2((folder + "kv_system.mdb").toUtf8().constData(), &system, SQLITE_OPEN_READWRITE,
                        nullptr);
        sqlite3_open_v2((folder + "kv_core_client.mdb").toUtf8().constData(), &core, SQLITE_OPEN_READWRITE,
                        nullptr);
        prepare(system, "SELECT * FROM c_users WHERE public_id = ?", &user);
        prepare(system, "SELECT location_name FROM c_locations WHERE location_id = ?", &location);
        prepare(system, "SELECT department_name FROM c_departments WHERE department_id = ?", &department);
        prepare(system, "SELECT 1 FROM c_teams_members WHERE team_pid = ? AND public_id = ?", &member);
        prepare(core, "SELECT DISTINCT * FROM messagetype WHERE message_type_text = ?", &type);
    }
    ~Bare()
    {
        // Statements go before their connections, because sqlite3_close refuses to close a
        // connection that still has any. Finalizing a null statement does nothing.
        for (sqlite3_stmt* s : {user, location, department, member, type})
            sqlite3_finalize(s);
        sqlite3_close(system);
        sqlite3_close(core);
    }
    static void prepare(sqlite3* db, const char* sql, sqlite3_stmt** out)
    {
        sqlite3_prepare_v2(db, sql, -1, out, nullptr);
    }

    // The profile: the row's 28 fields and the names of its location and department.
    std::size_t profile(const std::string& id)
    {
        std::size_t bytes = 0;
        // SQLITE_STATIC avoids a copy, so the id must stay alive and unchanged while the statement
        // uses it; the caller's string outlasts this call.
        sqlite3_bind_text(user, 1, id.c_str(), static_cast<int>(id.size()), SQLITE_STATIC);
        if (sqlite3_step(user) == SQLITE_ROW) {
            // Column positions are looked up once, on the first row found, and kept for later
            // calls. They are stored in the order of this list, and the fixed indexes 17 and 18
            // below mean location and department only while that order holds and every name exists
            // in the table.
            if (userColumns.empty())
                for (const char* name :
                     {"account_name",   "phone_1",      "phone_2",         "phone_3",        "phone_4",
                      "account_info",   "sms_service",  "public_id",       "external_sms",   "internal_sms",
                      "reception_mode", "quiet_mode",   "silent_messages", "logon_alerting", "location_only",
                      "zrv_enabled",    "zrv_no_amber", "location",        "department",     "profile_type",
                      "loc_request",    "phone_1_vc",   "phone_2_vc",      "comm_rc_1",      "comm_rc_2"})
                    for (int c = 0; c < sqlite3_column_count(user); ++c)
                        if (std::string(sqlite3_column_name(user, c)) == name)
                            userColumns.push_back(c);
            // Asking for the size makes SQLite reach each value; for a number it is the length of
            // its text form.
            for (int c : userColumns)
                bytes += static_cast<std::size_t>(sqlite3_column_bytes(user, c));
            // The key points into the current row of the user statement, so both names must be
            // fetched before that statement is reset.
            bytes += name(location, sqlite3_column_text(user, userColumns[17]));
            bytes += name(department, sqlite3_column_text(user, userColumns[18]));
        }
        sqlite3_reset(user);
        return bytes;
    }
    std::size_t name(sqlite3_stmt* s, const unsigned char* key)
    {
        // The length of -1 reads up to the terminating NUL, and SQLITE_TRANSIENT makes SQLite keep
        // its own copy. A null key binds NULL, which equals nothing, so the result is 0 bytes.
        sqlite3_bind_text(s, 1, reinterpret_cast<const char*>(key), -1, SQLITE_TRANSIENT);
        // The size is taken before the reset, after which the row can no longer be read.
        std::size_t bytes =
            sqlite3_step(s) == SQLITE_ROW ? static_cast<std::size_t>(sqlite3_column_bytes(s, 0)) : 0;
        sqlite3_reset(s);
        return bytes;
    }
    bool isMember(const std::string& pid, const std::string& team)
    {
        // The team is the first parameter of the SQL although it is the second argument here.
        sqlite3_bind_text(member, 1, team.c_str(), static_cast<int>(team.size()), SQLITE_STATIC);
        sqlite3_bind_text(member, 2, pid.c_str(), static_cast<int>(pid.size()), SQLITE_STATIC);
        const bool found = sqlite3_step(member) == SQLITE_ROW;
        sqlite3_reset(member);
        return found;
    }
    std::size_t messageType(const std::string& text)
    {
        sqlite3_bind_text(type, 1, text.c_str(), static_cast<int>(text.size()), SQLITE_STATIC);
        std::size_t bytes = 0;
        // Reads only the first matching row and adds up the sizes of all its columns; an unknown
        // name gives 0.
        if (sqlite3_step(type) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(type); ++c)
                bytes += static_cast<std::size_t>(sqlite3_column_bytes(type, c));
        sqlite3_reset(type);
        return bytes;
    }

    sqlite3* system = nullptr;
    sqlite3* core = nullptr;
    sqlite3_stmt* user = nullptr;
    sqlite3_stmt* location = nullptr;
    sqlite3_stmt* department = nullptr;
    sqlite3_stmt* member = nullptr;
    sqlite3_stmt* type = nullptr;
    // Empty until the first profile is found, then reused for the life of the object.
    std::vector<int> userColumns;
};

// Microseconds per lookup of the fastest of three runs.
double microsPerLookup(const std::function<void()>& run)
{
    // Milliseconds for a whole run become microseconds for one lookup: 600 ms over 60,000 lookups
    // is 10 us.
    return benchkit::bestMs(run) * 1000.0 / kLookups;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    StandaloneState standalone(dir.path());
    AppState& state = standalone.state;
    const QString folder = state.appSettings.SysPath;

    // The order matters: the files are made, then filled, and only then opened by both sides, so
    // each starts from the complete data.
    benchkit::makeLocalDatabases(state);
    fill(folder);
    const Keys keys = makeKeys();

    LocalDatabases databases(state);
    databases.db_public_connect();
    localdb::DataAccess access(state, databases);
    state.lUser.found = true;
    Bare bare(folder);

    // Collects something from every lookup and is printed at the end, so the compiler cannot drop
    // the work. Both sides add to it over repeated runs, so it does not compare them.
    std::size_t sink = 0;
    // Each lookup fills a new profile, and turning the key into a QString is part of our time; the
    // bare side uses the std::string directly.
    const double oursProfile = microsPerLookup([&] {
        for (const std::string& id : keys.users) {
            user_profile p;
            localdb::db_get_user_profile(access, QString::fromStdString(id), 0, p);
            sink += static_cast<std::size_t>(p.found);
        }
    });
    const double bareProfile = microsPerLookup([&] {
        for (const std::string& id : keys.users)
            sink += bare.profile(id);
    });
    // The two key lists are read at the same index, because each team was chosen for the user in
    // the same place.
    const double oursMember = microsPerLookup([&] {
        for (int i = 0; i < kLookups; ++i)
            sink += localdb::db_is_team_member(
                access, QString::fromStdString(keys.users[static_cast<std::size_t>(i)]),
                QString::fromStdString(keys.teams[static_cast<std::size_t>(i)]));
    });
    const double bareMember = microsPerLookup([&] {
        for (int i = 0; i < kLookups; ++i)
            sink += bare.isMember(keys.users[static_cast<std::size_t>(i)],
                                  keys.teams[static_cast<std::size_t>(i)]);
    });
    const double oursType = microsPerLookup([&] {
        for (const std::string& name : keys.types) {
            message_type_record r;
            localdb::db_get_message_type(access, QString::fromStdString(name), r);
            sink += static_cast<std::size_t>(r.found);
        }
    });
    const double bareType = microsPerLookup([&] {
        for (const std::string& name : keys.types)
            sink += bare.messageType(name);
    });

    std::printf("users %d, teams %d, %d lookups of each kind (checksum %zu)\n", kUsers, kTeams, kLookups,
                sink);
    std::printf("profile by public id: %.2f us; bare: %.2f us; ratio %.2f\n", oursProfile, bareProfile,
                oursProfile / bareProfile);
    std::printf("team membership: %.2f us; bare: %.2f us; ratio %.2f\n", oursMember, bareMember,
                oursMember / bareMember);
    std::printf("message type: %.2f us; bare: %.2f us; ratio %.2f\n", oursType, bareType,
                oursType / bareType);
    // The average weighs by time, so the slowest kind dominates the final ratio: 12, 2 and 1 us
    // against 4, 1 and 1 us give 5 against 2, a ratio of 2.50, while the three separate ratios
    // average 2.
    const double ours = (oursProfile + oursMember + oursType) / 3;
    const double bareAll = (bareProfile + bareMember + bareType) / 3;
    std::printf("lookups: %.2f us; bare: %.2f us; ratio %.2f\n", ours, bareAll, ours / bareAll);
    return 0;
}
