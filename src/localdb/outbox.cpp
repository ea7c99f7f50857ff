/*
 * Sets the status of an outgoing message, and moves message rows from the message database into
 * the archive. A move handles one table at a time: it copies the chosen rows in one transaction on
 * the archive, then deletes them from the source in a second. Inbox is finished before outbox
 * starts, so a failure in outbox leaves the inbox move done.
 */
#include "localdb/outbox.h"

#include "localdb/dataaccess.h"
#include "schema/catalogue.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <stdexcept>

namespace localdb {

namespace {

// An unknown table gives an empty list rather than an error, so moveRows then throws at the first
// field it checks.
QStringList tableColumns(SQLite::Database& db, const char* table)
{
    SQLite::Statement info(db, "SELECT name FROM pragma_table_info(?)");
    info.bind(1, table);
    QStringList names;
    while (info.executeStep())
        names << QString::fromUtf8(info.getColumn(0).getText());
    return names;
}

void moveRows(DataAccess& access, const char* table, const MessageRows& rows)
{
    SQLite::Database& source = access.database(Db::Message);
    SQLite::Database& archive = access.database(Db::Archive);

    // Selecting rowid first makes column 0 the key for the later delete; the table's own fields
    // start at column 1. The condition becomes part of the SQL text, so values belong in params.
    QString selectSql = QLatin1String("SELECT rowid, * FROM ") + schema::quoted(QLatin1String(table));
    if (!rows.where.isEmpty())
        selectSql += QLatin1String(" WHERE ") + rows.where;
    SQLite::Statement select(source, selectSql.toStdString());
    for (int i = 0; i < rows.params.size(); ++i)
        bindValue(select, i + 1, rows.params.at(i));

    // Every field of the source needs a field of the same name in the archive.
    const QStringList archiveColumns = tableColumns(archive, table);
    QStringList fields;
    QStringList placeholders;
    for (int c = 1; c < select.getColumnCount(); ++c) {
        const QString field = QString::fromUtf8(select.getColumnName(c));
        // Checked before the first row is copied, so a mismatch moves nothing. Extra fields in the
        // archive do no harm here: the insert does not name them.
        if (!archiveColumns.contains(field, Qt::CaseInsensitive))
            throw std::runtime_error(("Item not found in this collection: " + field).toStdString());
        fields << schema::quoted(field);
        placeholders << QStringLiteral("?");
    }
    SQLite::Statement insert(archive,
                             QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                 .arg(schema::quoted(QLatin1String(table)), fields.join(QLatin1String(", ")),
                                      placeholders.join(QLatin1String(", ")))
                                 .toStdString());

    std::vector<int64_t> copied;
    // An exception before the commit rolls the copies back as this object is destroyed.
    SQLite::Transaction copying(archive);
    while (select.executeStep()) {
        copied.push_back(select.getColumn(0).getInt64());
        // Column and parameter numbers agree because rowid occupies column 0: source column 1
        // fills parameter 1.
        for (int c = 1; c < select.getColumnCount(); ++c)
            bindValue(insert, c, variant(select.getColumn(c)));
        insert.exec();
        insert.reset();
    }
    select.reset();
    copying.commit();

    SQLite::Transaction deleting(source);
    SQLite::Statement remove(source, (QLatin1String("DELETE FROM ") + schema::quoted(QLatin1String(table)) +
                                      QLatin1String(" WHERE rowid = ?"))
                                         .toStdString());
    // Deletes by the rowids noted while copying instead of applying the condition again, so a
    // matching row that arrived after the copy stays in the source.
    for (const int64_t rowid : copied) {
        remove.bind(1, rowid);
        remove.exec();
        remove.reset();
    }
    deleting.commit();
}

} // namespace

void db_set_message_status(DataAccess& access, const QString& msgID, qint16 mStatus)
{
    // The inner SELECT limits the update to one row even if the id occurs twice. For an unknown id
    // it yields null, which equals no rowid.
    Query q(access, Db::Message,
            "UPDATE outbox SET message_status = ? WHERE rowid = "
            "(SELECT rowid FROM outbox WHERE message_id = ? LIMIT 1)");
    q.bind(1, static_cast<int>(mStatus)).bind(2, msgID);
    // An UPDATE returns no rows; this single step carries it out.
    q.next();
}

void db_export_messages(DataAccess& access, const MessageRows& inboxRS, const MessageRows& outboxRS)
{
    moveRows(access, "inbox", inboxRS);
    moveRows(access, "outbox", outboxRS);
}

} // namespace localdb
