/*
 * Checks the lookups for teams, cases, contact folders and the SMS gateway against database files
 * holding a few known rows. A test seeds rows through the fixture, calls a lookup through the
 * fixture's access object and compares the answer. Hits and misses both matter, because the
 * lookups report a miss in different ways: an output record left alone, an empty string, a
 * fallback sentence or the current time. Rows added within a test build on each other, so the
 * order of its steps counts.
 */
#include "common/appstate.h"
#include "localdb/lookups.h"
#include "localdbfixture.h"

#include <gtest/gtest.h>

using namespace localdb;
using localdb_test::LocalFiles;

namespace {

// The four cases cover status 0, 1, 3 and NULL, so that a test can tell which of them count as
// closed.
struct CaseFiles : LocalFiles
{
    CaseFiles()
    {
        run(Db::System,
            "INSERT INTO c_teams (team_name, team_pid) VALUES ('Red Team', 'T001'), ('Blue', 'T002')");
        run(Db::System, "INSERT INTO c_teams_members (team_name, account_name, public_id, team_pid) VALUES "
                        "('Red Team', 'Ann', 'AB12', 'T001')");
        run(Db::System,
            "INSERT INTO c_users (public_id, account_name, profile_type) VALUES ('AB12', 'Ann', 0)");
        run(Db::Message, "INSERT INTO alertcase (case_id, case_status) VALUES ('C-OPEN', 0), ('C-SHUT', 1), "
                         "('C-MGD', 3), ('C-NULL', NULL)");
    }
    // The table name is put into the SQL text because SQLite can't bind an identifier; the values
    // are bound. Message ids count up as M1, M2 and so on, and the sender is fixed to AB12.
    void message(const char* table, const char* caseId, const char* media, const char* asset,
                 const char* date)
    {
        const QString sql =
            QStringLiteral("INSERT INTO %1 (server_id, message_id, message_date, message_from, "
                           "message_source_id, media_type, asset_id) VALUES ('01', ?, ?, 'AB12', ?, ?, ?)")
                .arg(QLatin1String(table));
        run(Db::Message, sql.toUtf8().constData(),
            {QStringLiteral("M%1").arg(++m_count), QString::fromLatin1(date), QString::fromLatin1(caseId),
             QString::fromLatin1(media), QString::fromLatin1(asset)});
    }
    int m_count = 0;
};

} // namespace

TEST(LocaldbLookups, Teams)
{
    CaseFiles f;
    team_record team{"kept", "kept"};
    // Empty, blank and unknown ids must leave the record as the caller passed it.
    for (const char* id : {"", "   ", "T999"}) {
        db_get_team(f.access, id, team);
        EXPECT_EQ(team.team_pid, "kept") << id;
        EXPECT_EQ(team.team_name, "kept") << id;
    }
    // The id matches without regard to case, and the record then carries the caller's spelling
    // "t001", not the stored "T001".
    db_get_team(f.access, "t001", team);
    EXPECT_EQ(team.team_pid, "t001");
    EXPECT_EQ(team.team_name, "Red Team");

    EXPECT_EQ(db_get_team_name(f.access, "T002"), "Blue");
    EXPECT_EQ(db_get_team_name(f.access, "T9'9"), "Team T9'9 is not a valid team");

    EXPECT_TRUE(db_is_team_member(f.access, "AB12", "T001"));
    EXPECT_FALSE(db_is_team_member(f.access, "AB12", "T002"));
    // Both values exist but are swapped, which pins the argument order: user first, then team.
    EXPECT_FALSE(db_is_team_member(f.access, "T001", "AB12"));
    // A missing table must read as "not a member" instead of throwing.
    f.run(Db::System, "DROP TABLE c_teams_members");
    EXPECT_FALSE(db_is_team_member(f.access, "AB12", "T001"));
}

TEST(LocaldbLookups, CaseStateOwnerAndCloseDate)
{
    CaseFiles f;
    EXPECT_TRUE(db_is_case_closed(f.access, "C-SHUT"));
    // Of the seeded values only status 1 means closed; 0, 3, NULL and an unknown case do not.
    for (const char* id : {"C-OPEN", "C-MGD", "C-NULL", "C-NONE"})
        EXPECT_FALSE(db_is_case_closed(f.access, id)) << id;

    f.message("outbox", "C-SHUT", "11", "AB12", "2026-03-01 08:00:00");
    f.message("inbox", "C-MGD", "7", "ZZ99", "2026-03-01 08:00:00");
    f.message("inbox", "C-SHUT", "9", "", "2026-03-02 09:30:15");
    // Asset AB12 has a row in c_users and gives the name Ann. ZZ99 has none, so the asset id
    // itself comes back, and a case without messages gives an empty string.
    EXPECT_EQ(db_get_case_owner_name(f.access, "C-SHUT"), "Ann");
    EXPECT_EQ(db_get_case_owner_name(f.access, "C-MGD"), "ZZ99");
    EXPECT_EQ(db_get_case_owner_name(f.access, "C-OPEN"), "");

    // C-SHUT has messages on 1 and 2 March; the date expected is that of the row with media type
    // 9.
    EXPECT_EQ(db_get_case_close_date(f.access, "C-SHUT"), QDateTime(QDate(2026, 3, 2), QTime(9, 30, 15)));
    // Without a closing message the answer is the time of the fixture's clock, so it can be
    // compared exactly.
    EXPECT_EQ(db_get_case_close_date(f.access, "C-OPEN"), f.t.clock.now());
}

TEST(LocaldbLookups, ContactsFolderAndSmsGateway)
{
    CaseFiles f;
    // The stale text shows that a miss clears this output, unlike the team lookup.
    QString folder = "stale";
    db_get_default_contacts_folder(f.access, folder);
    EXPECT_EQ(folder, "");
    f.run(Db::Core,
          "INSERT INTO contacts_folders (folder_name, folder_default) VALUES ('Other', 0), ('Main', -1)");
    db_get_default_contacts_folder(f.access, folder);
    EXPECT_EQ(folder, "Main");

    EXPECT_EQ(db_get_server_component(f.access).public_id, "");
    f.run(Db::Core, "INSERT INTO c_server_components (ip_server_id, account_name, user_name, user_password, "
                    "public_id, server_type) VALUES ('01', 'Mail', 'u', 'p', 'ML01', 1), "
                    "('01', 'SMS Gateway', 'u', 'p', 'SG01', 2)");
    const server_component gateway = db_get_server_component(f.access);
    EXPECT_EQ(gateway.public_id, "SG01");
    EXPECT_EQ(gateway.account_name, "SMS Gateway");
}
