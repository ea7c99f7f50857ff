/*
 * Checks which file names are accepted and runs software deliveries against local databases in a
 * sandbox. A file goes into the delivery folder, a catalogue row announces it, and
 * process_software_delivery() works the catalogue off. The fixture's admin and delivery objects
 * share one state and one set of databases, so the rows create_swfile() writes are the rows the
 * delivery reads. Results show in the system database's users, in the rows left in the catalogue
 * and in the log. OLD1 marks the old database and delivered ones hold a user of their own, so a
 * query tells which file is in use.
 */
#include "connection/admin.h"
#include "connection/delivery.h"
#include "localdb/localdbfixture.h"

#include <QDir>
#include <QFile>

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

using localdb::Db;
using localdb_test::LocalFiles;
using testing_support::fixturePath;
using testing_support::readFile;
using testing_support::writeFile;

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the global namespace
// with QString.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

struct DeliveryFiles : LocalFiles
{
    // The members are built before this body runs, so delivery.folder() can be asked here.
    // deliver() writes into that folder and needs it to exist.
    DeliveryFiles()
    {
        t.state.lUser.public_id = "OP01";
        QDir().mkpath(delivery.folder());
        run(Db::System, "INSERT INTO c_users (public_id, account_name) VALUES ('OLD1', 'Old Directory')");
    }

    // A delivered file as the dispatcher leaves it: received, and announced in the catalogue.
    void deliver(int seq, const QString& name, const QByteArray& bytes, qint64 announcedSize = -1)
    {
        writeFile(delivery.folder() + name, bytes);
        // An announced size below zero stands for the true size. A caller that passes more than
        // was written gets a file that looks cut off.
        admin.create_swfile(QStringLiteral("EXE\t%1\t9\t%2\tdest\t%3\tFalse\t\tCRC")
                                .arg(seq)
                                .arg(name)
                                .arg(announcedSize < 0 ? bytes.size() : announcedSize));
    }

    // A sound system database made elsewhere, holding one user.
    QByteArray systemDatabase(const QString& user)
    {
        const QString path = t.sandbox.file("made/" + user + ".mdb");
        QDir().mkpath(t.sandbox.file("made"));
        cls_dbmake_system(t.state).database_check(path);
        {
            SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
            SQLite::Statement insert(db, "INSERT INTO c_users (public_id, account_name) VALUES (?, ?)");
            insert.bind(1, user.toStdString());
            insert.bind(2, ("User " + user).toStdString());
            insert.exec();
            // Leaving write-ahead logging brings outstanding pages into the main file, so the
            // bytes read below are the complete database.
            db.exec("PRAGMA journal_mode = DELETE");
        }
        return readFile(path);
    }

    QStringList users() { return column(Db::System, "SELECT public_id FROM c_users ORDER BY public_id"); }
    QStringList catalogue()
    {
        return column(Db::Core, "SELECT swd_filename FROM c_software_delivery_catalogue");
    }
    QStringList deliveryLog()
    {
        QStringList lines;
        for (const QString& line : t.logTexts()) {
            // The prefix has 27 characters and one separator follows it, so mid(28) leaves just
            // the message.
            if (line.startsWith("process_software_delivery()"))
                lines << line.mid(28);
        }
        return lines;
    }
    QString systemPath() const { return t.state.appSettings.SysPath + "kv_system.mdb"; }

    cls_admin admin{t.state, databases};
    SoftwareDelivery delivery{t.state, databases};
};

} // namespace

TEST(ConnectionDelivery, FileNamesOutsideTheFolderAreRefused)
{
    for (const char* bad :
         {"../x", "/etc/x", "C:x", "*", "a?b", "", ".", "..", "a\\b", "x/..", "a\tb", "a|b"})
        EXPECT_FALSE(is_plain_file_name(QString::fromUtf8(bad))) << bad;
    for (const char* good : {"kv_system.mdb", "x", "a b.txt", "Umsätze.mdb", ".hidden"})
        EXPECT_TRUE(is_plain_file_name(QString::fromUtf8(good))) << good;
}

TEST(ConnectionDelivery, ASoundSystemDatabaseIsInstalledOpenedAndUsed)
{
    DeliveryFiles f;
    f.deliver(1, "kv_system.mdb", f.systemDatabase("NEW1"));
    ASSERT_TRUE(f.delivery.swd_has_pending());
    f.delivery.process_software_delivery();
    // The exact list shows a replacement and not a merge, since OLD1 is gone. It is read through
    // the fixture's own databases, so they were reopened on the new file.
    EXPECT_EQ(f.users(), QStringList{"NEW1"});
    EXPECT_EQ(f.deliveryLog(), (QStringList{"Source = " + f.delivery.folder() + "kv_system.mdb",
                                            "Destination = " + f.systemPath()}));
    EXPECT_TRUE(f.catalogue().isEmpty());
    EXPECT_FALSE(f.delivery.swd_has_pending());
    // The replaced file is kept, and the received one stays where it arrived.
    SQLite::Database backup((f.systemPath() + ".bak").toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement old(backup, "SELECT public_id FROM c_users");
    ASSERT_TRUE(old.executeStep());
    EXPECT_EQ(old.getColumn(0).getString(), "OLD1");
    EXPECT_TRUE(QFile::exists(f.delivery.folder() + "kv_system.mdb"));
    EXPECT_TRUE(f.t.logTexts().contains("db_compact_and_repair_system: FINISHED"));
}

TEST(ConnectionDelivery, WhatIsNoSoundSystemDatabaseLeavesTheOldOneInUse)
{
    struct Case
    {
        QByteArray bytes;
        const char* reason;
    };
    QByteArray damaged;
    {
        DeliveryFiles maker;
        damaged = maker.systemDatabase("BAD1");
    }
    // The damage starts in the middle, so the header at the front still says SQLite and the fault
    // has to be found further in.
    damaged.replace(damaged.size() / 2, 4096, QByteArray(4096, '\x5a'));
    const Case cases[] = {
        {QByteArray(1000, 'x'), "not a database file"},
        {readFile(fixturePath("access/nwind.mdb")),
         "required tables missing: c_departments, c_locations, c_users, c_teams, c_teams_members"},
        // Where the damage shows (opening, or the integrity check) depends on what it hit.
        {damaged, ""},
    };
    for (const Case& c : cases) {
        DeliveryFiles f;
        f.deliver(1, "delivered.bin", c.bytes);
        f.delivery.process_software_delivery();
        EXPECT_EQ(f.users(), QStringList{"OLD1"});
        const QStringList log = f.deliveryLog();
        // Source, Destination and the refusal, in that order; the assertion guards log[2]. An
        // empty reason checks just the text in front of it.
        ASSERT_EQ(log.size(), 3);
        EXPECT_TRUE(log[2].startsWith(f.delivery.folder() + "delivered.bin not installed, " + c.reason))
            << log[2].toStdString();
        // A refused file loses its catalogue row as well, so the next run does not try it again.
        EXPECT_TRUE(f.catalogue().isEmpty());
        EXPECT_FALSE(QFile::exists(f.t.state.appSettings.SysPath + "kv_system_delivered.tmp"));
    }
}

TEST(ConnectionDelivery, CompleteFilesInstallInSequenceAndTheHighestWins)
{
    DeliveryFiles f;
    // Announced out of order; the incomplete and the missing files are passed over.
    f.deliver(3, "three.mdb", f.systemDatabase("SEQ3"));
    f.deliver(1, "one.mdb", f.systemDatabase("SEQ1"));
    f.deliver(4, "short.mdb", f.systemDatabase("SEQ4"), 5000000);
    f.admin.create_swfile("EXE\t5\t9\tmissing.mdb\tdest\t1000\tFalse\t\tCRC");
    // Announced and true size are both 0, so a comparison of sizes alone would let this file
    // through.
    f.deliver(6, "empty.mdb", QByteArray());
    f.delivery.process_software_delivery();
    EXPECT_EQ(f.users(), QStringList{"SEQ3"});
    const QString dir = f.delivery.folder();
    const QString dest = "Destination = " + f.systemPath();
    // The order is by sequence, 1, 3, 4, 5, 6, not by announcement, 3, 1, 4, 5, 6. A Destination
    // entry marks the two files that got as far as installing.
    EXPECT_EQ(f.deliveryLog(),
              (QStringList{"Source = " + dir + "one.mdb", dest, "Source = " + dir + "three.mdb", dest,
                           "Source = " + dir + "short.mdb", "Source = " + dir + "missing.mdb",
                           "Source = " + dir + "empty.mdb"}));
    EXPECT_TRUE(f.catalogue().isEmpty());
}

TEST(ConnectionDelivery, AnEmptyCatalogueStillReopensAndCompacts)
{
    DeliveryFiles f;
    EXPECT_FALSE(f.delivery.swd_has_pending());
    f.delivery.process_software_delivery();
    EXPECT_EQ(f.users(), QStringList{"OLD1"});
    // No row means no delivery entries, yet the compaction entry below shows that the rest of the
    // run took place.
    EXPECT_TRUE(f.deliveryLog().isEmpty());
    EXPECT_TRUE(f.t.logTexts().contains("db_compact_and_repair_system: FINISHED"));
}
