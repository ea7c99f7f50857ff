#include "common/cp1252.h"
#include "support/testsupport.h"

#include <QDir>
#include <QProcess>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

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
    runConsole(box);
    {
        SQLite::Database sys((folder + "kv_system.mdb").toStdString(), SQLite::OPEN_READWRITE);
        sys.exec("INSERT INTO c_users (public_id, account_name, profile_type) VALUES ('AB12', 'Ann', 0)");
        SQLite::Database core((folder + "kv_core_client.mdb").toStdString(), SQLite::OPEN_READWRITE);
        core.exec("INSERT INTO c_servers (server_id, server_name, server_ip, server_port) VALUES "
                  "('02', 'Bravo', 'b.example', '5000'), ('01', 'Alpha', 'a.example', '5000')");
        core.exec(
            "INSERT INTO db_version (published_date, published_version) VALUES ('2026-02-14 00:00:00', 12)");
    }
    QFile ini(folder + "dovrane.ini");
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write("myprofileofflinemodemypid=AB12\r\n");
    ini.close();

    runConsole(box);
    const QStringList texts = logTexts(data);
    EXPECT_EQ(texts.filter("db_load_servers()"),
              QStringList({"db_load_servers() servers Alpha", "db_load_servers() servers Bravo"}));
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
        message.exec("VACUUM INTO '" + (folder + "kv_message_new.mdb").toStdString() + "'");
    }
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(folder + "kv_message.mdb" + suffix);
    writeFile(folder + "kv_core_client_new.mdb", "");

    runConsole(box);
    EXPECT_FALSE(QFileInfo::exists(folder + "kv_core_client_new.mdb"));
    EXPECT_TRUE(logTexts(data).contains("db_compact_and_repair_core: leftover " + folder +
                                        "kv_core_client_new.mdb removed, it is empty"));
    const QStringList kept = QDir(folder).entryList({QStringLiteral("kv_message_new_*.mdb")});
    ASSERT_EQ(kept.size(), 1);
    SQLite::Database aside((folder + kept[0]).toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(aside.execAndGet("SELECT message_text FROM inbox").getString(), "Help");
}
