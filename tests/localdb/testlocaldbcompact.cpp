/*
 * Checks how the local database files are compacted, how leftovers of an interrupted compaction
 * are settled, and how the handles are opened and closed. The fixture creates the files through
 * the schema checks, and the tests then drive one LocalDatabases object. Whether a file was really
 * replaced is read from its inode number, and what was reported from the log lines added since a
 * remembered position. A second process running the sqlite3 shell stands for another program that
 * holds the message file.
 */
#include "localdb/localdatabases.h"
#include "schema/dbmake.h"
#include "schema/dbmakesystem.h"
#include "support/ownclock.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using testing_support::TestState;

namespace {

// Creates the four files. The paths are joined without a separator, so SysPath has to end with
// one.
void checkAll(TestState& t)
{
    const QString root = t.state.appSettings.SysPath;
    cls_dbmake make(t.state);
    make.dbMake_check_Archive_database(root + "kv_archive.mdb");
    make.dbMake_check_core_database(root + "kv_core_client.mdb");
    make.dbMake_check_message_database(root + "kv_message.mdb");
    cls_dbmake_system(t.state).database_check(root + "kv_system.mdb");
}

// A compaction that goes through puts a new file under the old name, so the number changes; the
// same number means the file was left in place. The result is 0 when stat fails, since the
// structure starts zeroed.
ino_t inode(const QString& path)
{
    struct stat info = {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_ino;
}

QString count(SQLite::Database* db, const char* sql)
{
    if (!db)
        return "closed";
    SQLite::Statement q(*db, sql);
    q.executeStep();
    return QString::fromStdString(q.getColumn(0).getString());
}

// A second program with the message file open, as a second instance in Citrix mode would be.
class OtherProcess
{
public:
    // Starting the shell is not enough, because SQLite opens the file only when it is first
    // needed. The query makes it read inbox, and in WAL mode the connection then keeps a shared
    // lock until it closes. The constructor returns once "ready" has come back; the output is
    // collected in a buffer because it may arrive in pieces.
    explicit OtherProcess(const QString& path)
    {
        m_process.start("sqlite3", {path});
        m_process.waitForStarted();
        m_process.write("SELECT 'ready', count(*) FROM inbox;\n");
        QByteArray answer;
        testing_support::waitUntilOwn(
            [this, &answer] {
                m_process.waitForReadyRead(0);
                answer += m_process.readAllStandardOutput();
                return answer.contains("ready");
            },
            m_process.processId(), testing_support::kProgramStepMs);
    }
    // End of input makes the shell quit. Waiting for it, for up to five seconds, lets the code
    // after the object's scope count on the file being released.
    ~OtherProcess()
    {
        m_process.closeWriteChannel();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
};

class Compaction : public ::testing::Test
{
protected:
    // The short busy timeout keeps the tests with a second process from waiting long for a lock
    // that will not be released.
    void SetUp() override
    {
        checkAll(t);
        dbs.setBusyTimeoutMs(200);
    }
    QString file(const char* name) const { return t.state.appSettings.SysPath + name; }
    // Also serves the tests as the way to open the databases: each compaction leaves its handle
    // open, even when it was closed before.
    void compactAll()
    {
        dbs.db_compact_and_repair_archive();
        dbs.db_compact_and_repair_core();
        dbs.db_compact_and_repair_messages();
        dbs.db_compact_and_repair_system();
    }

    // Declared before dbs, which refers to its state and must be destroyed first.
    TestState t;
    LocalDatabases dbs{t.state};
};

} // namespace

TEST_F(Compaction, FirstStartOpensAllFourHandles)
{
    // Creating the files may have logged lines already; only those after this position are
    // compared.
    const int before = t.logTexts().size();
    compactAll();
    EXPECT_EQ(
        t.logTexts().mid(before),
        (QStringList{"db_compact_and_repair_archive: START", "db_compact_and_repair_archive: FINISHED",
                     "db_compact_and_repair_core: START", "db_compact_and_repair_core: FINISHED",
                     "db_compact_and_repair_messages: START", "db_compact_and_repair_messages: FINISHED",
                     "db_compact_and_repair_system: START", "db_compact_and_repair_system: FINISHED"}));
    for (auto h :
         {LocalDatabases::System, LocalDatabases::Core, LocalDatabases::Message, LocalDatabases::Archive})
        ASSERT_NE(dbs.handle(h), nullptr);
    EXPECT_EQ(count(dbs.db_core(), "SELECT count(*) FROM grids"), "26");
    EXPECT_EQ(count(dbs.db_message(), "PRAGMA journal_mode"), "wal");
    // 2 is FULL. Unlike WAL mode, this setting belongs to the connection and is not stored in the
    // file, so it has to hold on the handle opened after the compaction.
    EXPECT_EQ(count(dbs.db_message(), "PRAGMA synchronous"), "2");
    // The validation triggers travel with the compacted file.
    EXPECT_ANY_THROW(dbs.db_message()->exec("INSERT INTO inbox (message_from) VALUES ('LW01')"));

    // Type 4 is deleted and type 0 stays. group_concat puts every remaining id in one string, so
    // an extra row would show.
    dbs.db_system()->exec("INSERT INTO c_users (public_id, profile_type) VALUES ('CN01', 4), ('LW01', 0)");
    dbs.delete_connection_profiles();
    EXPECT_EQ(count(dbs.db_system(), "SELECT group_concat(public_id) FROM c_users"), "LW01");
}

// What a compaction cut short left behind is settled before start-up's checks: removed with
// its -wal, -shm and -journal when it holds nothing or its file is whole, kept under a dated name
// with them when it may hold the only copy of the data.
TEST_F(Compaction, SettlesALeftoverByWhatItAndItsFileHold)
{
    compactAll();
    dbs.db_message()->exec(
        "INSERT INTO inbox (message_from, message_id, message_text) VALUES ('LW01', 'M1', 'Help')");
    const QString source = file("kv_message.mdb");
    const QString leftover = file("kv_message_new.mdb");
    const QString pristine = file("pristine.mdb");
    // VACUUM INTO writes a single complete file that includes rows still in the log, so copying
    // this one file later copies all the data. The next line puts it in WAL mode like the live
    // file.
    SQLite::Statement(*dbs.db_message(), "VACUUM INTO '" + pristine.toStdString() + "'").exec();
    SQLite::Database(pristine.toStdString(), SQLite::OPEN_READWRITE).exec("PRAGMA journal_mode = WAL");
    // The cases below delete and replace the files, which must not happen under open handles.
    dbs.db_public_disconnect();

    enum class Leftover
    {
        Empty,
        Copy,
        NotADatabase
    };
    // Whole and DamagedPage both start with a valid header; they differ only in the last page.
    enum class Source
    {
        Whole,
        Missing,
        NotADatabase,
        DamagedPage
    };
    // why is the end of the expected log line and stays empty for the cases where the leftover is
    // kept, whose line gives the new name instead.
    const struct
    {
        const char* name;
        Leftover leftover;
        Source source;
        bool kept;
        QString why;
    } cases[] = {
        {"empty, beside a whole file", Leftover::Empty, Source::Whole, false, "it is empty"},
        {"empty, beside no file", Leftover::Empty, Source::Missing, false, "it is empty"},
        {"a copy, beside a whole file", Leftover::Copy, Source::Whole, false, source + " is whole"},
        {"not a database, beside a whole file", Leftover::NotADatabase, Source::Whole, false,
         source + " is whole"},
        {"a copy, beside no file", Leftover::Copy, Source::Missing, true, {}},
        {"a copy, beside a file that is no database", Leftover::Copy, Source::NotADatabase, true, {}},
        {"a copy, beside a file with a damaged page", Leftover::Copy, Source::DamagedPage, true, {}},
    };
    // The name carries a date and time to the second, so this fixed expectation relies on the
    // clock of the test state.
    const QString aside = file("kv_message_new_20260313_101507.mdb");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears three names with four suffixes each, so that no case sees files of the one
        // before. It is also needed for QFile::copy, which refuses to overwrite.
        for (const QString& path : {source, leftover, aside})
            for (const char* suffix : {"", "-wal", "-shm", "-journal"})
                QFile::remove(path + suffix);
        if (c.source != Source::Missing)
            ASSERT_TRUE(QFile::copy(pristine, source));
        if (c.source == Source::NotADatabase)
            testing_support::writeFile(source, QByteArray(8192, 'x'));
        // Overwrites the last 4096 bytes, one page at SQLite's default page size. The file still
        // opens as a database, so the damage shows only when its pages are checked.
        if (c.source == Source::DamagedPage) {
            QFile damaged(source);
            ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
            damaged.seek(damaged.size() - 4096);
            damaged.write(QByteArray(4096, '\xff'));
        }
        if (c.leftover == Leftover::Copy)
            ASSERT_TRUE(QFile::copy(pristine, leftover));
        else
            testing_support::writeFile(leftover,
                                       c.leftover == Leftover::Empty ? "" : "left by an earlier run");
        // Remembered before settling, to prove that a kept leftover is moved with its content
        // unchanged.
        const QByteArray left = testing_support::readFile(leftover);
        // Plain text is enough here: these files only have to be removed or renamed along with the
        // leftover.
        testing_support::writeFile(leftover + "-wal", "its log");
        testing_support::writeFile(leftover + "-shm", "its index");
        testing_support::writeFile(leftover + "-journal", "its journal");

        const int lines = t.logTexts().size();
        dbs.settleLeftovers();
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            EXPECT_FALSE(QFileInfo::exists(leftover + suffix)) << suffix;
        // The -shm is not looked for under the new name, since SQLite can rebuild that index from
        // the -wal.
        if (c.kept) {
            EXPECT_EQ(testing_support::readFile(aside), left);
            EXPECT_EQ(testing_support::readFile(aside + "-wal"), "its log");
            EXPECT_EQ(testing_support::readFile(aside + "-journal"), "its journal");
            EXPECT_EQ(t.logTexts().mid(lines), QStringList{"db_compact_and_repair_messages: leftover " +
                                                           leftover + " kept as " + aside});
        } else {
            EXPECT_FALSE(QFileInfo::exists(aside));
            EXPECT_EQ(t.logTexts().mid(lines), QStringList{"db_compact_and_repair_messages: leftover " +
                                                           leftover + " removed, " + c.why});
        }
        // Settling must not harm the file it checked: the row is still there. The handles are
        // closed again for the next case.
        if (c.source == Source::Whole) {
            dbs.db_public_connect();
            EXPECT_EQ(count(dbs.db_message(), "SELECT message_text FROM inbox"), "Help");
            dbs.db_public_disconnect();
        }
    }

    // Another instance with the file open may be compacting into that name: the leftover stays.
    for (const QString& path : {source, aside})
        QFile::remove(path);
    ASSERT_TRUE(QFile::copy(pristine, source));
    ASSERT_TRUE(QFile::copy(pristine, leftover));
    // Lives to the end of the test, so the file is held open during the settling and the
    // comparison.
    OtherProcess other(source);
    const int lines = t.logTexts().size();
    dbs.settleLeftovers();
    // Byte for byte the same, although the file beside it is whole and the leftover would
    // otherwise be removed.
    EXPECT_EQ(testing_support::readFile(leftover), testing_support::readFile(pristine));
    EXPECT_EQ(t.logTexts().mid(lines),
              QStringList{"db_compact_and_repair_messages: error - database is open in another process"});
}

// A compaction settles a leftover the same way, and goes through.
TEST_F(Compaction, RemovesALeftoverBesideAWholeFileAndCompacts)
{
    compactAll();
    dbs.db_message()->exec(
        "INSERT INTO inbox (message_from, message_id, message_text) VALUES ('LW01', 'M1', 'Help')");
    // No database at all, but the live file is whole, so nothing can be lost by removing it.
    testing_support::writeFile(file("kv_message_new.mdb"), "left by an earlier run");
    const ino_t before = inode(file("kv_message.mdb"));
    const int lines = t.logTexts().size();
    dbs.db_compact_and_repair_messages();
    EXPECT_NE(inode(file("kv_message.mdb")), before);
    EXPECT_EQ(count(dbs.db_message(), "SELECT message_text FROM inbox"), "Help");
    EXPECT_FALSE(QFileInfo::exists(file("kv_message_new.mdb")));
    // The leftover is dealt with between START and FINISHED, in the same call that then needs its
    // name for the new copy.
    EXPECT_EQ(t.logTexts().mid(lines),
              (QStringList{"db_compact_and_repair_messages: START",
                           "db_compact_and_repair_messages: leftover " + file("kv_message_new.mdb") +
                               " removed, " + file("kv_message.mdb") + " is whole",
                           "db_compact_and_repair_messages: FINISHED"}));
}

// A compaction that fails must be harmless: same inode, same rows, and a handle that can still be
// queried. It is provoked in two ways, by blocking the temporary name and by a second process.
TEST_F(Compaction, FailureLeavesTheFileItsRowsAndAnOpenHandle)
{
    compactAll();
    dbs.db_message()->exec(
        "INSERT INTO inbox (message_from, message_id, message_text) VALUES ('LW01', 'M1', 'Help')");
    dbs.db_core()->exec("INSERT INTO actions (action_number) VALUES (7)");

    // Holds a member function pointer beside its names, so one loop body can run the same checks
    // on different databases.
    struct Case
    {
        const char* name;
        void (LocalDatabases::*compact)();
        LocalDatabases::Handle handle;
        const char* file;
        const char* temporary;
        const char* table;
    };
    const Case cases[] = {
        {"db_compact_and_repair_messages", &LocalDatabases::db_compact_and_repair_messages,
         LocalDatabases::Message, "kv_message.mdb", "kv_message_new.mdb", "inbox"},
        {"db_compact_and_repair_core", &LocalDatabases::db_compact_and_repair_core, LocalDatabases::Core,
         "kv_core_client.mdb", "kv_core_client_new.mdb", "actions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ino_t before = inode(file(c.file));
        // Each table was given exactly one row above, so "1" is expected for both.
        const QString rows = QStringLiteral("SELECT count(*) FROM %1").arg(c.table);

        // No room for the temporary file: a folder stands in its way.
        QDir().mkpath(file(c.temporary) + "/blocked");
        const int lines = t.logTexts().size();
        (dbs.*c.compact)();
        EXPECT_EQ(t.logTexts().mid(lines).value(1).left(QString(c.name).size() + 10),
                  QString(c.name) + ": error - ");
        EXPECT_EQ(inode(file(c.file)), before);
        EXPECT_EQ(count(dbs.handle(c.handle), rows.toLatin1().constData()), "1");
        // The message compactions further down need this name free again.
        QDir(file(c.temporary)).removeRecursively();
    }

    // Another process has the message file open.
    {
        // The braces matter: the shell ends where they close, before the last compaction is tried.
        OtherProcess other(file("kv_message.mdb"));
        const ino_t before = inode(file("kv_message.mdb"));
        const int lines = t.logTexts().size();
        dbs.db_compact_and_repair_messages();
        // FINISHED is logged after an error too, so it marks the end of the call and not its
        // success.
        EXPECT_EQ(t.logTexts().mid(lines),
                  (QStringList{"db_compact_and_repair_messages: START",
                               "db_compact_and_repair_messages: error - database is open in another process",
                               "db_compact_and_repair_messages: FINISHED"}));
        EXPECT_EQ(inode(file("kv_message.mdb")), before);
        EXPECT_EQ(count(dbs.db_message(), "SELECT message_text FROM inbox"), "Help");
        EXPECT_FALSE(QFileInfo::exists(file("kv_message_new.mdb")));
    }
    // Once it has gone, the compaction goes through.
    const ino_t before = inode(file("kv_message.mdb"));
    dbs.db_compact_and_repair_messages();
    // The new inode shows that the earlier refusal came from the other process alone and left
    // nothing behind that blocks a later attempt.
    EXPECT_NE(inode(file("kv_message.mdb")), before);
    EXPECT_EQ(count(dbs.db_message(), "SELECT message_text FROM inbox"), "Help");
}

TEST_F(Compaction, ConnectAndDisconnect)
{
    // No handle is open yet in this test, so the file can simply be removed.
    QFile::remove(file("kv_system.mdb"));
    const int lines = t.logTexts().size();
    dbs.db_public_connect();
    // The message puts its own slash after SysPath, unlike the paths joined in this file.
    EXPECT_EQ(t.logTexts().mid(lines), (QStringList{"db_public_connect() Connecting to Local Databases",
                                                    "db_public_connect() " + t.state.appSettings.SysPath +
                                                        "/kv_system.mdb DOES NOT EXIST"}));
    // A missing file is only logged, its handle stays null and the other three still open.
    EXPECT_TRUE(t.prompt.shown.empty());
    EXPECT_NE(dbs.db_core(), nullptr);
    EXPECT_NE(dbs.db_message(), nullptr);
    EXPECT_NE(dbs.db_archive(), nullptr);
    EXPECT_EQ(dbs.db_system(), nullptr);

    // The second call finds the handles closed already and has to be harmless.
    dbs.db_public_disconnect();
    dbs.db_public_disconnect();
    EXPECT_EQ(dbs.db_core(), nullptr);

    // This file exists but is no database, which does raise a prompt. The system file is still
    // missing and adds none, so exactly one is expected.
    testing_support::writeFile(file("kv_message.mdb"), QByteArray(4096, 'x'));
    dbs.db_public_connect();
    ASSERT_EQ(t.prompt.shown.size(), 1u);
    EXPECT_EQ(t.prompt.shown[0].title, "db_public_connect");
    EXPECT_EQ(t.prompt.shown[0].icon, Prompt::Icon::Critical);
    EXPECT_TRUE(t.logTexts().contains("db_public_connect() error - " + t.prompt.shown[0].text));
    EXPECT_NE(dbs.db_core(), nullptr);
    EXPECT_NE(dbs.db_archive(), nullptr);
}
