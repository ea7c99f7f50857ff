/*
 * Runs the console program in a sandbox and judges its startup by the files it leaves and the
 * lines it logs. A first run creates the databases, the test then alters them from outside, and a
 * second run has to cope with what it finds. The order matters: the databases are opened without
 * the flag that would create them, so they must exist before the test touches them, and the test's
 * connections are closed again before the next run. Most tests deal with the "_new" copy that an
 * interrupted compaction can leave beside a database, which is either removed or set aside under
 * another name.
 */
#include "common/cp1252.h"
#include "support/testsupport.h"

#include <QDir>
#include <QProcess>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Decodes the log as cp1252 and cuts each line after its first tab, so that the leading field
// doesn't get in the way of comparisons. The piece after the last line end stays in the list as an
// empty string.
QStringList logTexts(const QString& data)
{
    QStringList texts;
    for (const QString& line :
         cp1252::toUnicode(readFile(data + QStringLiteral("Application Event Logs/dovrane.log")))
             .split(QStringLiteral("\r\n")))
        texts << line.section(QLatin1Char('\t'), 1);
    return texts;
}

} // namespace

TEST(LocaldbStartup, LoadsTheRememberedProfileTheVersionAndTheServerList)
{
    Sandbox box;
    const QString data = box.file(QStringLiteral("xdg_data_home/Corvane Systems Data/2.7/"));
    const QString folder = data + QStringLiteral("Dovrane/");
    // Creates the folder, the databases and the settings file that the steps below change.
    runConsole(box);
    {
        // The surrounding block closes both connections before the program runs again.
        SQLite::Database sys((folder + "kv_system.mdb").toStdString(), SQLite::OPEN_READWRITE);
        sys.exec("INSERT INTO c_users (public_id, account_name, profile_type) VALUES ('AB12', 'Ann', 0)");
        SQLite::Database core((folder + "kv_core_client.mdb").toStdString(), SQLite::OPEN_READWRITE);
        // Bravo is inserted first and has the higher id, while the log is expected to name Alpha
        // first.
        core.exec("INSERT INTO c_servers (server_id, server_name, server_ip, server_port) VALUES "
                  "('02', 'Bravo', 'b.example', '5000'), ('01', 'Alpha', 'a.example', '5000')");
        core.exec(
            "INSERT INTO db_version (published_date, published_version) VALUES ('2026-02-14 00:00:00', 12)");
    }
    // Appending keeps the settings the first run wrote; the added line names the profile to load
    // at the next start.
    QFile ini(folder + "dovrane.ini");
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write("myprofileofflinemodemypid=AB12\r\n");
    ini.close();

    runConsole(box);
    const QStringList texts = logTexts(data);
    EXPECT_EQ(texts.filter("db_load_servers()"),
              QStringList({"db_load_servers() servers Alpha", "db_load_servers() servers Bravo"}));
    // These loads report only trouble, so the absence of their names in the log is the sign that
    // the profile and the version were read.
    EXPECT_TRUE(texts.filter("db_get_user_profile").isEmpty());
    EXPECT_TRUE(texts.filter("db_load_db_version").isEmpty());
    EXPECT_TRUE(texts.filter("passed over").filter("db_").isEmpty());
}

// A compaction's leftover is judged before the checks build a missing file anew: beside the
// missing message file it may be the only copy of the alerts and is kept; an empty one goes.
TEST(LocaldbStartup, KeepsALeftoverWhoseFileIsMissingAndRemovesAnEmptyOne)
{
    Sandbox box;
    const QString data = box.file(QStringLiteral("xdg_data_home/Corvane Systems Data/2.7/"));
    const QString folder = data + QStringLiteral("Dovrane/");
    runConsole(box);
    {
        SQLite::Database message((folder + "kv_message.mdb").toStdString(), SQLite::OPEN_READWRITE);
        message.exec(
            "INSERT INTO inbox (message_from, message_id, message_text) VALUES ('LW01', 'M1', 'Help')");
        // VACUUM INTO writes a complete, consistent copy of the database, which here plays the
        // part of the leftover.
        message.exec("VACUUM INTO '" + (folder + "kv_message_new.mdb").toStdString() + "'");
    }
    // The -wal and -shm files belong to the database and go with it, so that nothing of the old
    // content lies beside the file the program builds anew.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(folder + "kv_message.mdb" + suffix);
    // This leftover has 0 bytes and stands beside an intact core database, so nothing is lost by
    // removing it.
    writeFile(folder + "kv_core_client_new.mdb", "");

    runConsole(box);
    EXPECT_FALSE(QFileInfo::exists(folder + "kv_core_client_new.mdb"));
    EXPECT_TRUE(logTexts(data).contains("db_compact_and_repair_core: leftover " + folder +
                                        "kv_core_client_new.mdb removed, it is empty"));
    // A kept leftover is renamed with something added after "_new_", which leaves the plain "_new"
    // name free for a later compaction.
    const QStringList kept = QDir(folder).entryList({QStringLiteral("kv_message_new_*.mdb")});
    // Ends the test on a wrong count, because the next line reads the first entry.
    ASSERT_EQ(kept.size(), 1);
    SQLite::Database aside((folder + kept[0]).toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(aside.execAndGet("SELECT message_text FROM inbox").getString(), "Help");
}

// A file that the quick check finds well formed but that lost its tables (emptied to 0 bytes, or
// a header page alone) leaves its leftover the only copy of the alerts: the leftover is kept, its
// journal with it.
TEST(LocaldbStartup, KeepsALeftoverBesideAFileWithoutItsTables)
{
    // Both variants open as valid SQLite databases but contain no tables; they differ only in
    // whether a header page exists.
    const struct
    {
        const char* name;
        bool headerPage;
    } cases[] = {{"beside a file of 0 bytes", false}, {"beside a file without tables", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        const QString folder = box.file(QStringLiteral("xdg_data_home/Corvane Systems Data/2.7/Dovrane/"));
        const QString source = folder + "kv_message.mdb";
        const QString leftover = folder + "kv_message_new.mdb";
        runConsole(box);
        {
            SQLite::Database message(source.toStdString(), SQLite::OPEN_READWRITE);
            message.exec(
                "INSERT INTO inbox (message_from, message_id, message_text) VALUES ('LW01', 'M1', 'Help')");
            message.exec("VACUUM INTO '" + leftover.toStdString() + "'");
        }
        // Plain text is enough here, as the test only follows the file by its content and never
        // uses it as a real journal.
        writeFile(leftover + "-journal", "its journal");
        // Without this, pages left in the old log could bring the emptied database back to life
        // when it is opened.
        for (const char* suffix : {"-wal", "-shm"})
            QFile::remove(source + suffix);
        writeFile(source, "");
        // Setting user_version makes SQLite write the first page, which turns the 0 bytes into a
        // database with a header and no tables.
        if (c.headerPage)
            SQLite::Database(source.toStdString(), SQLite::OPEN_READWRITE).exec("PRAGMA user_version = 1");

        runConsole(box);
        for (const char* suffix : {"", "-journal"})
            EXPECT_FALSE(QFileInfo::exists(leftover + suffix)) << suffix;
        const QStringList kept = QDir(folder).entryList({QStringLiteral("kv_message_new_*.mdb")});
        EXPECT_EQ(kept.size(), 1);
        // Skips to the next variant, whereas an ASSERT would leave the function and the second
        // variant would not run.
        if (kept.size() != 1)
            continue;
        const QString aside = folder + kept[0];
        EXPECT_EQ(readFile(aside + "-journal"), "its journal");
        // SQLite looks for a -journal beside a database it opens, so the text file is taken away
        // before the copy is read.
        QFile::remove(aside + "-journal");
        SQLite::Database copy(aside.toStdString(), SQLite::OPEN_READONLY);
        EXPECT_EQ(copy.execAndGet("SELECT message_text FROM inbox").getString(), "Help");
    }
}

// Beside a file that is whole and holds every table of its kind, each file's leftover goes, its
// journal with it.
TEST(LocaldbStartup, RemovesEachLeftoverBesideItsWholeFile)
{
    Sandbox box;
    const QString data = box.file(QStringLiteral("xdg_data_home/Corvane Systems Data/2.7/"));
    const QString folder = data + QStringLiteral("Dovrane/");
    runConsole(box);
    // Pairs each database with the operation name its log line is expected to start with.
    const struct
    {
        const char* base;
        const char* operation;
    } files[] = {{"kv_archive", "db_compact_and_repair_archive"},
                 {"kv_core_client", "db_compact_and_repair_core"},
                 {"kv_message", "db_compact_and_repair_messages"},
                 {"kv_system", "db_compact_and_repair_system"}};
    for (const auto& f : files) {
        const QString leftover = folder + f.base + "_new.mdb";
        // The temporary connection closes at the end of the statement, so no handle is open when
        // the program starts.
        SQLite::Database(QString(folder + f.base + ".mdb").toStdString(), SQLite::OPEN_READWRITE)
            .exec("VACUUM INTO '" + leftover.toStdString() + "'");
        writeFile(leftover + "-journal", "its journal");
    }

    runConsole(box);
    const QStringList texts = logTexts(data);
    for (const auto& f : files) {
        SCOPED_TRACE(f.base);
        const QString leftover = folder + f.base + "_new.mdb";
        for (const char* suffix : {"", "-journal"})
            EXPECT_FALSE(QFileInfo::exists(leftover + suffix)) << suffix;
        // The log must give the reason as well: the leftover went because the database beside it
        // is whole.
        EXPECT_TRUE(texts.contains(QString(f.operation) + ": leftover " + leftover + " removed, " + folder +
                                   f.base + ".mdb is whole"));
    }
    // Finds names with something after "_new_", so it also proves that no leftover was set aside
    // instead of removed.
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*_new_*")}).isEmpty());
}
