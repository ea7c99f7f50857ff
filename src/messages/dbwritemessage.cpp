/*
 * Reads and formats message dates, hands out a case's next sequence number and writes a message
 * record as a row of inbox or outbox. Dates first go through a fixed-shape reader, and
 * message_date_value() tries looser formats only when that fails. Both db_write_message() forms
 * end in writeMessage(), which takes the sequence number, fills empty fields, inserts the row and,
 * when the insert reports a duplicate, checks whether the stored row belongs to the same case. A
 * failure to get the number or to convert a value is logged and does not stop the insert.
 */
#include "messages/dbwritemessage.h"

#include "common/appstate.h"
#include "common/clock.h"
#include "common/eventlog.h"
#include "messages/msgrecord.h"
#include "schema/rules.h"

#include <QDateTime>
#include <QVariant>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

namespace {

// Reads text of the shape "0000/00/00 00:00:00", where any of dateSeparators may stand at each
// "/", as a calendar date and a clock time; false for any other text or an impossible date.
bool readDateShape(const QString& text, QStringView dateSeparators, QDate& date, QTime& time)
{
    // sizeof counts the terminating zero, so one is taken off and the text must have exactly 19
    // characters.
    static constexpr char kShape[] = "0000/00/00 00:00:00";
    if (text.size() != qsizetype(sizeof kShape) - 1)
        return false;
    int numbers[6] = {};
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A '0' in the shape adds a digit to the current number and a separator moves on to the
        // next. "2024/03/05 07:08:09" becomes 2024, 3, 5, 7, 8, 9; the five separators keep n
        // within the six slots.
        if (kShape[i] == '0') {
            if (c < u'0' || c > u'9')
                return false;
            numbers[n] = numbers[n] * 10 + (c.unicode() - u'0');
        } else if (kShape[i] == '/' ? dateSeparators.contains(c) : c == QLatin1Char(kShape[i])) {
            ++n;
        } else {
            return false;
        }
    }
    date = QDate(numbers[0], numbers[1], numbers[2]);
    time = QTime(numbers[3], numbers[4], numbers[5]);
    // The digits alone don't rule out 2023/02/29 or hour 24. The outputs are already set by then,
    // so callers must look at the result first.
    return date.isValid() && time.isValid();
}

// The date as every sender writes it, read without the general parser (which tries format after
// format for each message); null for any other text.
QDateTime plainMessageDate(const QString& text)
{
    QDate date;
    QTime time;
    if (!read_plain_message_date(text, date, time))
        return {};
    const QDateTime parsed(date, time);
    // A local time that a clock change skips does not exist, but the sender's date is still that
    // text: kept as such, it is stored and shown as it came.
    return parsed.isValid() ? parsed : QDateTime(date, time, Qt::UTC);
}

} // namespace

bool read_plain_message_date(const QString& text, QDate& date, QTime& time)
{
    return readDateShape(text, u"/.", date, time);
}

QDateTime plain_message_moment(const QString& text)
{
    QDate date;
    QTime time;
    // Only the fixed shape is accepted; a looser text such as "2024/3/5" gives a null value here,
    // though message_date_value() reads it.
    return read_plain_message_date(text, date, time) ? localMoment(date, time) : QDateTime();
}

QString stored_date_text(const QString& stored)
{
    QDate date;
    QTime time;
    if (!readDateShape(stored, u"-", date, time))
        return {};
    // The shape check guarantees hyphens at positions 4 and 7, so "2024-03-05 07:08:09" becomes
    // "2024/03/05 07:08:09". The copy leaves the caller's text alone.
    return QString(stored).replace(4, 1, u'/').replace(7, 1, u'/');
}

QString stored_day_text(const QDate& day, const char* time)
{
    // The zero-padded, year-first form makes these texts sort in date order. The format supplies
    // the blank before the time, so the time is passed without one.
    return day.toString(QStringLiteral("yyyy-MM-dd ")) + QLatin1String(time);
}

QDateTime message_date_value(const QString& text)
{
    if (const QDateTime plain = plainMessageDate(text); plain.isValid())
        return plain;
    const QString date = QString(text).replace(u'.', u'/').trimmed();
    // Single letters accept one or two digits, so "2024.3.5 7:08" matches the second format after
    // its dots are replaced. A date alone gets midnight as its time.
    for (const char* format : {"yyyy/M/d H:m:s", "yyyy/M/d H:m", "yyyy/M/d"}) {
        const QDateTime parsed = QDateTime::fromString(date, QLatin1String(format));
        if (parsed.isValid())
            return parsed;
    }
    return {};
}

QString message_date_general(const QString& text)
{
    QDate day;
    QTime time;
    // Midnight counts as no time given: "2024.03.05 00:00:00" shows as "2024/03/05". The slower
    // path below keeps the same rule.
    if (read_plain_message_date(text, day, time))
        return time == QTime(0, 0) ? day.toString(QStringLiteral("yyyy/MM/dd"))
                                   : QString(text).replace(u'.', u'/');
    const QDateTime date = message_date_value(text);
    if (!date.isValid())
        return text;
    if (date.time() == QTime(0, 0))
        return date.toString(QStringLiteral("yyyy/MM/dd"));
    return date.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
}

QString stored_message_date(const QString& text)
{
    const QDateTime date = message_date_value(text);
    // Unlike message_date_general(), which hands unreadable text back, this gives empty text, so
    // nothing but a real date comes out.
    return date.isValid() ? date.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")) : QString();
}

qint32 db_next_seq_num(SQLite::Database& db, const QString& caseId,
                       const schema::TableWriter::StatementSource& statements)
{
    // Borrows a statement from the caller's source when there is one, else prepares its own. The
    // unique_ptr belongs to the enclosing function, so the returned reference stays valid after
    // the lambda ends.
    const auto use = [&](std::unique_ptr<SQLite::Statement>& own, const char* sql) -> SQLite::Statement& {
        if (statements)
            return statements(sql);
        own = std::make_unique<SQLite::Statement>(db, sql);
        return *own;
    };
    std::unique_ptr<SQLite::Statement> ownSelect;
    SQLite::Statement& select =
        use(ownSelect, "SELECT rowid, next_seq_num FROM alertcase WHERE case_id = ? LIMIT 1");
    select.bind(1, caseId.toStdString());
    // 0 means there is no such case. A null counter counts as 0, so a case's first number is 1,
    // and a stored 7 gives 8.
    if (!select.executeStep())
        return 0;
    const int64_t row = select.getColumn(0).getInt64();
    const qint32 next = (select.getColumn(1).isNull() ? 0 : select.getColumn(1).getInt()) + 1;
    // Ends the read before the update starts, and leaves a borrowed statement ready for its next
    // use.
    select.tryReset();
    std::unique_ptr<SQLite::Statement> ownUpdate;
    SQLite::Statement& update = use(ownUpdate, "UPDATE alertcase SET next_seq_num = ? WHERE rowid = ?");
    update.bind(1, next);
    update.bind(2, row);
    try {
        update.exec();
    } catch (...) {
        // tryReset() does not throw, so the update's own error is the one that reaches the caller.
        update.tryReset();
        throw;
    }
    update.tryReset();
    return next;
}

namespace {

// Whether the row that holds the record's sender and message id is of the record's case.
bool sameCaseStored(SQLite::Database& db, const QString& table, const msg_record& record)
{
    // A table name can't be bound as a parameter, so it goes into the SQL text; writeMessage() has
    // by then limited it to inbox or outbox.
    SQLite::Statement q(db, QStringLiteral("SELECT message_source_id FROM %1 WHERE message_from = ? AND "
                                           "message_id = ?")
                                .arg(table)
                                .toStdString());
    q.bind(1, record.message_from.toStdString());
    q.bind(2, record.message_id.toStdString());
    return q.executeStep() && QString::fromStdString(q.getColumn(0).getString()) == record.message_source_id;
}

// The writer is the caller's when given, else one made for this row.
MessageWrite writeMessage(AppState& state, SQLite::Database& db, const QString& table, msg_record& record,
                          schema::TableWriter* writer)
{
    state.log->Writelog(QStringLiteral("db_write_message() %1, %2, %3")
                            .arg(cutForLog(record.asset_id))
                            .arg(record.media_type)
                            .arg(cutForLog(record.message_text)));
    QString lastFailure;

    // Stays 0 when the case is unknown or the lookup throws, and the row is still written with it.
    qint32 seqNum = 0;
    try {
        seqNum = db_next_seq_num(db, record.message_source_id,
                                 writer ? writer->statementSource() : schema::TableWriter::StatementSource());
    } catch (const std::exception& e) {
        lastFailure = QString::fromUtf8(e.what());
    }

    // These defaults go into the caller's record, not a copy, so the caller sees them after the
    // call.
    if (record.message_mobile_address.isEmpty())
        record.message_mobile_address = QStringLiteral(" ");
    if (record.message_text.isEmpty())
        record.message_text = QStringLiteral("(empty)");

    // Only the two message tables, named exactly: the arrival date goes by the exact name too.
    if (table != QLatin1String("inbox") && table != QLatin1String("outbox")) {
        const QString failure = QStringLiteral("Item not found: %1").arg(table);
        state.log->Writelog(QStringLiteral("db_write_message(%1) - %2").arg(table, failure));
        return {MessageWrite::Outcome::NotWritten, failure};
    }

    const QDateTime date = message_date_value(record.message_date);
    // An unreadable date becomes a null column instead of stopping the row.
    const QVariant messageDate = date.isValid() ? QVariant(date) : QVariant();
    schema::TableWriter::Fields fields = {
        {"server_id", record.server_id},
        {"message_id", record.message_id},
        {"message_text", record.message_text},
        {"message_date", messageDate},
        {"message_from", record.message_from},
        {"message_from_name", record.message_from_name},
        {"message_to", record.message_to},
        {"message_to_name", record.message_to_name},
        {"message_type", record.message_type},
        {"message_type_text", record.message_type_text},
        {"message_source_id", record.message_source_id},
        {"message_source_pid", record.message_source_pid},
        {"message_status", int(record.message_status)},
        {"message_response", record.message_response},
        {"message_style", record.message_style},
        {"message_mobile_address", record.message_mobile_address},
        {"asset_id", record.asset_id},
        {"wemb_id", record.wemb_id},
        {"brell_id", record.brell_id},
        {"zrv_team_id", record.zrv_team_id},
        {"tessary_team_id", record.tessary_team_id},
        {"zrv_server_id", record.zrv_server_id},
        {"alert_type", QString::number(record.alert_type)},
        {"media_type", QString::number(record.media_type)},
        {"broadcast_response", record.broadcast_response},
        {"rt_status", int(record.rt_status)},
        {"mirrored_connection", record.mirrored_connection},
        {"seq_num", int(seqNum)},
    };
    // Position 4 puts the arrival date right after message_date; it comes from the clock, not from
    // the sender.
    if (table == QLatin1String("inbox"))
        fields.insert(fields.begin() + 4, {"message_arrival_date", state.clock->now()});

    // A refused value leaves its column empty and the rest of the row is still written.
    std::optional<schema::TableWriter> own;
    // The optional is declared outside this branch, so the writer it holds lives until the
    // function returns.
    if (!writer)
        writer = &own.emplace(db, table);
    const schema::TableWriter::Result result = writer->insert(fields);
    if (!result.refused.isEmpty())
        lastFailure = result.refused.last();
    // The insert's error replaces an earlier refused value or sequence failure, so one line is
    // logged, with the gravest cause.
    if (!result.error.isEmpty())
        lastFailure = result.error;
    if (!lastFailure.isEmpty())
        state.log->Writelog(QStringLiteral("db_write_message(%1) - %2").arg(table, lastFailure));
    if (result.written)
        return {MessageWrite::Outcome::Written, {}};
    try {
        // A duplicate from the same case is the same message arriving again. If the stored row
        // belongs to another case, or this check itself fails, the result is NotWritten.
        if (result.duplicate && sameCaseStored(db, table, record))
            return {MessageWrite::Outcome::StoredAlready, result.error};
    } catch (const std::exception& e) {
        state.log->Writelog(
            QStringLiteral("db_write_message(%1) - %2").arg(table, QString::fromUtf8(e.what())));
    }
    return {MessageWrite::Outcome::NotWritten, result.error};
}

} // namespace

MessageWrite db_write_message(AppState& state, SQLite::Database& db, const QString& table, msg_record& record)
{
    return writeMessage(state, db, table, record, nullptr);
}

MessageWrite db_write_message(AppState& state, SQLite::Database& db, schema::TableWriter& writer,
                              msg_record& record)
{
    // The table name is taken from the writer, so the name check and the insert can't refer to
    // different tables.
    return writeMessage(state, db, writer.table(), record, &writer);
}
