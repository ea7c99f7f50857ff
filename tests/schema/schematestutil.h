/*
 * Reads SQLite files back for the schema tests. queryColumn opens its own read-only connection per
 * call, so a test sees what is committed to the file, and the functions that list columns, indexes
 * or the whole schema only build SQL for it. Only the first result column comes back, as text,
 * which is why numbers are compared as strings.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace schema_test {

inline QStringList queryColumn(const QString& path, const QString& sql)
{
    // Opening read-only makes a missing file throw instead of being created empty.
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement q(db, sql.toStdString());
    QStringList out;
    while (q.executeStep())
        out << QString::fromStdString(q.getColumn(0).getString());
    return out;
}

inline QStringList columnsOf(const QString& path, const QString& table)
{
    return queryColumn(path, QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table));
}

inline QStringList indexesOf(const QString& path, const QString& table)
{
    // In LIKE the underscore matches one arbitrary character; the pattern still drops SQLite's
    // automatic indexes, named sqlite_autoindex_ and so on.
    return queryColumn(
        path, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = '%1' "
                             "AND name NOT LIKE 'sqlite_%' ORDER BY name")
                  .arg(table));
}

// Everything the schema holds, to compare two states of a file.
inline QStringList schemaDump(const QString& path)
{
    return queryColumn(
        path, QStringLiteral("SELECT type || ' ' || name || ' ' || ifnull(sql, '') FROM sqlite_master "
                             "ORDER BY type, name"));
}

inline QString dataPath(const QString& name)
{
    return QStringLiteral(DV_SCHEMA_TEST_DATA "/") + name;
}

} // namespace schema_test
