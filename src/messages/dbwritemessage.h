#pragma once

#include <QString>

namespace SQLite {
class Database;
}

struct AppState;
struct msg_record;

// The next number in the case's message sequence, already stored back in its alertcase row;
// 0, with nothing written, when no such case exists. Database failures are thrown.
qint32 db_next_seq_num(SQLite::Database& db, const QString& caseId);

// Appends one row for the record to "inbox" or "outbox" of the message database. The record
// is the caller's: an empty text becomes "(empty)" and an empty mobile address " ", and it
// keeps them. Failures are logged, never reported to the caller.
void db_write_message(AppState& state, SQLite::Database& db, const QString& table, msg_record& record);
