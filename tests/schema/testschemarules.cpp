/*
 * Checks the rules on column values from two sides: SQL run directly against the files, where
 * triggers and indexes decide, and schema::TableWriter, which tests a value before writing it.
 * Both must agree, or a row accepted from one source would be refused from the other. The fixture
 * builds fresh core, message and system files, and the tests insert into them and read back the
 * result. The writer leaves out a refused ordinary field and still writes the row, but a refused
 * key stops the whole row. A separate test at the end covers the error text file and its rotation.
 */
#include "schema/dbmake.h"
#include "schema/dbmakesystem.h"
#include "schema/rules.h"
#include "schematestutil.h"
#include "support/testsupport.h"

#include <QDateTime>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Transaction.h>
#include <gtest/gtest.h>
#include <map>

using namespace schema_test;
using testing_support::TestState;

namespace {

// Gives each test its own state and newly built files, so rows left by one test cannot cause key
// clashes in another. The archive file is not built, as no test here uses it.
class SchemaRules : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cls_dbmake make(t.state);
        make.dbMake_check_core_database(core);
        make.dbMake_check_message_database(message);
        cls_dbmake_system(t.state).database_check(system);
    }
    // Whether the server's SQL (the triggers) and our writer both accept the value. Tables with a
    // primary index get distinct keys for the two rows.
    void expectBoth(const QString& path, const char* table, const char* column, const QVariant& value,
                    bool accepted)
    {
        SCOPED_TRACE(QStringLiteral("%1.%2 = %3").arg(table, column, value.toString()).toStdString());
        // Only tables listed here get key values added. The inbox needs two because its key is
        // made of both columns; a table missing from the map is inserted with the tested column
        // alone.
        static const std::map<QString, QStringList> keys = {{"c_users", {"public_id"}},
                                                            {"c_teams", {"team_name"}},
                                                            {"inbox", {"message_from", "message_id"}}};
        const QStringList keyColumns = keys.count(table) ? keys.at(table) : QStringList();

        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
        // This transaction is never committed, so its destructor rolls both inserts back and the
        // next case finds the table as it was.
        SQLite::Transaction undo(db);
        schema::TableWriter writer(db, table);
        schema::TableWriter::Fields fields{{column, value}};
        // The writer's row is keyed 'W' and the raw row 'R'; with equal keys the second insert
        // would fail as a duplicate and look like a refused value.
        for (const QString& key : keyColumns)
            fields.emplace_back(key, QStringLiteral("W"));
        const auto result = writer.insert(fields);
        EXPECT_EQ(result.refused.isEmpty(), accepted) << result.refused.join("; ").toStdString();
        // The row is expected to be written even when the value is refused, because the writer
        // drops only that field.
        EXPECT_TRUE(result.written) << result.error.toStdString();

        QStringList columns{column};
        QStringList marks{"?"};
        for (const QString& key : keyColumns) {
            columns << key;
            marks << "'R'";
        }
        SQLite::Statement raw(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(table, columns.join(", "), marks.join(", "))
                                      .toStdString());
        // Text must be bound as text, so that 'abc' or an empty string reaches the triggers
        // unchanged; the other values in the cases are whole numbers and go in as 64-bit integers,
        // wide enough for 2147483648.
        if (value.typeId() == QMetaType::QString)
            raw.bind(1, value.toString().toStdString());
        else
            raw.bind(1, static_cast<int64_t>(value.toLongLong()));
        bool rawAccepted = true;
        try {
            raw.exec();
        } catch (const SQLite::Exception&) {
            rawAccepted = false;
        }
        EXPECT_EQ(rawAccepted, accepted);
    }

    // Must be declared before the paths, since members are initialised in declaration order and
    // the paths read SysPath from it.
    TestState t;
    QString core = t.state.appSettings.SysPath + "kv_core_client.mdb";
    QString message = t.state.appSettings.SysPath + "kv_message.mdb";
    QString system = t.state.appSettings.SysPath + "kv_system.mdb";
};

} // namespace

TEST_F(SchemaRules, ValuesTheEngineRefusesAreRefusedByWriterAndTriggers)
{
    struct Case
    {
        QString path;
        const char* table;
        const char* column;
        QVariant value;
        bool accepted;
    };
    const QString thirtyOne(31, 'x');
    // The cases sit on the edges of the limits: 30 characters pass and 31 fail, 32767 passes and
    // 32768 fails, and 2147483648 is one more than a signed 32-bit number can hold. Whether empty
    // text is allowed is decided per column and not per name or table: team_pid refuses it in
    // c_teams but takes it in c_teams_members.
    const Case cases[] = {
        {core, "c_servers", "server_name", QString(30, 'x'), true},
        {core, "c_servers", "server_name", thirtyOne, false},
        {core, "c_servers", "server_name", QString(""), false},
        {core, "c_brell_connections", "console_port", QString(""), true},
        {core, "delta_datablock", "delta_datablock", QString(""), false},
        {core, "delta_datablock", "delta_public_id", QString(""), true},
        {core, "grids", "grid_order", 32767, true},
        {core, "grids", "grid_order", 32768, false},
        {core, "grids", "grid_order", -32769, false},
        {core, "grids", "grid_order", QString("abc"), false},
        {core, "c_users_mobile", "mobile_name", QString(""), false},
        {core, "c_users_mobile", "folder_name", QString(""), true},
        {message, "inbox", "message_text", QString(""), false},
        {message, "inbox", "media_type", QString(""), true},
        {message, "inbox", "media_type", QString("1000"), false},
        {message, "inbox", "rt_status", qint64(2147483648LL), false},
        {message, "tpa", "message", QString(160, 'm'), true},
        {message, "tpa", "message", QString(161, 'm'), false},
        {message, "tpa", "tpa_opened", QString("2026-03-13 10:15:07"), true},
        {message, "tpa", "tpa_opened", QString("13/03/2026"), false},
        {system, "c_users", "phone_2", QString(""), true},
        {system, "c_users", "account_info", QString(""), true},
        {system, "c_users", "account_name", QString(""), false},
        {system, "c_users", "loc_request", QString(""), true},
        {system, "c_teams", "team_pid", QString(""), false},
        {system, "c_teams_members", "team_pid", QString(""), true},
    };
    for (const Case& c : cases)
        expectBoth(c.path, c.table, c.column, c.value, c.accepted);
}

TEST_F(SchemaRules, RefusedFieldIsLeftOutAndTheRestOfTheRowIsWritten)
{
    SQLite::Database db(message.toStdString(), SQLite::OPEN_READWRITE);
    schema::TableWriter writer(db, "tpa");
    const QDateTime opened(QDate(2026, 3, 13), QTime(10, 15, 7));
    const auto result = writer.insert({{"loneworker_id", "LW01"},
                                       {"case_id", QString(31, 'c')},
                                       {"loneworker_name", "Worker"},
                                       {"tpa_opened", opened},
                                       {"active", true},
                                       {"no_such_column", 1}});
    EXPECT_TRUE(result.written);
    // The two are case_id, with 31 characters, and the column that does not exist. The first is
    // therefore stored as null, and the other four fields are kept.
    EXPECT_EQ(result.refused.size(), 2);
    // The true value is stored as -1, so SQL that looks for active rows should compare with zero
    // rather than with 1.
    EXPECT_EQ(queryColumn(message,
                          "SELECT loneworker_id || '|' || ifnull(case_id, 'null') || '|' || tpa_opened || "
                          "'|' || active FROM tpa"),
              QStringList{"LW01|null|2026-03-13 10:15:07|-1"});
    // Date cut-offs compare as text.
    EXPECT_EQ(queryColumn(message, "SELECT count(*) FROM tpa WHERE tpa_opened <= '2026-03-13 23:59:59'"),
              QStringList{"1"});
}

// A key the writer refuses leaves no row, and the row is refused for the key's own reason: an id
// of 100,000 characters is too long, not empty.
TEST_F(SchemaRules, ARefusedKeyRefusesTheRowForItsOwnReason)
{
    const QString longId(100'000, 'k');
    const struct
    {
        QString path;
        const char* table;
        schema::TableWriter::Fields fields;
        const char* error;
    } cases[] = {
        {message,
         "inbox",
         {{"message_from", "LW01"}, {"message_id", longId}, {"message_text", "Help"}},
         "Field 'inbox.message_id' is too small for the data (at most 30 characters)"},
        {system,
         "c_users",
         {{"public_id", longId}, {"account_name", "One"}},
         "Field 'c_users.public_id' is too small for the data (at most 4 characters)"},
        {message,
         "alertcase",
         {{"case_id", ""}, {"asset_id", "LW01"}},
         "Field 'alertcase.case_id' cannot be an empty text"},
        {message,
         "inbox",
         {{"message_from", "LW01"}, {"message_text", "Help"}},
         "Field 'inbox.message_id' cannot be empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        SQLite::Database db(c.path.toStdString(), SQLite::OPEN_READWRITE);
        const auto result = schema::TableWriter(db, c.table).insert(c.fields);
        EXPECT_FALSE(result.written);
        EXPECT_EQ(result.error.toStdString(), c.error);
        // A refused key must not be reported as a duplicate, which would suggest that the row is
        // already stored.
        EXPECT_FALSE(result.duplicate);
        EXPECT_EQ(queryColumn(c.path, QStringLiteral("SELECT count(*) FROM %1").arg(c.table)),
                  QStringList{"0"});
    }
}

TEST_F(SchemaRules, KeysBooleansAndUniqueIndexes)
{
    SQLite::Database db(message.toStdString(), SQLite::OPEN_READWRITE);
    db.exec("INSERT INTO inbox (message_from, message_id) VALUES ('LW01', 'M1')");
    // Keys are compared without regard to case, so 'lw01' clashes with 'LW01'.
    EXPECT_ANY_THROW(db.exec("INSERT INTO inbox (message_from, message_id) VALUES ('lw01', 'M1')"));
    // A key column left out is null, and null is refused; SQLite's unique indexes alone would let
    // it through.
    EXPECT_ANY_THROW(db.exec("INSERT INTO inbox (message_from) VALUES ('LW01')"));
    // The same pair is free in the outbox, as uniqueness applies within one table.
    EXPECT_NO_THROW(db.exec("INSERT INTO outbox (message_from, message_id) VALUES ('LW01', 'M1')"));
    EXPECT_ANY_THROW(
        db.exec("INSERT INTO alertcase_responders (case_id, public_id, team_id) VALUES ('C', 'P', NULL)"));
    db.exec("INSERT INTO tpa (loneworker_id) VALUES ('LW01')");
    EXPECT_EQ(queryColumn(message, "SELECT active FROM tpa"), QStringList{"0"});
    // Leaving active out gives the default 0, but an explicit null bypasses a default and is
    // refused.
    EXPECT_ANY_THROW(db.exec("INSERT INTO tpa (loneworker_id, active) VALUES ('LW01', NULL)"));
    // An update is judged on what it changes.
    EXPECT_ANY_THROW(db.exec("UPDATE inbox SET message_text = ''"));
    // The row's message_text has been null since the insert, yet changing only the status passes.
    EXPECT_NO_THROW(db.exec("UPDATE inbox SET message_status = 1"));

    SQLite::Database sys(system.toStdString(), SQLite::OPEN_READWRITE);
    sys.exec("INSERT INTO c_users (public_id, account_name, phone_1) VALUES ('AB01', 'One', '0123')");
    EXPECT_ANY_THROW(sys.exec("INSERT INTO c_users (public_id, account_name) VALUES ('AB01', 'Two')"));
    EXPECT_ANY_THROW(sys.exec("INSERT INTO c_users (account_name) VALUES ('Nobody')"));
    // The phone number repeats that of AB01, so the index on it must not be unique.
    EXPECT_NO_THROW(
        sys.exec("INSERT INTO c_users (public_id, account_name, phone_1) VALUES ('AB02', 'Two', '0123')"));
    sys.exec("INSERT INTO c_departments (department_id, department_name) VALUES ('D1', 'North')");
    // The key is the pair of id and name: D1 may appear again with 'South', but not a second time
    // with 'North'.
    EXPECT_NO_THROW(
        sys.exec("INSERT INTO c_departments (department_id, department_name) VALUES ('D1', 'South')"));
    EXPECT_ANY_THROW(
        sys.exec("INSERT INTO c_departments (department_id, department_name) VALUES ('D1', 'North')"));
    sys.exec("INSERT INTO c_teams (team_name, team_pid) VALUES ('Red', 'T001')");
    // Here the name alone is the key, so 'Red' is refused even with a new team_pid, while T001 may
    // be shared by two names.
    EXPECT_ANY_THROW(sys.exec("INSERT INTO c_teams (team_name, team_pid) VALUES ('Red', 'T002')"));
    EXPECT_NO_THROW(sys.exec("INSERT INTO c_teams (team_name, team_pid) VALUES ('Blue', 'T001')"));
    // The members table accepts two identical rows, so code that fills it cannot rely on the
    // database to drop repeats.
    EXPECT_NO_THROW(
        sys.exec("INSERT INTO c_teams_members (team_pid, public_id, team_name, account_name) VALUES "
                 "('T001', 'AB01', 'Red', 'One'), ('T001', 'AB01', 'Red', 'One')"));
}

TEST(SchemaErrorFile, WritesVersionedLinesAndRotatesPastOneMegabyte)
{
    TestState t;
    // The clock is fixed because the time stamp is part of the expected line.
    t.clock.set(QDateTime(QDate(2024, 3, 3), QTime(14, 5, 9)));
    const QString file = t.state.appSettings.SysPath + "dovrane_2_7_1017_err.txt";
    const QString backup = t.state.appSettings.SysPath + "dovrane_2_7_1017_err.bak";
    ASSERT_TRUE(write_error_file(t.state, "first"));
    EXPECT_EQ(testing_support::readFile(file), QByteArray("2024/03/03 14:05:09\tfirst\r\n"));

    const QByteArray line = "2024/03/03 14:05:09\tx\r\n";
    // The line is 23 bytes, so the file is filled to 1,048,553. The first write brings it to
    // exactly 1,048,576, which is still allowed, and the second to 1,048,599, which triggers the
    // rotation.
    testing_support::writeFile(file, QByteArray(1'048'576 - line.size(), 'a'));
    ASSERT_TRUE(write_error_file(t.state, "x"));
    EXPECT_EQ(QFileInfo(file).size(), 1'048'576);
    ASSERT_TRUE(write_error_file(t.state, "x"));
    // Rotation happens after the write: the line that crosses the limit goes into the backup with
    // the one before it, and no new file exists until something else is logged.
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(testing_support::readFile(backup).endsWith(line + line));
}
