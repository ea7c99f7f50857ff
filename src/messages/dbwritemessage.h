#pragma once

#include "schema/rules.h"

#include <QDateTime>
#include <QString>

namespace SQLite {
class Database;
}

struct AppState;
struct msg_record;

// The plain form of a message date, "yyyy/MM/dd hh:mm:ss" ("." may stand for each "/"), read as
// a calendar date and a clock time, never as a local time (which a clock change can skip); false
// for any other text.
bool read_plain_message_date(const QString& text, QDate& date, QTime& time);

// The local moment of a date in that plain form, a time that a clock change skips moved on by
// the length of the change, so that sums over it stay whole; invalid for any other text.
QDateTime plain_message_moment(const QString& text);

// A stored date ("yyyy-MM-dd hh:mm:ss") in the message form "yyyy/MM/dd hh:mm:ss", by its text
// alone; empty when it is no date.
QString stored_date_text(const QString& stored);
// A day at a time of day ("hh:mm:ss") as a stored date, made as text: a local time that a clock
// change skips is still that day.
QString stored_day_text(const QDate& day, const char* time);

// A message date as a date and time: "yyyy/mm/dd hh:mm:ss", where a "." may stand for each
// "/" (seconds, or minutes and seconds, may be missing); null when unreadable.
QDateTime message_date_value(const QString& text);
// A message date as the grids show it ("general date"): "yyyy/MM/dd hh:mm:ss", the time left
// out at exactly midnight; an unreadable text as it stands.
QString message_date_general(const QString& text);
// A message date as a stored message reads back from its row: "yyyy/MM/dd hh:mm:ss", empty
// when the date was unreadable and its column was left empty.
QString stored_message_date(const QString& text);

// The next number in the case's message sequence, already stored back in its alertcase row;
// 0, with nothing written, when no such case exists. Database failures are thrown.
// With statements given, the two statements are taken from there instead of being compiled.
qint32 db_next_seq_num(SQLite::Database& db, const QString& caseId,
                       const schema::TableWriter::StatementSource& statements = {});

// How the row of a message went. Every failure is logged as well.
struct MessageWrite
{
    enum class Outcome
    {
        Written,
        // The table holds this message already: the same sender and message id, of the same
        // case. A sender's ids that come again for another case are another message.
        StoredAlready,
        NotWritten,
    };
    Outcome outcome = Outcome::NotWritten;
    // Why the row was not written.
    QString failure;
};

// Appends one row for the record to "inbox" or "outbox" of the message database. The record
// is the caller's: an empty text becomes "(empty)" and an empty mobile address " ", and it
// keeps them.
MessageWrite db_write_message(AppState& state, SQLite::Database& db, const QString& table,
                              msg_record& record);

// The same through a writer the caller keeps for the table, for callers that store many rows.
MessageWrite db_write_message(AppState& state, SQLite::Database& db, schema::TableWriter& writer,
                              msg_record& record);
