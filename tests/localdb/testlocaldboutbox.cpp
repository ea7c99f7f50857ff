/*
 * Checks that a message's status can be set and that messages can be moved from the live database
 * to the archive without losing a row. Helpers seed the inbox and outbox and read back the ids on
 * either side, so a test can state exactly where each row is after an export. The failure test
 * uses SQLite triggers and an additional column to make the export break at a chosen point. Its
 * stages share one set of files, and each starts from the rows the stage before left behind.
 */
#include "common/appstate.h"
#include "localdb/outbox.h"
#include "localdbfixture.h"

#include <gtest/gtest.h>

using namespace localdb;
using localdb_test::LocalFiles;

namespace {

struct MessageFiles : LocalFiles
{
    // Fields not passed in get the same values in each row, so the export test can spell out the
    // full text it expects.
    void add(const char* table, const char* id, int status = 2, const char* text = "hello")
    {
        const QString sql =
            QStringLiteral("INSERT INTO %1 (server_id, message_id, message_text, message_date, "
                           "message_from, message_from_name, message_status, media_type) "
                           "VALUES ('01', ?, ?, '2026-03-01 08:00:00', 'AB12', 'Ann', ?, '4')")
                .arg(QLatin1String(table));
        run(Db::Message, sql.toUtf8().constData(),
            {QString::fromLatin1(id), QString::fromLatin1(text), status});
    }
    // Sorting by id makes the comparison independent of the order in which rows were inserted or
    // moved.
    QStringList ids(Db which, const char* table)
    {
        return column(which, QStringLiteral("SELECT message_id FROM %1 ORDER BY message_id")
                                 .arg(QLatin1String(table))
                                 .toUtf8()
                                 .constData());
    }
};

} // namespace

TEST(LocaldbOutbox, StatusOfTheFirstRowOfTheId)
{
    MessageFiles f;
    f.add("outbox", "M1");
    // The quote in the id must be handled as data. It also sorts before "1", so M'2 comes first in
    // the results below: its status becomes 1 while M1 keeps 2.
    f.add("outbox", "M'2");
    db_set_message_status(f.access, "M'2", STATUS_DONE);
    EXPECT_EQ(f.column(Db::Message, "SELECT message_status FROM outbox ORDER BY message_id"),
              QStringList({"1", "2"}));
    // An unknown id changes no row and throws nothing.
    db_set_message_status(f.access, "M9", STATUS_DONE);
    EXPECT_EQ(f.column(Db::Message, "SELECT message_status FROM outbox ORDER BY message_id"),
              QStringList({"1", "2"}));
}

TEST(LocaldbOutbox, ExportMovesEveryFieldOnce)
{
    MessageFiles f;
    f.add("outbox", "O1", 1, "first");
    f.add("outbox", "O2", 2, "second");
    f.add("outbox", "O3", 2, "stays");
    f.add("inbox", "I1");
    // The first filter is for the inbox and matches nothing; the second is for the outbox and
    // carries a bound value. O1 and O2 move and O3 stays.
    db_export_messages(f.access, {"message_id = 'none'", {}}, {"message_id <> ?", {QStringLiteral("O3")}});

    EXPECT_EQ(f.ids(Db::Archive, "inbox"), QStringList());
    EXPECT_EQ(f.ids(Db::Message, "inbox"), QStringList{"I1"});
    EXPECT_EQ(f.ids(Db::Archive, "outbox"), QStringList({"O1", "O2"}));
    EXPECT_EQ(f.ids(Db::Message, "outbox"), QStringList{"O3"});
    // In SQLite, joining with || gives NULL as soon as one part is NULL, so a field lost in the
    // copy would spoil the whole line.
    EXPECT_EQ(f.column(Db::Archive,
                       "SELECT message_text || '|' || message_status || '|' || message_date || '|' || "
                       "message_from_name || '|' || media_type FROM outbox ORDER BY message_id"),
              QStringList({"first|1|2026-03-01 08:00:00|Ann|4", "second|2|2026-03-01 08:00:00|Ann|4"}));
}

TEST(LocaldbOutbox, FailedExportLosesNoRow)
{
    MessageFiles f;
    for (const char* id : {"I1", "I2", "I3"})
        f.add("inbox", id);
    for (const char* id : {"O1", "O2"})
        f.add("outbox", id);

    // The archive refuses the second inbox row: nothing of the inbox has moved, the outbox is
    // not reached.
    f.run(Db::Archive, "CREATE TRIGGER refuse BEFORE INSERT ON inbox WHEN NEW.message_id = 'I2' "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // Empty filters select the whole table. Should I1 be copied before I2 is refused, that copy
    // has to be undone as well, which the empty archive shows.
    EXPECT_ANY_THROW(db_export_messages(f.access, {}, {}));
    EXPECT_EQ(f.ids(Db::Message, "inbox"), QStringList({"I1", "I2", "I3"}));
    EXPECT_EQ(f.ids(Db::Archive, "inbox"), QStringList());
    EXPECT_EQ(f.ids(Db::Message, "outbox"), QStringList({"O1", "O2"}));

    // Deleting a source row fails after the copies were committed: rows in both places.
    f.run(Db::Archive, "DROP TRIGGER refuse");
    // Only I3 resists deletion, yet I1 and I2 must remain too: the deletes succeed or fail
    // together.
    f.run(Db::Message, "CREATE TRIGGER keep BEFORE DELETE ON inbox WHEN OLD.message_id = 'I3' "
                       "BEGIN SELECT RAISE(ABORT, 'kept'); END");
    EXPECT_ANY_THROW(db_export_messages(f.access, {}, {}));
    EXPECT_EQ(f.ids(Db::Archive, "inbox"), QStringList({"I1", "I2", "I3"}));
    EXPECT_EQ(f.ids(Db::Message, "inbox"), QStringList({"I1", "I2", "I3"}));

    // A source field the archive lacks ends the export before anything is copied.
    f.run(Db::Message, "DROP TRIGGER keep");
    f.run(Db::Message, "ALTER TABLE outbox ADD COLUMN extra TEXT");
    // With the inbox empty, only the outbox has rows to move, so the missing field is what stops
    // the export.
    f.run(Db::Message, "DELETE FROM inbox");
    EXPECT_ANY_THROW(db_export_messages(f.access, {}, {}));
    EXPECT_EQ(f.ids(Db::Archive, "outbox"), QStringList());
    EXPECT_EQ(f.ids(Db::Message, "outbox"), QStringList({"O1", "O2"}));
}
