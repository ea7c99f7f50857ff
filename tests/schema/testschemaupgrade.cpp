/*
 * Runs the checks of cls_dbmake and cls_dbmake_system on outdated database files and reads back
 * what the files hold afterwards. Each test uses plain SQL to leave a file that lacks columns,
 * indexes or current triggers, passes its path to the check, and then compares columns, indexes
 * and rows through the helpers. Some expectations come from the catalogue and others are fixed
 * lists and counts, so a change to the catalogue can shift the positions and sizes written here.
 */
#include "schema/catalogue.h"
#include "schema/dbmake.h"
#include "schema/dbmakesystem.h"
#include "schematestutil.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace schema_test;
using testing_support::TestState;

namespace {

// OPEN_CREATE makes the file when it is absent, and the handle closes on return, so the check that
// follows opens a finished file.
void loadFixture(const QString& path, const QString& sqlFile)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(testing_support::readFile(dataPath(sqlFile)).toStdString());
}

// The table has to be one the catalogue defines, since the result of findTable is dereferenced at
// once.
QStringList names(const char* table)
{
    QStringList out;
    for (const schema::ColumnDef& c : schema::findTable(QLatin1String(table))->columns)
        out << QLatin1String(c.name);
    return out;
}

} // namespace

TEST(SchemaUpgrade, OlderMessageFileGainsExactlyWhatItLacks)
{
    TestState t;
    const QString path = t.state.appSettings.SysPath + "kv_message.mdb";
    loadFixture(path, "old_message.sql");

    cls_dbmake(t.state).dbMake_check_message_database(path);

    EXPECT_TRUE(t.logTexts().filter("Error on").isEmpty());
    // Missing columns follow the stored ones, in the catalogue's order.
    QStringList inbox = columnsOf(path, "inbox");
    // The old inbox holds 16 columns: catalogue positions 0 to 3 and 5 to 16, which is 4 + 12.
    // Position 4 was absent, and as missing columns go to the end, message_arrival_date opens the
    // list below instead of standing fifth.
    EXPECT_EQ(inbox.mid(0, 16), names("inbox").mid(0, 4) + names("inbox").mid(5, 12));
    EXPECT_EQ(inbox.mid(16),
              (QStringList{"message_arrival_date", "brell_id", "wemb_id", "asset_id", "zrv_team_id",
                           "tessary_team_id", "zrv_server_id", "alert_type", "media_type",
                           "broadcast_response", "rt_status", "mirrored_connection", "seq_num"}));
    EXPECT_EQ(columnsOf(path, "alertcase").last(), "next_seq_num");
    EXPECT_EQ(columnsOf(path, "onduty").last(), "message_offduty");
    EXPECT_EQ(columnsOf(path, "tpa"), names("tpa"));
    // An existing column keeps its own size.
    EXPECT_EQ(queryColumn(path, "SELECT type FROM pragma_table_info('inbox') WHERE name = 'message_id'"),
              QStringList{"TEXT(40)"});
    // Missing indexes are made, existing ones stay.
    EXPECT_EQ(indexesOf(path, "outbox"), (QStringList{"outbox_audit", "outbox_case", "outbox_outbox"}));
    EXPECT_EQ(indexesOf(path, "inbox"), (QStringList{"inbox_audit", "inbox_case", "inbox_inbox"}));
    EXPECT_EQ(indexesOf(path, "alertcase_extended"), QStringList{"alertcase_extended_alertcase_extended"});

    // Every old row is intact; new Booleans read False, other new columns hold no value.
    EXPECT_EQ(queryColumn(
                  path, "SELECT message_id || '|' || message_text || '|' || broadcast_response || '|' || "
                        "ifnull(seq_num, 'null') || '|' || ifnull(message_arrival_date, 'null') FROM inbox"),
              QStringList{"A-MESSAGE-ID-LONGER-THAN-THIRTY-CHARS|Help|0|null|null"});
    EXPECT_EQ(queryColumn(path, "SELECT message_id FROM outbox ORDER BY message_id"),
              (QStringList{"M1", "M2"}));
    // The closing dash stands for a null next_seq_num in the old row CASE-1.
    EXPECT_EQ(queryColumn(path, "SELECT case_id || ifnull(next_seq_num, '-') FROM alertcase"),
              QStringList{"CASE-1-"});
    EXPECT_EQ(queryColumn(path, "SELECT loneworker_id FROM onduty"), QStringList{"LW01"});

    // The wider stored column takes what its own size allows.
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    // SQLite does not enforce the 40 in TEXT(40), so a refusal has to come from a rule stored in
    // the file. The first id has 35 characters and passes; the second has 41 and must fail.
    EXPECT_NO_THROW(db.exec("INSERT INTO inbox (message_from, message_id) VALUES ('LW02', "
                            "'THIRTY-FIVE-CHARACTERS-OF-MESSAGEID')"));
    EXPECT_ANY_THROW(db.exec("INSERT INTO inbox (message_from, message_id) VALUES ('LW02', "
                             "'FORTY-ONE-CHARACTERS-OF-MESSAGE-IDENTIFIE')"));
}

TEST(SchemaUpgrade, IndexThatStoredRowsViolateIsNotMadeAndRowsStay)
{
    TestState t;
    const QString path = t.state.appSettings.SysPath + "kv_system.mdb";
    {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec(
            "CREATE TABLE c_users (public_id TEXT(4) COLLATE NOCASE, account_name TEXT(30) COLLATE NOCASE)");
        // Both rows carry the public_id AB01, so a unique index on that column cannot be built
        // over them.
        db.exec("INSERT INTO c_users VALUES ('AB01', 'one'), ('AB01', 'two')");
        // Letter case differs from the defined name: not found, so not upgraded.
        db.exec("CREATE TABLE C_Teams (team_name TEXT(30))");
    }
    cls_dbmake_system(t.state).database_check(path);

    EXPECT_EQ(indexesOf(path, "c_users"), QStringList{"lw_telephone"});
    EXPECT_EQ(queryColumn(path, "SELECT count(*) FROM c_users"), QStringList{"2"});
    EXPECT_EQ(columnsOf(path, "c_users").size(), 154);
    // SQLite compares table names without regard to letter case, so c_teams cannot be made beside
    // C_Teams. The check has to get past that and still make c_teams_members.
    EXPECT_EQ(columnsOf(path, "C_Teams"), QStringList{"team_name"});
    EXPECT_EQ(columnsOf(path, "c_teams_members").size(), 5);
    // Without its primary index, public_id is not required: the writer follows the stored file.
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    EXPECT_NO_THROW(db.exec("INSERT INTO c_users (account_name) VALUES ('no id')"));
}

TEST(SchemaUpgrade, ValidationTriggersFollowTheCatalogueAtEveryStart)
{
    TestState t;
    const QString path = t.state.appSettings.SysPath + "kv_system.mdb";
    cls_dbmake_system(t.state).database_check(path);
    {
        // An older rule set that refused every empty text, and a users table without its last column.
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
        // SQLite refuses to drop a column that a trigger still refers to, so both triggers go
        // before the ALTER TABLE.
        db.exec("DROP TRIGGER dv_check_c_users_insert");
        db.exec("DROP TRIGGER dv_check_c_users_update");
        db.exec("ALTER TABLE c_users DROP COLUMN member_has_schedule");
        // The stale trigger has the name of the current one, so a check that only asked whether
        // the name exists would keep it.
        db.exec("CREATE TRIGGER dv_check_c_users_insert BEFORE INSERT ON c_users BEGIN "
                "SELECT RAISE(ABORT, 'old rule') WHERE NEW.phone_2 = ''; END");
        // phone_2 is left out and therefore null, so the comparison with '' is not true and the
        // old rule lets this row in.
        db.exec("INSERT INTO c_users (public_id, account_name, phone_1) VALUES ('AB01', 'Old', '01')");
    }
    cls_dbmake_system(t.state).database_check(path);

    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    EXPECT_NO_THROW(
        db.exec("INSERT INTO c_users (public_id, account_name, phone_2) VALUES ('AB02', 'New', '')"));
    // An empty account_name is refused, which shows that the catalogue's rules took the old
    // trigger's place and that it was not merely removed.
    EXPECT_ANY_THROW(db.exec("INSERT INTO c_users (public_id, account_name) VALUES ('AB03', '')"));
    EXPECT_EQ(columnsOf(path, "c_users").last(), "member_has_schedule");
    EXPECT_EQ(queryColumn(path, "SELECT member_has_schedule FROM c_users WHERE public_id = 'AB01'"),
              QStringList{"0"});
}

TEST(SchemaUpgrade, AnOlderCoreFileGainsTheContactsFolderIndex)
{
    TestState t;
    const QString path = t.state.appSettings.SysPath + "kv_core_client.mdb";
    {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // The table starts with a row but without an index, so the check has to build the index
        // over stored data.
        db.exec(
            "CREATE TABLE contacts_folders (folder_name TEXT(30) COLLATE NOCASE, folder_default INTEGER)");
        db.exec("INSERT INTO contacts_folders VALUES ('Work', 0)");
    }
    cls_dbmake(t.state).dbMake_check_core_database(path);

    EXPECT_EQ(indexesOf(path, "contacts_folders"), QStringList{"contacts_folders_name"});
    EXPECT_EQ(queryColumn(path, "SELECT folder_name FROM contacts_folders"), QStringList{"Work"});
}
