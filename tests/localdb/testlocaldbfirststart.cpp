/*
 * Runs the console program twice in one sandbox and inspects the files it leaves behind. The first
 * run starts without data and has to create the databases; the test then adds two users, and the
 * second run has to drop one of them. Everything is checked from outside, through the log, the
 * error output and separate SQLite connections.
 */
#include "common/cp1252.h"
#include "support/testsupport.h"

#include <QProcess>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Opens the file read-only, so a missing one throws instead of being created, and closes it on
// return, before the program runs again.
QStringList query(const QString& path, const char* sql)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement q(db, sql);
    QStringList out;
    while (q.executeStep())
        out << QString::fromStdString(q.getColumn(0).getString());
    return out;
}

} // namespace

TEST(LocaldbFirstStart, CreatesTheFourFilesAndDropsConnectionProfilesAtEveryStart)
{
    Sandbox box;
    const QString data = box.file(QStringLiteral("xdg_data_home/Corvane Systems Data/2.7/"));
    const QString folder = data + QStringLiteral("Dovrane/");

    QString errors = runConsole(box).stderrText;
    EXPECT_FALSE(errors.contains(QStringLiteral("Initialise Client Error"))) << errors.toStdString();
    // The log is decoded from Windows-1252 bytes before it is searched.
    const QString log =
        cp1252::toUnicode(readFile(data + QStringLiteral("Application Event Logs/dovrane.log")));
    EXPECT_EQ(log.count(QStringLiteral("Creating New")), 3);
    EXPECT_EQ(query(folder + "kv_message.mdb", "SELECT count(*) FROM pragma_table_info('inbox')"),
              QStringList{"29"});
    EXPECT_EQ(query(folder + "kv_archive.mdb", "SELECT count(*) FROM pragma_table_info('outbox')"),
              QStringList{"28"});
    EXPECT_EQ(query(folder + "kv_core_client.mdb", "SELECT count(*) FROM grids"), QStringList{"26"});
    EXPECT_EQ(query(folder + "kv_system.mdb", "SELECT name FROM pragma_table_info('c_users') LIMIT 3"),
              (QStringList{"public_id", "account_name", "phone_1"}));

    {
        // The block closes this connection before the second run needs the file.
        SQLite::Database sys((folder + "kv_system.mdb").toStdString(), SQLite::OPEN_READWRITE);
        sys.exec("INSERT INTO c_users (public_id, account_name, profile_type) VALUES "
                 "('CN01', 'Connection', 4), ('LW01', 'Worker', 0)");
    }
    errors = runConsole(box).stderrText;
    EXPECT_FALSE(errors.contains(QStringLiteral("Initialise Client Error"))) << errors.toStdString();
    // CN01 has profile type 4 and is gone; LW01 with type 0 stays.
    EXPECT_EQ(query(folder + "kv_system.mdb", "SELECT public_id FROM c_users"), QStringList{"LW01"});
}
