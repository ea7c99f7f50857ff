/*
 * Runs the start-up checks on the four local database files and then reads the files back to see
 * what was built. The first test covers an empty folder, the second a repeated start, and the last
 * two the default grid rows, including a rewrite that fails. FourFiles holds the paths and runs
 * the checks, while the expected columns come partly from literals and partly from the schema
 * catalogue. A TestState must exist before FourFiles, as the paths are built from its SysPath.
 */
#include "schema/catalogue.h"
#include "schema/dbmake.h"
#include "schema/dbmakesystem.h"
#include "schema/gridlayouts.h"
#include "schematestutil.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace schema_test;
using testing_support::TestState;

namespace {

// SysPath is joined to the names without a separator, so it has to end in one for the files to
// land inside that folder. The checks use the state passed to check(), which should be the one the
// paths came from.
struct FourFiles
{
    explicit FourFiles(TestState& t)
        : archive(t.state.appSettings.SysPath + "kv_archive.mdb"),
          core(t.state.appSettings.SysPath + "kv_core_client.mdb"),
          message(t.state.appSettings.SysPath + "kv_message.mdb"),
          system(t.state.appSettings.SysPath + "kv_system.mdb")
    {
    }
    void check(TestState& t) const
    {
        cls_dbmake make(t.state);
        make.dbMake_check_Archive_database(archive);
        make.dbMake_check_core_database(core);
        make.dbMake_check_message_database(message);
        cls_dbmake_system sys(t.state);
        EXPECT_TRUE(sys.database_check(system));
    }
    QString archive, core, message, system;
};

// The table must be in the catalogue, because the result of findTable is dereferenced at once.
// Columns keep their catalogue order, so comparing with columnsOf tests order as well as names.
QStringList catalogueColumns(const char* table)
{
    QStringList names;
    for (const schema::ColumnDef& c : schema::findTable(QLatin1String(table))->columns)
        names << QLatin1String(c.name);
    return names;
}

} // namespace

TEST(SchemaCreate, FirstStartCreatesFourFilesWithEveryTableInOrder)
{
    TestState t;
    const FourFiles files(t);
    files.check(t);

    const QStringList log = t.logTexts();
    EXPECT_TRUE(log.contains("dbMake_check_Archive_database() Creating New " + files.archive));
    EXPECT_TRUE(log.contains("dbMake_check_core_database() Creating New " + files.core));
    EXPECT_TRUE(log.contains("dbMake_check_message_database() Creating New " + files.message));
    // Three and not four: the system file announces its absence with the is_file() line checked
    // next.
    EXPECT_TRUE(log.filter("Creating New").size() == 3);
    EXPECT_TRUE(log.contains("is_file()DIR FAILED " + files.system));
    EXPECT_TRUE(t.state.registration_mode);
    EXPECT_FALSE(t.state.system_db_rebuilt);

    const QStringList inbox = columnsOf(files.message, "inbox");
    ASSERT_EQ(inbox.size(), 29);
    EXPECT_EQ(inbox.mid(0, 6), (QStringList{"server_id", "message_id", "message_text", "message_date",
                                            "message_arrival_date", "message_from"}));
    EXPECT_EQ(inbox.last(), "seq_num");
    // The outbox is expected to be the inbox without its arrival date, so 28 columns in the same
    // order.
    QStringList outbox = inbox;
    outbox.removeAll("message_arrival_date");
    EXPECT_EQ(columnsOf(files.message, "outbox"), outbox);
    EXPECT_EQ(columnsOf(files.archive, "inbox"), inbox);

    const QStringList users = columnsOf(files.system, "c_users");
    // With 154 columns the indexes run from 0 to 153, so mid(151) below is exactly the last three.
    // The positions checked in between catch a column that was inserted or dropped midway.
    ASSERT_EQ(users.size(), 154);
    EXPECT_EQ(users[38], "zrv_no_amber");
    EXPECT_EQ(users[39], "phone_1_vc");
    EXPECT_EQ(users[150], "test_device_send_time");
    EXPECT_EQ(users.mid(151), (QStringList{"team_management", "team_dynamic", "member_has_schedule"}));

    const std::pair<QString, QStringList> files_tables[] = {
        {files.archive, {"alertcase", "inbox", "outbox"}},
        {files.core,
         {"actions", "contacts_folders", "messagetype", "c_brell_connections", "c_free_text", "c_groups",
          "c_groups_members", "c_reminders", "c_servers", "c_server_components",
          "c_software_delivery_catalogue", "c_users_mobile", "db_version", "delta_datablock", "grids"}},
        {files.message,
         {"alertcase", "alertcase_extended", "alertcase_responders", "inbox", "outbox", "onduty", "tpa"}},
        {files.system, {"c_departments", "c_locations", "c_users", "c_teams", "c_teams_members"}},
    };
    // The query has no ORDER BY, so the tables come in the order sqlite_master holds them. The
    // lists therefore pin the order of creation too, and an additional table would fail the
    // comparison.
    for (const auto& [path, tables] : files_tables) {
        EXPECT_EQ(queryColumn(path, "SELECT name FROM sqlite_master WHERE type = 'table'"), tables)
            << path.toStdString();
        for (const QString& table : tables)
            EXPECT_EQ(columnsOf(path, table), catalogueColumns(table.toLatin1().constData()))
                << table.toStdString();
    }

    EXPECT_EQ(indexesOf(files.message, "inbox"), (QStringList{"inbox_audit", "inbox_case", "inbox_inbox"}));
    EXPECT_EQ(indexesOf(files.system, "c_users"), (QStringList{"lw_telephone", "public_id"}));
    EXPECT_EQ(indexesOf(files.core, "messagetype"), (QStringList{"message_type", "message_type_text"}));
    EXPECT_EQ(queryColumn(files.core, "SELECT count(*) FROM grids"), QStringList{"26"});
    // WAL mode is recorded in the file itself, so this fresh connection reports it although it
    // never set it.
    EXPECT_EQ(queryColumn(files.message, "PRAGMA journal_mode"), QStringList{"wal"});
}

TEST(SchemaCreate, SecondStartChangesNothingButTheGridRows)
{
    TestState t;
    const FourFiles files(t);
    // The first start supplies the sound files. The edits below sit in their own block so that
    // their connection is closed before the second start.
    files.check(t);
    {
        SQLite::Database core(files.core.toStdString(), SQLite::OPEN_READWRITE);
        core.exec("UPDATE grids SET grid_title = 'changed by a delta'");
        core.exec("INSERT INTO grids (grid_name) VALUES ('extra')");
    }
    // The edits changed rows only, and schemaDump reads no table rows but those of sqlite_master,
    // so these dumps still describe the schema as first created.
    const QStringList before[] = {schemaDump(files.archive), schemaDump(files.core),
                                  schemaDump(files.message), schemaDump(files.system)};
    const int linesBefore = t.logTexts().size();
    // The first start raised this flag; it is lowered so that the check below can tell whether the
    // second start raises it again.
    t.state.registration_mode = false;

    files.check(t);

    EXPECT_EQ(t.logTexts().size(), linesBefore);
    EXPECT_FALSE(t.state.registration_mode);
    EXPECT_EQ(schemaDump(files.archive), before[0]);
    EXPECT_EQ(schemaDump(files.core), before[1]);
    EXPECT_EQ(schemaDump(files.message), before[2]);
    EXPECT_EQ(schemaDump(files.system), before[3]);
    // Zero means that the edited titles were replaced and the extra row was removed, so the grid
    // rows are rewritten at a start even when the schema is left alone.
    EXPECT_EQ(queryColumn(files.core, "SELECT count(*) FROM grids WHERE grid_title = 'changed by a delta' OR "
                                      "grid_name = 'extra'"),
              QStringList{"0"});
}

TEST(SchemaCreate, DefaultGridLayouts)
{
    TestState t;
    const FourFiles files(t);
    files.check(t);
    EXPECT_EQ(
        queryColumn(files.core, "SELECT grid_title FROM grids WHERE grid_name = 'users' ORDER BY grid_order"),
        (QStringList{"Account Name", "ID", "SMS", "Mobile Number", "Status", "location", "department"}));
    // grid_size is a floating-point column, so 3255 turns into '3255.0' when joined to text.
    // Visibility is compared with zero rather than one, which holds for whatever non-zero value
    // stands for true. One result row means one visible column out of the seven.
    EXPECT_EQ(queryColumn(files.core,
                          "SELECT grid_title || ' ' || grid_size || ' ' || (grid_visible <> 0) FROM grids "
                          "WHERE grid_name = 'users' AND grid_visible <> 0"),
              QStringList{"Account Name 3255.0 1"});
    EXPECT_EQ(queryColumn(files.core, "SELECT DISTINCT grid_name FROM grids WHERE grid_wrap <> 0"),
              QStringList{"free_text"});
    EXPECT_EQ(queryColumn(files.core, "SELECT count(*) FROM grids WHERE grid_name = 'message_types'"),
              QStringList{"1"});
}

// The rewrite rolls back whole, so the file set aside keeps its old rows; the core file is built
// anew rather than refusing its rows at every start.
TEST(SchemaCreate, GridRewriteThatFailsSetsTheFileAsideWithItsRows)
{
    TestState t;
    const FourFiles files(t);
    files.check(t);
    {
        // A grids table whose grid_title is too small for the default headings.
        SQLite::Database core(files.core.toStdString(), SQLite::OPEN_READWRITE);
        // Dropping the table drops its triggers too, and SQLite does not enforce the length in
        // TEXT(3), so after this nothing in the table itself limits the title.
        core.exec("DROP TABLE grids");
        core.exec("CREATE TABLE grids (grid_name TEXT(50), grid_title TEXT(3), grid_field TEXT(50), "
                  "grid_visible BOOLEAN DEFAULT 0, grid_order SMALLINT, grid_wrap BOOLEAN DEFAULT 0, "
                  "grid_size FLOAT)");
        core.exec("INSERT INTO grids (grid_name, grid_title) VALUES ('kept', 'abc')");
    }
    cls_dbmake make(t.state);
    EXPECT_NO_THROW(make.dbMake_check_core_database(files.core));
    EXPECT_EQ(queryColumn(files.core + ".corrupted", "SELECT grid_name FROM grids"), QStringList{"kept"});
    EXPECT_EQ(queryColumn(files.core, "SELECT count(*) FROM grids"), QStringList{"26"});
}
