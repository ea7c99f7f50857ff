/*
 * Builds the SQL text that creates and fills the remote tables, and leaves running it to the
 * caller. Each statement walks the table's definition in the schema catalogue, so the columns have
 * the same names and order in all of them. Rows come either as literals written out here or from
 * expressions that the server works out. The definition is used as soon as it is looked up, so a
 * table name must be one the catalogue knows.
 */
#include "remotedirectory.h"

#include "schema/catalogue.h"

namespace remote_directory {

namespace {

using schema::ColumnType;

QString sqlType(const schema::ColumnDef& column, Dialect dialect)
{
    const bool pg = dialect == Dialect::Postgres;
    switch (column.type) {
    case ColumnType::Boolean:
    case ColumnType::Integer:
        // Boolean is a small integer too: a PostgreSQL boolean column would refuse the plain 0 and
        // 1 that the row builders write.
        return pg ? QStringLiteral("smallint") : QStringLiteral("INTEGER");
    case ColumnType::Long:
        return QStringLiteral("INTEGER");
    case ColumnType::Single:
    case ColumnType::Double:
        return pg ? QStringLiteral("double precision") : QStringLiteral("REAL");
    case ColumnType::DateTime:
        // Nineteen characters hold exactly a text such as 2026-03-13 10:15:07, the form literal()
        // writes.
        return pg ? QStringLiteral("timestamp") : QStringLiteral("VARCHAR(19)");
    case ColumnType::LongBinary:
        return pg ? QStringLiteral("bytea") : QStringLiteral("LONGVARBINARY");
    case ColumnType::Text:
        // A size of 0 or less counts as 255, here and in both row builders.
        return QStringLiteral("VARCHAR(%1)").arg(column.size > 0 ? column.size : 255);
    case ColumnType::Memo:
        return QStringLiteral("TEXT");
    }
    return QStringLiteral("TEXT");
}

QString literal(const schema::ColumnDef& column, int row)
{
    switch (column.type) {
    case ColumnType::Boolean:
        return QString::number(row % 2);
    case ColumnType::Integer:
        // The remainder keeps the value within a smallint, which ends at 32767.
        return QString::number(row % 30000);
    case ColumnType::Long:
        return QString::number(row * 10);
    case ColumnType::Single:
    case ColumnType::Double:
        return QString::number(row) + QStringLiteral(".5");
    case ColumnType::DateTime:
        return QStringLiteral("'2026-03-13 10:15:07'");
    case ColumnType::LongBinary:
        return QStringLiteral("NULL");
    case ColumnType::Text:
    case ColumnType::Memo: {
        const int size = column.size > 0 ? column.size : 255;
        // The number takes up to five places and the column's name up to twelve of what is left.
        // For a column Name of size 8, row 7 gives 'Nam00007'; at size 3 no room is left for the
        // name and it gives '007'. The padding never cuts, so a text keeps within its size only
        // while the row number has no more digits than its places.
        const int digits = qMin(size, 5);
        const QString number = QString::number(row).rightJustified(digits, QLatin1Char('0'));
        return QLatin1Char('\'') + QString::fromLatin1(column.name).left(qMax(0, qMin(size - digits, 12))) +
               number + QLatin1Char('\'');
    }
    }
    return QStringLiteral("NULL");
}

} // namespace

// The order matters: databaseOf() takes the first seven names as the core tables.
const QStringList& tables()
{
    static const QStringList names{QStringLiteral("actions"),
                                   QStringLiteral("c_brell_connections"),
                                   QStringLiteral("c_locations"),
                                   QStringLiteral("c_departments"),
                                   QStringLiteral("c_server_components"),
                                   QStringLiteral("c_servers"),
                                   QStringLiteral("messagetype"),
                                   QStringLiteral("c_teams"),
                                   QStringLiteral("c_teams_members"),
                                   QStringLiteral("c_users")};
    return names;
}

QString databaseOf(const QString& table)
{
    // messagetype, at index 6, is the last in KV_CORE and c_teams, at 7, the first in KV_SYSTEM.
    // An unlisted name has index -1 and so also gives KV_CORE.
    return tables().indexOf(table) < 7 ? QStringLiteral("KV_CORE") : QStringLiteral("KV_SYSTEM");
}

QString createTable(const QString& table, Dialect dialect)
{
    const schema::TableDef* def = schema::findTable(table);
    QStringList columns;
    for (const schema::ColumnDef& column : def->columns)
        columns << QStringLiteral("\"%1\" %2").arg(QLatin1String(column.name), sqlType(column, dialect));
    // The table's name goes in unquoted, unlike the columns' names, and no keys or constraints are
    // written.
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(table, columns.join(QStringLiteral(", ")));
}

// The dialect has no name here because the literals are the same for both. first must not be
// greater than last, since an empty range would leave VALUES with nothing after it.
QString insertRows(const QString& table, int first, int last, Dialect,
                   const std::function<QString(const QString&, int, const QString&)>& override)
{
    const schema::TableDef* def = schema::findTable(table);
    QStringList names;
    for (const schema::ColumnDef& column : def->columns)
        names << QStringLiteral("\"%1\"").arg(QLatin1String(column.name));
    QStringList rows;
    for (int row = first; row <= last; ++row) {
        QStringList values;
        for (const schema::ColumnDef& column : def->columns) {
            const QString name = QLatin1String(column.name);
            const QString value = literal(column, row);
            // What override returns goes into the statement as it stands, so a text must bring its
            // own quotes.
            values << (override ? override(name, row, value) : value);
        }
        rows << QLatin1Char('(') + values.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
        .arg(table, names.join(QStringLiteral(", ")), rows.join(QStringLiteral(", ")));
}

// The values are not those of insertRows() throughout: a Long column holds g here, but ten times
// the row number there.
QString generateRows(const QString& table, int count)
{
    const schema::TableDef* def = schema::findTable(table);
    QStringList names;
    QStringList values;
    for (const schema::ColumnDef& column : def->columns) {
        names << QStringLiteral("\"%1\"").arg(QLatin1String(column.name));
        const int size = column.size > 0 ? column.size : 255;
        switch (column.type) {
        case ColumnType::Boolean:
            // The space after the percent sign is needed: "%2" would be a place marker, and the
            // last arg() below would put the count there instead of at %4.
            values << QStringLiteral("g % 2");
            break;
        case ColumnType::Integer:
            values << QStringLiteral("g % 30000");
            break;
        case ColumnType::Long:
            values << QStringLiteral("g");
            break;
        case ColumnType::Single:
        case ColumnType::Double:
            values << QStringLiteral("g + 0.5");
            break;
        case ColumnType::DateTime:
            values << QStringLiteral("timestamp '2026-03-13 10:15:07'");
            break;
        case ColumnType::LongBinary:
            values << QStringLiteral("NULL");
            break;
        case ColumnType::Text:
        case ColumnType::Memo:
            // Four hex digits reach ffff, which is 65,535. Longer columns join part of the name to
            // five decimal digits. PostgreSQL's lpad also cuts what is too long, so 100000 would
            // become 10000 and repeat an earlier row's text.
            values << (size <= 4 ? QStringLiteral("lpad(to_hex(g), %1, '0')").arg(size)
                                 : QStringLiteral("'%1' || lpad(g::text, 5, '0')")
                                       .arg(QString::fromLatin1(column.name).left(qMin(size - 5, 12))));
            break;
        }
    }
    return QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM generate_series(1, %4) AS g")
        .arg(table, names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")))
        .arg(count);
}

} // namespace remote_directory
