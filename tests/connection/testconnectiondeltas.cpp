/*
 * Feeds blocks of server SQL through cls_admin and checks what reaches the core database, the
 * error file and the prompt. apply() puts a block into the state and into its stored row, then
 * db_process_delta() takes the records in order and runs their Access SQL in SQLite's dialect. A
 * statement that fails is reported and the run goes on, while a malformed record or one too many
 * stops it and keeps the block. The last tests cover the version row, the block row and the
 * software catalogue. Expected stamps rely on the fixture's fixed clock.
 */
#include "connection/accesssql.h"
#include "connection/admin.h"
#include "localdb/localdbfixture.h"

#include <QFile>

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

// Readable failures for texts.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

using localdb::Db;
using localdb_test::LocalFiles;

namespace {

struct DeltaFiles : LocalFiles
{
    cls_admin admin{t.state, databases};

    // Records of five fields, the fifth the statement, separated by CR.
    static QString block(const QStringList& statements)
    {
        // CR goes between records and not after the last, since a trailing CR would add an empty
        // record and stop the run. Two statements a and b give the fields 0, 1, 2, 3, a, then CR,
        // then 0, 1, 2, 3, b, with LF between fields.
        QStringList records;
        for (const QString& s : statements)
            records << QStringLiteral("0\n1\n2\n3\n") + s;
        return records.join(QLatin1Char('\r'));
    }

    void apply(const QString& text)
    {
        // The block is held twice, in memory and as a database row. A completed run empties both
        // and a stopped run keeps both, so both have to be filled before the run starts.
        t.state.delta_text = text;
        admin.store_delta_blockdata(text);
        admin.db_process_delta();
    }

    QStringList errorLines() const
    {
        QFile file(t.state.log->clientErrorFilePath());
        // A file that cannot be opened counts as no errors, which is what a run that logged
        // nothing leaves behind.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"));
        // The CRLF after the last entry makes split() return an empty text at the end, which would
        // spoil the counts.
        lines.removeAll(QString());
        return lines;
    }

    QStringList promptTexts() const
    {
        QStringList texts;
        for (const auto& shown : t.prompt.shown)
            texts << shown.text;
        return texts;
    }

    // Ordering by rowid gives the order of insertion, so the tests can check the order in which
    // statements ran.
    QStringList freeTexts() { return column(Db::Core, "SELECT free_text FROM c_free_text ORDER BY rowid"); }
    // No row gives an empty text, and a second row would show up behind a bar.
    QString storedBlock()
    {
        return column(Db::Core, "SELECT delta_datablock FROM delta_datablock").join('|');
    }
};

// The fixture's clock stands at this moment, so whole error entries can be compared.
const QString kStamp = QStringLiteral("2026/03/13 10:15:07\t13/03/2026 10:15:07 Function ");

} // namespace

TEST(ConnectionDeltas, AccessDialectIsTranslated)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    // Dates are read month first and a missing time becomes midnight: 12/1/2025 2:05:09 PM turns
    // into 2025-12-01 14:05:09. True becomes -1, as in Access. The star of a DELETE goes together
    // with the blanks before it while those after it stay, which is why the fifth result has two
    // blanks.
    const Case cases[] = {
        {"UPDATE t SET d = #3/13/2026# WHERE f = True",
         "UPDATE t SET d = '2026-03-13 00:00:00' WHERE f = -1"},
        {"UPDATE t SET d = #12/1/2025 2:05:09 PM#, f = false",
         "UPDATE t SET d = '2025-12-01 14:05:09', f = 0"},
        {"UPDATE t SET d = #2024-02-29 23:59#", "UPDATE t SET d = '2024-02-29 23:59:00'"},
        {"DELETE * FROM c_free_text", "DELETE FROM c_free_text"},
        {"DELETE   *  FROM c_free_text WHERE x = 1", "DELETE  FROM c_free_text WHERE x = 1"},
        {"SELECT a & 'x' & [b&c] FROM t", "SELECT a || 'x' || [b&c] FROM t"},
        // Nothing inside a text, a quoted name or a longer word changes.
        {"INSERT INTO t VALUES ('True & #1/2/2003# it''s', \"False\", TrueValue, [True])",
         "INSERT INTO t VALUES ('True & #1/2/2003# it''s', \"False\", TrueValue, [True])"},
    };
    for (const Case& c : cases) {
        QString error;
        const auto out = accesssql::translate(QString::fromUtf8(c.in), &error);
        // The assertion ends the test before an empty optional is dereferenced below.
        ASSERT_TRUE(out.has_value()) << c.in << ": " << error.toStdString();
        EXPECT_EQ(out->toStdString(), c.out);
    }
    // These have to fail and not be guessed at: February has no day 30, 13/1 is not retried with
    // the day first, the third lacks its closing mark and the last is no date.
    for (const char* bad :
         {"SELECT #2/30/2026#", "SELECT #13/1/2026#", "SELECT #3/13/2026", "SELECT #yesterday#"}) {
        QString error;
        EXPECT_FALSE(accesssql::translate(QString::fromUtf8(bad), &error).has_value()) << bad;
        EXPECT_TRUE(error.startsWith("Syntax error in date")) << error.toStdString();
    }
}

TEST(ConnectionDeltas, BlockRunsInOrderThenItsRowIsDeleted)
{
    DeltaFiles f;
    f.apply(
        DeltaFiles::block({"INSERT INTO c_free_text (free_text) VALUES ('one' & ' two')",
                           "UPDATE c_free_text SET free_text = free_text & '!' WHERE free_text = 'one two'",
                           "INSERT INTO contacts_folders (folder_name, folder_default) VALUES ('F', True)",
                           "INSERT INTO c_reminders (reminder_date, reminder_time, message_from, message_id, "
                           "message_from_name, message_text, message_source_id, message_source_PID, "
                           "message_database, message_private, message_private_text) VALUES (#3/4/2026 "
                           "8:30:00#, '08:30', 'AB12', 'M1', 'Ann', 'x', 'S', 'AB12', 'M', False, 'p')"}));
    // The update finds its row only if the insert ran first and its & joined 'one' and ' two'; the
    // update's own & then adds the mark.
    EXPECT_EQ(f.freeTexts(), QStringList{"one two!"});
    EXPECT_EQ(f.column(Db::Core, "SELECT folder_default FROM contacts_folders"), QStringList{"-1"});
    EXPECT_EQ(f.column(Db::Core, "SELECT reminder_date FROM c_reminders"),
              QStringList{"2026-03-04 08:30:00"});
    EXPECT_EQ(f.storedBlock(), "");
    EXPECT_TRUE(f.t.state.delta_text.isEmpty());
    EXPECT_TRUE(f.errorLines().isEmpty());
    EXPECT_TRUE(f.t.prompt.shown.empty());
}

TEST(ConnectionDeltas, FailingStatementsAreReportedAfterTheCommitAndTheRestApplies)
{
    // The box must not hold the write lock while the operator reads it: the console's own
    // writes to the core file go on meanwhile, and what ran before is already committed.
    struct WritingPrompt final : Prompt
    {
        // Set later, because the prompt is declared before the files. It is therefore destroyed
        // after them, and the state's pointer to it stays valid as long as the state does.
        DeltaFiles* f = nullptr;
        QStringList seen;
        Answer askWithDefault(Icon, const QString& title, const QString& text, Buttons buttons,
                              Answer) override
        {
            EXPECT_EQ(title, "Wendrel Dovrane");
            EXPECT_EQ(buttons, Buttons::Ok);
            // A second connection that waits at most 200 ms for a lock. If the run still held the
            // write lock, the insert below would throw.
            SQLite::Database other(QFile::encodeName(f->databases.path(LocalDatabases::Core)).toStdString(),
                                   SQLite::OPEN_READWRITE, 200);
            other.exec("INSERT INTO c_free_text (free_text) VALUES ('written during the box')");
            seen << text + " / " + f->freeTexts().join(',');
            return Answer::Ok;
        }
    } prompt;
    DeltaFiles f;
    prompt.f = &f;
    f.t.state.prompt = &prompt;
    // One character more than the 156 that the column is declared with.
    const QString tooLong = QString(157, 'x');
    f.apply(DeltaFiles::block({"INSERT INTO c_free_text (free_text) VALUES ('a')",
                               "INSERT INTO no_such_table VALUES (1)",
                               "INSERT INTO c_free_text (free_text) VALUES ('" + tooLong + "')",
                               "INSERT INTO c_free_text (free_text) VALUES ('b')"}));
    ASSERT_EQ(prompt.seen.size(), 2);
    // Row b comes from the statement behind both failing ones, so even the first box appeared
    // after the whole block had run. The third row is the one the box itself has just written.
    EXPECT_EQ(prompt.seen[0], "INSERT INTO no_such_table VALUES (1) / a,b,written during the box");
    EXPECT_TRUE(prompt.seen[1].startsWith("INSERT INTO c_free_text (free_text) VALUES ('xxx"));
    EXPECT_EQ(f.freeTexts(), (QStringList{"a", "b", "written during the box", "written during the box"}));
    const QStringList lines = f.errorLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], kStamp + "db_execute_sql failed with no such table: no_such_table, "
                                 "[INSERT INTO no_such_table VALUES (1)]");
    EXPECT_TRUE(lines[1].startsWith(kStamp + "db_execute_sql failed with ")) << lines[1].toStdString();
    // Failed statements do not keep the block: its row goes as it does after a run without errors.
    EXPECT_EQ(f.storedBlock(), "");
}

TEST(ConnectionDeltas, AStructuralStopKeepsTheBlockAndWhatRan)
{
    struct Case
    {
        QString text;
        QStringList applied;
        QString line;
    };
    const QString a = "INSERT INTO c_free_text (free_text) VALUES ('a')";
    const QString b = "INSERT INTO c_free_text (free_text) VALUES ('b')";
    // The fifth field is missing in both cases, once in an empty record and once in a record of
    // four fields. The error entry quotes the last statement that ran and not the record at fault:
    // b in the first case, a in the second.
    const Case cases[] = {
        // A block that ends with a CR: the empty last record stops the run after all statements.
        {DeltaFiles::block({a, b}) + "\r",
         {"a", "b"},
         "db_process_delta failed with Subscript out of range, [" + b + "]"},
        // A record of four fields in the middle: what follows it does not run.
        {DeltaFiles::block({a}) + "\r0\n1\n2\n3\r" + DeltaFiles::block({b}),
         {"a"},
         "db_process_delta failed with Subscript out of range, [" + a + "]"},
    };
    for (const Case& c : cases) {
        DeltaFiles f;
        f.apply(c.text);
        EXPECT_EQ(f.freeTexts(), c.applied);
        EXPECT_EQ(f.errorLines(), QStringList{kStamp + c.line});
        // Both copies of the block survive the stop, in memory and in the database, and so do the
        // rows written before it.
        EXPECT_EQ(f.t.state.delta_text, c.text);
        EXPECT_EQ(f.storedBlock(), c.text);
        EXPECT_TRUE(f.t.prompt.shown.empty());
    }
}

TEST(ConnectionDeltas, TheRecordPastTheLimitStopsTheRun)
{
    DeltaFiles f;
    QStringList statements;
    // The loop includes the limit itself, so the block has one record too many. 32767 rows arrive,
    // the last from index 32766, and that is the statement the error entry quotes.
    for (int i = 0; i <= cls_admin::kMaxDeltaRecords; ++i)
        statements << QStringLiteral("INSERT INTO c_free_text (free_text) VALUES ('%1')").arg(i);
    f.apply(DeltaFiles::block(statements));
    EXPECT_EQ(f.column(Db::Core, "SELECT count(*) FROM c_free_text"), QStringList{"32767"});
    EXPECT_EQ(f.errorLines(),
              QStringList{kStamp + "db_process_delta failed with Overflow, [" + statements[32766] + "]"});
    EXPECT_FALSE(f.t.state.delta_text.isEmpty());
}

TEST(ConnectionDeltas, WhatReachesBeyondTheCoreFileIsRefused)
{
    DeltaFiles f;
    // ATTACH and VACUUM INTO would each create this file, so its absence at the end shows that
    // neither ran.
    const QString other = f.t.sandbox.file("other.db");
    // Refusal is per statement, so the row before this list and the row after it still arrive.
    // COMMIT would end the transaction the run relies on. The pair joined by a semicolon must not
    // run even its first half. The empty text comes after the DROP TRIGGER, so its failure also
    // shows that the trigger is still there.
    const QStringList refused = {
        "ATTACH DATABASE '" + other + "' AS x",
        "PRAGMA writable_schema = 1",
        "CREATE TRIGGER t AFTER INSERT ON c_free_text BEGIN DELETE FROM c_servers; END",
        "DROP TRIGGER dv_check_c_free_text_insert",
        "VACUUM INTO '" + other + "'",
        "SELECT load_extension('/tmp/x.so')",
        "COMMIT",
        "INSERT INTO c_free_text (free_text) VALUES ('c'); DELETE FROM c_free_text",
        // The schema's validation triggers still fire on the server's SQL.
        "INSERT INTO c_free_text (free_text) VALUES ('')",
    };
    QStringList statements = {"INSERT INTO c_free_text (free_text) VALUES ('a')"};
    statements += refused;
    statements << "INSERT INTO c_free_text (free_text) VALUES ('b')";
    f.apply(DeltaFiles::block(statements));
    EXPECT_EQ(f.freeTexts(), (QStringList{"a", "b"}));
    // Comparing the whole list checks that there is one box per refused statement, in block order.
    EXPECT_EQ(f.promptTexts(), refused);
    EXPECT_EQ(f.errorLines().size(), refused.size());
    EXPECT_FALSE(QFile::exists(other));
    EXPECT_EQ(f.column(Db::Core, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name = 't'"),
              QStringList{"0"});
    for (const QString& line : f.errorLines())
        EXPECT_TRUE(line.startsWith(kStamp + "db_execute_sql failed with ")) << line.toStdString();
}

TEST(ConnectionDeltas, ATableMadeAnewGetsItsValidationTriggersBack)
{
    DeltaFiles f;
    // SQLite drops a table's triggers together with the table, so the run has to create them again
    // for the new one.
    f.apply(DeltaFiles::block({"DROP TABLE c_free_text", "CREATE TABLE c_free_text (free_text TEXT(156))",
                               "INSERT INTO c_free_text (free_text) VALUES ('kept')"}));
    EXPECT_TRUE(f.t.prompt.shown.empty());
    EXPECT_EQ(f.freeTexts(), QStringList{"kept"});
    // This goes in a block of its own, because it checks what the first run left behind when it
    // ended.
    f.apply(DeltaFiles::block({"INSERT INTO c_free_text (free_text) VALUES ('')"}));
    EXPECT_EQ(f.promptTexts(), QStringList{"INSERT INTO c_free_text (free_text) VALUES ('')"});
}

TEST(ConnectionDeltas, VersionAndBlockKeepOneRowEach)
{
    DeltaFiles f;
    f.t.state.lUser.public_id = "AB12";
    for (double version : {3.0, 12.5}) {
        f.t.state.lUser.db_version = version;
        f.admin.update_db_version();
    }
    // The second block replaces the first, and the empty one must not wipe what is stored. The row
    // therefore ends as "second" with size 6.
    f.admin.store_delta_blockdata("first");
    f.admin.store_delta_blockdata("second");
    f.admin.store_delta_blockdata("");
    EXPECT_EQ(f.column(Db::Core, "SELECT published_version || ' ' || published_date FROM db_version"),
              QStringList{"12.5 2026-03-13 10:15:07"});
    EXPECT_EQ(f.column(Db::Core, "SELECT delta_public_id || ' ' || delta_size || ' ' || delta_datablock "
                                 "FROM delta_datablock"),
              QStringList{"AB12 6 second"});
    QString buffer = "unchanged";
    f.admin.get_delta_blockdata(buffer);
    EXPECT_EQ(buffer, "second");
    EXPECT_TRUE(f.t.logTexts().contains("update_db_version() Version is 12.5"));
}

TEST(ConnectionDeltas, CatalogueKeepsTheFirstAnnouncementOfAFile)
{
    DeltaFiles f;
    f.t.state.lUser.public_id = "AB12";
    f.t.state.lUser.profile_type = 2;
    f.admin.create_swfile("EXE\t1\t2\tkv_system.mdb\tdest.mdb\t1000\tTrue\t/x\tCBF43926");
    // The file name is already in the catalogue, so the new sequence, size and destination are
    // ignored.
    f.admin.create_swfile("EXE\t5\t5\tkv_system.mdb\tother\t9\tFalse\t\t0");
    // The record ends after its seventh field and is still accepted; the absent parameters are
    // stored as NULL.
    f.admin.create_swfile("EXE\t2\t2\tnotes.txt\tdest\t12\tFalse");
    // Joining a NULL makes the whole SQL text NULL, so ifnull is needed for the row without
    // parameters.
    EXPECT_EQ(
        f.column(Db::Core,
                 "SELECT swd_packet_type || '|' || swd_file_seq || '|' || swd_file_seq_end || '|' || "
                 "swd_filename || '|' || swd_filesize || '|' || swd_filename_destination || '|' || "
                 "user_type || '|' || swd_date || '|' || public_id || '|' || cmd_run || '|' || "
                 "ifnull(cmd_run_parms, '<null>') || '|' || swd_processed FROM c_software_delivery_catalogue "
                 "ORDER BY swd_file_seq"),
        (QStringList{"EXE|1|2|kv_system.mdb|1000|dest.mdb|2|2026-03-13 00:00:00|AB12|-1|/x|0",
                     "EXE|2|2|notes.txt|12|dest|2|2026-03-13 00:00:00|AB12|0|<null>|0"}));
}

// On a day whose clocks go forward at midnight a file announced that day is still dated that day.
TEST(ConnectionDeltas, CatalogueDatesTheDayWhenMidnightIsSkipped)
{
    // The zone has to be in force before the files are made. In Havana the clocks go from 00:00 to
    // 01:00 on 8 March 2026, so a stamp built from that day's local midnight could come out as
    // 01:00.
    testing_support::ScopedTimeZone zone("America/Havana");
    DeltaFiles f;
    f.t.clock.set(QDateTime(QDate(2026, 3, 8), QTime(10, 0)));
    f.admin.create_swfile("EXE\t1\t1\tnotes.txt\tdest\t12\tFalse");
    EXPECT_EQ(f.column(Db::Core, "SELECT swd_date FROM c_software_delivery_catalogue"),
              QStringList{"2026-03-08 00:00:00"});
}
