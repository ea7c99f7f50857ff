/*
 * Damages, locks or blocks the local database files and checks how the start-up checks respond.
 * Content that cannot be used leads to the file being moved to a .corrupted name and a new one
 * being built, with a log line and, where tested, a prompt for the operator. A file that is
 * locked, read-only or cannot be opened must instead raise an exception and stay where it is. The
 * tests mostly run a check once to get a sound file, spoil it, take its bytes, and run the check
 * again to compare.
 */
#include "schema/dbmake.h"
#include "schema/dbmakesystem.h"
#include "schematestutil.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>
#include <span>
#include <sqlite3.h>
#include <unistd.h>

using namespace schema_test;
using testing_support::readFile;
using testing_support::TestState;
using testing_support::writeFile;

namespace {

// Describes one database file for the tests that loop over several. The two prefixes are separate
// because the system file's damage line and error line start differently; for the other three they
// are the same.
struct Kind
{
    const char* file;
    const char* firstTable;
    const char* damagePrefix;
    const char* errorPrefix;
    std::function<void(AppState&, const QString&)> check;
};

// The system file has to stay last: DamagedFirstTableIsReportedThenRebuilt takes the first three
// entries to leave it out.
const Kind kKinds[] = {
    {"kv_archive.mdb", "alertcase", "dbMake_check_Archive_database()", "dbMake_check_Archive_database()",
     [](AppState& s, const QString& p) { cls_dbmake(s, 100).dbMake_check_Archive_database(p); }},
    {"kv_core_client.mdb", "actions", "dbMake_check_core_database()", "dbMake_check_core_database()",
     [](AppState& s, const QString& p) { cls_dbmake(s, 100).dbMake_check_core_database(p); }},
    {"kv_message.mdb", "alertcase", "dbMake_check_message_database()", "dbMake_check_message_database()",
     [](AppState& s, const QString& p) { cls_dbmake(s, 100).dbMake_check_message_database(p); }},
    {"kv_system.mdb", "c_departments", "database_check(SYSTEM)", "database_check()",
     [](AppState& s, const QString& p) { cls_dbmake_system(s, 100).database_check(p); }},
};

// Overwrites the root page of a table, so the file opens but the table's rows cannot be read.
void damageTable(const QString& path, const char* table)
{
    // The root page is looked up through SQLite while the table is still intact, since its number
    // depends on how the file was laid out.
    const int root =
        queryColumn(path, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = '%1'").arg(table))
            .value(0)
            .toInt();
    const int pageSize = queryColumn(path, "PRAGMA page_size").value(0).toInt();
    QFile f(path);
    // A failed ASSERT here leaves only this helper; the calling test carries on.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Pages are numbered from 1, so with a page size of 4096 root page 5 starts at byte 16384.
    // Page 1 holds the header and the schema and is not touched, which is why the file still
    // opens. 0xA5 is not a valid b-tree page type, so reading the table reports a malformed image.
    f.seek(qint64(root - 1) * pageSize);
    f.write(QByteArray(pageSize, '\xA5'));
}

} // namespace

TEST(SchemaRecovery, BrokenFilesAreSetAsideAndRebuilt)
{
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.file);
        TestState t;
        const QString path = t.state.appSettings.SysPath + kind.file;
        // SQLite recognises a file by its first 16 bytes, and random ones will practically never
        // match, hence the 'file is not a database' error expected below.
        QByteArray random(20000, '\0');
        for (char& c : random)
            c = char(QRandomGenerator::global()->bounded(256));
        writeFile(path, random);
        // A copy from an earlier recovery must not stop the new one from being kept.
        writeFile(path + ".corrupted", "an earlier copy");
        // SQLite looks for a -wal beside the file it opens, so a left-over log would be paired
        // with the new .corrupted file, to which it does not belong.
        writeFile(path + ".corrupted-wal", "a stale log of the earlier copy");

        kind.check(t.state, path);

        EXPECT_EQ(t.logTexts().filter(" Error on "),
                  QStringList{QString(kind.errorPrefix) + " Error on " + path + ", file is not a database"});
        EXPECT_EQ(readFile(path + ".corrupted"), random);
        EXPECT_FALSE(QFileInfo::exists(path + ".corrupted-wal"));
        EXPECT_FALSE(columnsOf(path, kind.firstTable).isEmpty());
        // Each flag belongs to one file: rebuilding the system file sets system_db_rebuilt, and
        // rebuilding the core file sets registration_mode. The other two files set neither.
        EXPECT_EQ(t.state.system_db_rebuilt, QString(kind.file) == "kv_system.mdb");
        EXPECT_EQ(t.state.registration_mode, QString(kind.file) == "kv_core_client.mdb");

        // The next start finds a sound file.
        const int lines = t.logTexts().size();
        kind.check(t.state, path);
        EXPECT_EQ(t.logTexts().size(), lines);
        EXPECT_EQ(readFile(path + ".corrupted"), random);
    }
}

// The system file's first table tests only that its table can be created, so damaged rows of an
// existing c_departments go unnoticed at start-up, as there is no full integrity check.
TEST(SchemaRecovery, DamagedFirstTableIsReportedThenRebuilt)
{
    for (const Kind& kind : std::span(kKinds, 3)) {
        SCOPED_TRACE(kind.file);
        TestState t;
        const QString path = t.state.appSettings.SysPath + kind.file;
        kind.check(t.state, path);
        damageTable(path, kind.firstTable);
        // Taken after the damage and before the check, so the comparison shows that the copy is
        // the damaged file byte for byte.
        const QByteArray damaged = readFile(path);
        // Creating the core file has already set this, so it is cleared to make the later check
        // speak for the rebuild alone.
        t.state.registration_mode = false;

        kind.check(t.state, path);

        const QStringList log = t.logTexts();
        // The damage line must match in full, and the error line has to be the very next entry,
        // hence the bounds check before reading at + 1.
        const int at = log.indexOf(QString(kind.damagePrefix) + " DATABASE CORUPPTED " + path);
        ASSERT_GE(at, 0) << log.join('\n').toStdString();
        ASSERT_LT(at + 1, log.size());
        EXPECT_EQ(log[at + 1],
                  QString(kind.errorPrefix) + " Error on " + path + ", database disk image is malformed");
        EXPECT_EQ(readFile(path + ".corrupted"), damaged);
        EXPECT_FALSE(t.state.db_corrupted);
        // The count can only be read if the damaged page is gone, and zero shows that no old rows
        // were carried over.
        EXPECT_EQ(queryColumn(path, QStringLiteral("SELECT count(*) FROM %1").arg(kind.firstTable)),
                  QStringList{"0"});
        EXPECT_EQ(t.state.registration_mode, QString(kind.file) == "kv_core_client.mdb");
    }
}

TEST(SchemaRecovery, DamagedHeaderAndEmptyFile)
{
    TestState t;
    const QString path = t.state.appSettings.SysPath + "kv_message.mdb";
    cls_dbmake(t.state).dbMake_check_message_database(path);
    QByteArray bytes = readFile(path);
    // The replacement text is exactly 16 characters, the length of SQLite's header string, so the
    // rest of the file keeps its offsets.
    bytes.replace(0, 16, "not a database!!");
    writeFile(path, bytes);
    cls_dbmake(t.state).dbMake_check_message_database(path);
    EXPECT_EQ(readFile(path + ".corrupted"), bytes);
    EXPECT_EQ(columnsOf(path, "inbox").size(), 29);

    const QString empty = t.state.appSettings.SysPath + "kv_archive.mdb";
    // SQLite treats a file of zero bytes as a valid, empty database. The tables are therefore
    // created in it, with nothing set aside and no error logged.
    writeFile(empty, {});
    cls_dbmake(t.state).dbMake_check_Archive_database(empty);
    EXPECT_FALSE(QFileInfo::exists(empty + ".corrupted"));
    EXPECT_EQ(columnsOf(empty, "inbox").size(), 29);
    EXPECT_TRUE(t.logTexts().filter(" Error on " + empty).isEmpty());
}

TEST(SchemaRecovery, LockedFileIsNeverReplaced)
{
    TestState t;
    const QString path = t.state.appSettings.SysPath + "kv_core_client.mdb";
    cls_dbmake(t.state).dbMake_check_core_database(path);
    {
        SQLite::Database holder(path.toStdString(), SQLite::OPEN_READWRITE);
        // If the file is in WAL mode, BEGIN EXCLUSIVE alone still lets readers in; the exclusive
        // locking mode keeps other connections out altogether.
        holder.exec("PRAGMA locking_mode = EXCLUSIVE");
        holder.exec("BEGIN EXCLUSIVE");
        holder.exec("INSERT INTO actions (action_number) VALUES (1)");
        // Read after the insert, so the comparison below covers only what the check itself might
        // change.
        const QByteArray before = readFile(path);
        EXPECT_ANY_THROW(cls_dbmake(t.state, 100).dbMake_check_core_database(path));
        EXPECT_EQ(readFile(path), before);
        EXPECT_FALSE(QFileInfo::exists(path + ".corrupted"));
        holder.exec("COMMIT");
    }
    // The row can only be found here if the holder committed into the file that is still at this
    // path.
    EXPECT_EQ(queryColumn(path, "SELECT action_number FROM actions"), QStringList{"1"});
}

TEST(SchemaRecovery, ReadOnlyFileIsNeverReplaced)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes to read-only files";
    TestState t;
    const QString path = t.state.appSettings.SysPath + "kv_core_client.mdb";
    cls_dbmake(t.state).dbMake_check_core_database(path);
    // A refused write says nothing about the content, so the check must throw rather than swap the
    // file for an empty one.
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    const QByteArray before = readFile(path);
    EXPECT_ANY_THROW(cls_dbmake(t.state, 100).dbMake_check_core_database(path));
    EXPECT_EQ(readFile(path), before);
    EXPECT_FALSE(QFileInfo::exists(path + ".corrupted"));
}

// A damaged file is kept as it was found: its newest rows may still sit in its -wal, which a
// read-write open would fold into the damaged file and delete. The operator learns what was
// replaced, where the copy is, and what no longer shows.
TEST(SchemaRecovery, ADamagedFileIsKeptWithItsLogAsFound)
{
    TestState t;
    const QString path = t.state.appSettings.SysPath + "kv_message.mdb";
    cls_dbmake(t.state).dbMake_check_message_database(path);
    {
        // A console that ended without closing its file: the newest rows are only in the -wal.
        SQLite::Database writer(path.toStdString(), SQLite::OPEN_READWRITE);
        // Automatic checkpoints would move rows from the log into the main file during the
        // inserts.
        writer.exec("PRAGMA wal_autocheckpoint = 0");
        // The ids run from M0 to M19 because sender and message id together must be unique in the
        // inbox.
        for (int i = 0; i < 20; ++i)
            writer.exec("INSERT INTO inbox (message_from, message_id, message_text) VALUES ('LW01', 'M" +
                        std::to_string(i) + "', 'Help')");
        // Closing the last connection normally checkpoints and deletes the -wal; this setting
        // leaves it behind, as a crash would.
        sqlite3_db_config(writer.getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    ASSERT_TRUE(QFileInfo::exists(path + "-wal"));
    damageTable(path, "alertcase");
    // The bytes are taken after damageTable because its own queries open the database too and
    // could touch the files beside it.
    const QByteArray file = readFile(path), wal = readFile(path + "-wal"), shm = readFile(path + "-shm");
    ASSERT_FALSE(wal.isEmpty());

    cls_dbmake(t.state).dbMake_check_message_database(path);

    EXPECT_EQ(readFile(path + ".corrupted"), file);
    EXPECT_EQ(readFile(path + ".corrupted-wal"), wal);
    EXPECT_EQ(readFile(path + ".corrupted-shm"), shm);
    // The 20 messages stay with the kept copy and its log; the new file starts empty.
    EXPECT_EQ(queryColumn(path, "SELECT count(*) FROM inbox"), QStringList{"0"});
    ASSERT_EQ(t.prompt.shown.size(), 1u);
    EXPECT_EQ(t.prompt.shown[0].icon, Prompt::Icon::Warning);
    EXPECT_EQ(t.prompt.shown[0].text,
              "The local database file " + path +
                  " is damaged (database disk image is malformed). It was kept as " + path +
                  ".corrupted, and a new, empty file has taken its place. Open cases from it are no "
                  "longer listed.");
}

// A server delta can give grids a unique index or a narrower column; the default rows would then
// be refused at every start, and with them every check after the core file's.
TEST(SchemaRecovery, ACoreFileWhoseGridsRefuseTheirRowsIsRebuilt)
{
    const char* deltas[] = {
        "CREATE UNIQUE INDEX grids_one_per_layout ON grids (grid_name)",
        "CREATE TRIGGER grids_no_rows BEFORE INSERT ON grids BEGIN SELECT RAISE(ABORT, 'no rows'); END",
    };
    for (const char* delta : deltas) {
        SCOPED_TRACE(delta);
        TestState t;
        const QString path = t.state.appSettings.SysPath + "kv_core_client.mdb";
        cls_dbmake(t.state).dbMake_check_core_database(path);
        {
            SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
            // The default rows repeat grid_name, for instance seven times for 'users', so the
            // unique index could not be created while they are there. The same repetition makes
            // the rewrite fail later.
            db.exec("DELETE FROM grids");
            db.exec(delta);
            // This row marks the old file, so finding 7 in the .corrupted copy proves that it was
            // moved with its contents.
            db.exec("INSERT INTO actions (action_number) VALUES (7)");
        }
        t.state.registration_mode = false;

        EXPECT_NO_THROW(cls_dbmake(t.state).dbMake_check_core_database(path));

        EXPECT_EQ(t.logTexts().filter(" Error on ").size(), 1);
        EXPECT_EQ(queryColumn(path, "SELECT count(*) FROM grids"), QStringList{"26"});
        EXPECT_EQ(queryColumn(path + ".corrupted", "SELECT action_number FROM actions"), QStringList{"7"});
        EXPECT_TRUE(t.state.registration_mode);
        ASSERT_EQ(t.prompt.shown.size(), 1u);
        // The wording differs from the 'is damaged' prompt, since this file is readable and only
        // refuses its rows.
        EXPECT_TRUE(
            t.prompt.shown[0].text.startsWith("The local database file " + path + " cannot be used ("));
    }
}

TEST(SchemaRecovery, AFileThatCannotBeOpenedIsNamedInTheError)
{
    TestState t;
    const QString path = t.state.appSettings.SysPath + "kv_message.mdb";
    // A folder at the path makes the open itself fail, whatever the permissions are.
    ASSERT_TRUE(QDir().mkdir(path));
    try {
        cls_dbmake(t.state).dbMake_check_message_database(path);
        // Reached only if the check returns normally; FAIL then ends the test.
        FAIL() << "a folder in the file's place was taken for a database";
    } catch (const std::exception& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), path + ": unable to open database file");
    }
    // The folder must not be moved aside, and since nothing was replaced there is nothing to tell
    // the operator.
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_TRUE(t.prompt.shown.empty());
}
