/*
 * Checks how a message record becomes a row of the inbox or outbox table, and what the caller
 * learns when it does not. The tests write through db_write_message and read the row back with
 * plain SQL, so that the stored form is judged and not the record. They also follow the numbering
 * of rows within a case, which is kept in the alertcase table and shared by both message tables.
 * Failures are looked for in the log and in the returned outcome, since the call does not throw.
 */
#include "messages/dbwritemessage.h"
#include "messages/msgrecord.h"
#include "schema/dbmake.h"
#include "support/testsupport.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

namespace {

// Gives each test a new database file with the three tables and two cases, one not numbered yet
// and one that has reached 7. The clock is fixed, so arrival dates can be compared as exact texts.
class MessageTables : public ::testing::Test
{
protected:
    MessageTables()
        : db(t.sandbox.file("kv_message.mdb").toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE)
    {
        // Whatever the word Drop in their names suggests, these calls leave the tables in place:
        // the INSERT below needs alertcase to exist.
        cls_dbmake make(t.state);
        make.dbMake_DropTable_alertcase(db);
        make.dbMake_DropTable_inbox(db);
        make.dbMake_DropTable_outbox(db);
        // next_seq_num holds the last number given out, not the next one: a row for CASE2 gets 8,
        // and the NULL of CASE1 counts as 0, so its first row gets 1.
        db.exec("INSERT INTO alertcase (case_id, next_seq_num) VALUES ('CASE1', NULL), ('CASE2', 7)");
        t.clock.set(QDateTime(QDate(2026, 12, 14), QTime(8, 30, 0)));
    }

    // Sender and message id are the same in every record built here, so a test that writes several
    // rows to one table must change one of them or delete the earlier row.
    msg_record message(const QString& caseId)
    {
        msg_record r;
        r.packet_code = "MSG";
        r.server_id = "01";
        r.message_id = "7EACD9C6000000000000000001AB12";
        // The quote and the SQL after it would break a statement that had the text pasted into it;
        // the tests expect it back unchanged.
        r.message_text = "Help O'Brien'); DROP TABLE inbox;--";
        r.message_date = "2026.12.13 09:12:06";
        r.message_from = "LW01";
        r.message_from_name = "Lone Worker One";
        r.message_to = "OP01";
        r.message_to_name = "Operator";
        r.message_type = "01";
        r.message_type_text = "Alert";
        r.message_source_pid = "LW01";
        r.message_style = "6";
        r.message_source_id = caseId;
        r.message_status = 2;
        r.message_response = true;
        r.message_mobile_address = "+447700900123";
        r.asset_id = "AS01";
        r.alert_type = 2;
        r.media_type = 107;
        r.rt_status = -5;
        r.mirrored_connection = true;
        return r;
    }

    // Returns the first matching row as column name to text, or an empty map if there is none.
    // Numbers come back as texts too, which is why the tests compare with "8" and not 8. Both
    // arguments go into the SQL as they are, so pass literals.
    QVariantMap row(const QString& table, const QString& where = "1")
    {
        SQLite::Statement select(db,
                                 QStringLiteral("SELECT * FROM %1 WHERE %2").arg(table, where).toStdString());
        QVariantMap values;
        if (!select.executeStep())
            return values;
        for (int i = 0; i < select.getColumnCount(); ++i) {
            const SQLite::Column c = select.getColumn(i);
            // NULL becomes an invalid QVariant, so that isNull() tells it from an empty text.
            values[c.getName()] = c.isNull() ? QVariant() : QVariant(QString::fromStdString(c.getString()));
        }
        return values;
    }

    // Must stay declared before db: the constructor takes the database path from its sandbox, and
    // members are destroyed in reverse order, so the database is closed before the sandbox goes.
    testing_support::TestState t;
    SQLite::Database db;
};

} // namespace

TEST_F(MessageTables, AnInboxRowHoldsEveryPartInItsStoredForm)
{
    msg_record r = message("CASE2");
    db_write_message(t.state, db, "inbox", r);
    const QVariantMap stored = row("inbox");
    EXPECT_EQ(stored["message_text"], "Help O'Brien'); DROP TABLE inbox;--");
    EXPECT_EQ(stored["message_date"], "2026-12-13 09:12:06");
    EXPECT_EQ(stored["message_arrival_date"], "2026-12-14 08:30:00");
    EXPECT_EQ(stored["message_status"], "2");
    // True is stored as -1 and false as 0.
    EXPECT_EQ(stored["message_response"], "-1");
    EXPECT_EQ(stored["broadcast_response"], "0");
    EXPECT_EQ(stored["mirrored_connection"], "-1");
    EXPECT_EQ(stored["alert_type"], "2");
    EXPECT_EQ(stored["media_type"], "107");
    EXPECT_EQ(stored["rt_status"], "-5");
    EXPECT_EQ(stored["seq_num"], "8");
    EXPECT_EQ(stored["message_mobile_address"], "+447700900123");
    EXPECT_EQ(t.logTexts(), QStringList{"db_write_message() AS01, 107, Help O'Brien'); DROP TABLE inbox;--"});
}

TEST_F(MessageTables, EmptyTextsAreSubstitutedInTheRowAndTheCallersRecord)
{
    // No alertcase row has this id, so the message is stored with number 0 and not refused.
    msg_record r = message("NOCASE");
    r.message_text.clear();
    r.message_mobile_address.clear();
    r.message_date = "not a date";
    db_write_message(t.state, db, "outbox", r);
    // The record is passed by reference and changed, so the caller goes on with the same texts
    // that the row holds.
    EXPECT_EQ(r.message_text, "(empty)");
    EXPECT_EQ(r.message_mobile_address, " ");
    const QVariantMap stored = row("outbox");
    EXPECT_EQ(stored["message_text"], "(empty)");
    EXPECT_EQ(stored["message_mobile_address"], " ");
    // The outbox has no such column at all; a NULL in an existing column would still be found by
    // contains().
    EXPECT_FALSE(stored.contains("message_arrival_date"));
    EXPECT_TRUE(stored["message_date"].isNull());
    EXPECT_EQ(stored["seq_num"], "0");
    // Just the usual line for the write: the unreadable date is stored as NULL without a log
    // entry.
    EXPECT_EQ(t.logTexts().size(), 1);
}

TEST_F(MessageTables, MessageDatesInEveryWrittenForm)
{
    const struct
    {
        // Separators may be mixed, digits may lack their leading zero, and a missing time or
        // seconds count as zero. A date or time that does not exist, a T between the two or a
        // stray letter gives NULL, not a corrected value.
        const char* written;
        const char* stored; // nullptr: no date
    } cases[] = {
        {"2026/12/13 09:12:06", "2026-12-13 09:12:06"},
        {"2026.12/13 09:12:06", "2026-12-13 09:12:06"},
        {"2026/3/5 9:05:07", "2026-03-05 09:05:07"},
        {" 2026/12/13 09:12:06 ", "2026-12-13 09:12:06"},
        {"2026/12/13 09:12", "2026-12-13 09:12:00"},
        {"2026/12/13", "2026-12-13 00:00:00"},
        {"2026/02/30 09:12:06", nullptr},
        {"2026/12/13 24:00:00", nullptr},
        {"2026/12/13T09:12:06", nullptr},
        {"2026/12/13 09:12:6x", nullptr},
    };
    for (const auto& c : cases) {
        // Each pass writes the same sender and id, so the row of the pass before would make the
        // next one a duplicate.
        db.exec("DELETE FROM inbox");
        msg_record r = message("CASE1");
        r.message_date = c.written;
        db_write_message(t.state, db, "inbox", r);
        const QVariant stored = row("inbox")["message_date"];
        if (c.stored)
            EXPECT_EQ(stored, c.stored) << c.written;
        else
            EXPECT_TRUE(stored.isNull()) << c.written;
    }
}

TEST_F(MessageTables, RowsOfACaseAreNumberedAcrossBothTables)
{
    for (const char* table : {"inbox", "outbox", "inbox"}) {
        msg_record r = message("CASE1");
        // The counter is read before each write and gives ID0, ID1 and ID2, since toInt() turns
        // the first NULL into 0. Without different ids the second inbox row would be refused.
        r.message_id =
            QStringLiteral("ID%1").arg(row("alertcase", "case_id = 'CASE1'")["next_seq_num"].toInt());
        db_write_message(t.state, db, table, r);
    }
    // UNION ALL keeps equal numbers, so a number given out twice would show up in the list.
    SQLite::Statement numbers(db,
                              "SELECT seq_num FROM inbox UNION ALL SELECT seq_num FROM outbox ORDER BY 1");
    QStringList seq;
    while (numbers.executeStep())
        seq << QString::number(numbers.getColumn(0).getInt());
    EXPECT_EQ(seq, (QStringList{"1", "2", "3"}));
    EXPECT_EQ(row("alertcase", "case_id = 'CASE1'")["next_seq_num"], "3");
    EXPECT_EQ(row("alertcase", "case_id = 'CASE2'")["next_seq_num"], "7");

    msg_record none = message("NOCASE");
    db_write_message(t.state, db, "inbox", none);
    EXPECT_EQ(row("inbox", "message_source_id = 'NOCASE'")["seq_num"], "0");
}

TEST_F(MessageTables, FailuresAreLoggedOnceAndNothingIsThrown)
{
    // With both tables gone, the outbox write fails at the table itself, while the inbox write
    // further down gets as far as the missing counter.
    db.exec("DROP TABLE outbox");
    db.exec("DROP TABLE alertcase");
    msg_record r = message("CASE1");
    db_write_message(t.state, db, "outbox", r);
    EXPECT_EQ(t.logTexts().last(), "db_write_message(outbox) - Item not found: outbox");

    // A name that is no message table gives the same error as a dropped one.
    db_write_message(t.state, db, "grids", r);
    EXPECT_EQ(t.logTexts().last(), "db_write_message(grids) - Item not found: grids");
    db_write_message(t.state, db, "inbox", r);
    EXPECT_EQ(t.logTexts().last(), "db_write_message(inbox) - no such table: alertcase");
    // Without a counter the row is still written, with number 0.
    EXPECT_EQ(row("inbox")["seq_num"], "0");
}

TEST_F(MessageTables, OnlyTheExactTableNamesAreAccepted)
{
    // A row under another spelling would go without its arrival date.
    for (const QString table : {"INBOX", "Inbox", "OUTBOX"}) {
        msg_record r = message("CASE2");
        db_write_message(t.state, db, table, r);
        EXPECT_EQ(t.logTexts().last(),
                  QStringLiteral("db_write_message(%1) - Item not found: %1").arg(table));
    }
    EXPECT_TRUE(row("inbox").isEmpty());
    EXPECT_TRUE(row("outbox").isEmpty());
}

TEST_F(MessageTables, ARefusedValueLeavesItsColumnEmptyAndTheRowIsStillWritten)
{
    msg_record r = message("CASE2");
    // A name of 31 characters and a media type of -1000 are both refused. Each costs only its own
    // column: the neighbouring name is stored and the case still moves from 7 to 8.
    r.message_from_name = QString(31, u'x');
    r.media_type = -1000;
    db_write_message(t.state, db, "inbox", r);
    const QVariantMap stored = row("inbox");
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_TRUE(stored["message_from_name"].isNull());
    EXPECT_TRUE(stored["media_type"].isNull());
    EXPECT_EQ(stored["message_to_name"], "Operator");
    EXPECT_EQ(stored["seq_num"], "8");
    EXPECT_EQ(t.logTexts().size(), 2);
    EXPECT_TRUE(t.logTexts().last().startsWith("db_write_message(inbox) - media_type: "))
        << t.logTexts().last().toStdString();
}

// Only a message the table holds already (the same sender and id, of the same case) counts as
// stored; a row that fails for any other reason, a trigger's refusal among them, or a sender's id
// that comes again for another case, is no reason to treat its message as known.
TEST_F(MessageTables, OnlyTheSameSenderIdAndCaseCountAsStoredAlready)
{
    using Outcome = MessageWrite::Outcome;
    // Takes the record by value, because db_write_message wants one it may change; that lets the
    // calls below pass temporaries.
    const auto write = [&](msg_record r) { return db_write_message(t.state, db, "inbox", r); };
    msg_record first = message("CASE2");
    EXPECT_EQ(write(first).outcome, Outcome::Written);
    const MessageWrite again = write(message("CASE2"));
    EXPECT_EQ(again.outcome, Outcome::StoredAlready);
    EXPECT_TRUE(again.failure.startsWith("UNIQUE constraint failed")) << again.failure.toStdString();

    // This record and the next differ from the first in one part of the key each, which is enough
    // to make them new messages.
    const auto otherSender = [&] {
        msg_record r = message("CASE2");
        r.message_from = "LW02";
        return r;
    }();
    const auto otherId = [&] {
        msg_record r = message("CASE2");
        r.message_id = "7EACD9C6000000000000000002AB12";
        return r;
    }();
    EXPECT_EQ(write(otherSender).outcome, Outcome::Written);
    EXPECT_EQ(write(otherId).outcome, Outcome::Written);
    // SQLite reports the same constraint failure as for the true repeat above, so the error text
    // alone cannot decide the outcome; the case has to be compared as well.
    const MessageWrite otherCase = write(message("CASE1"));
    EXPECT_EQ(otherCase.outcome, Outcome::NotWritten);
    EXPECT_TRUE(otherCase.failure.startsWith("UNIQUE constraint failed")) << otherCase.failure.toStdString();

    // The trigger refuses the row before the key is looked at: nothing says the table holds it.
    db.exec("CREATE TRIGGER refuse BEFORE INSERT ON inbox BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The first write already stored this very message, yet the outcome must follow the reported
    // failure, which is the trigger's and not the key's.
    const MessageWrite byTrigger = write(message("CASE2"));
    EXPECT_EQ(byTrigger.outcome, Outcome::NotWritten);
    EXPECT_EQ(byTrigger.failure, "refused");
    db.exec("DROP TRIGGER refuse");

    db.exec("DROP TABLE inbox");
    EXPECT_EQ(write(message("CASE2")).outcome, Outcome::NotWritten);
}
