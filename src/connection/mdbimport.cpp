/*
 * Copies the tables of an Access file into an SQLite database, reading through libmdb.
 * importAccessFile opens the file, walks its catalogue and hands each table that is not the
 * engine's own to copyTable, all within one transaction. copyTable gives libmdb a buffer for each
 * column, has createTable prepare the target, and moves the rows across: value turns a buffer into
 * a QVariant and bind writes it to the insert statement. Errors travel as exceptions up to
 * importAccessFile, which reports them as text.
 */
#include "connection/mdbimport.h"

#include "schema/catalogue.h"
#include "schema/dbfile.h"
#include "schema/rules.h"

#include <QFile>
#include <QStringList>
#include <QVariant>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <cmath>
#include <mdbtools.h>
#include <memory>
#include <stdexcept>
#include <vector>

namespace mdbimport {

namespace {

// Memo columns longer than this are cut; far above what a directory row holds.
constexpr size_t kBindBytes = 1 << 20;

// Lets unique_ptr close the file on every way out, exceptions included. It is not called for a
// null handle.
struct MdbCloser
{
    void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
struct TableCloser
{
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};

// One column of the table being read. libmdb keeps the addresses of buffer and length and writes
// to them at each fetch, so a bound SourceColumn must not move. rule points into copyTable's list
// of rules and stays null where no rule applies.
struct SourceColumn
{
    QString name;
    int type = 0;
    MdbColumn* column = nullptr;
    std::vector<char> buffer;
    int length = 0;
    const schema::ColumnRule* rule = nullptr;
};

bool isNumber(int type)
{
    return type == MDB_BYTE || type == MDB_INT || type == MDB_LONGINT;
}

// Money and numeric values are stored as DOUBLE too, with its roughly 15 significant digits.
bool isReal(int type)
{
    return type == MDB_MONEY || type == MDB_FLOAT || type == MDB_DOUBLE || type == MDB_NUMERIC;
}

bool isText(int type)
{
    return type == MDB_TEXT || type == MDB_MEMO;
}

// The type for columns the schema does not know. The grouping must match value(), which decides
// what is stored in them; a type outside the groups gets a BLOB column, for which value() gives
// null.
QString declaredType(int type)
{
    if (type == MDB_BOOL)
        return QStringLiteral("BOOLEAN DEFAULT 0");
    if (isNumber(type))
        return QStringLiteral("INTEGER");
    if (isReal(type))
        return QStringLiteral("DOUBLE");
    if (type == MDB_DATETIME)
        return QStringLiteral("DATETIME");
    if (isText(type))
        return QStringLiteral("TEXT COLLATE NOCASE");
    return QStringLiteral("BLOB");
}

QVariant value(MdbHandle* mdb, const SourceColumn& c)
{
    // Tested before the length, so a yes/no column gives true or false and never null.
    if (c.type == MDB_BOOL)
        return c.buffer[0] == '1';
    // libmdb hands a NULL over as an empty value.
    if (c.length <= 0)
        return QVariant();
    const QString text = QString::fromUtf8(c.buffer.data(), c.length);
    if (isNumber(c.type))
        return text.toLongLong();
    if (isReal(c.type))
        return text.toDouble();
    if (c.type == MDB_DATETIME) {
        // The library's date text is wrong far from the present; the stored day count is not.
        return dateFromJet(mdb_get_double(mdb->pg_buf, c.column->cur_value_start));
    }
    if (isText(c.type))
        return text;
    return QVariant();
}

void bind(SQLite::Statement& statement, int index, const SourceColumn& c, const QVariant& v)
{
    // A column with a rule is written as the schema wants it; only the others go by the type of
    // the value.
    if (c.rule) {
        schema::bindValue(statement, index, *c.rule, v);
        return;
    }
    // Null must come first: an empty QVariant matches none of the types below and would end up as
    // an empty text.
    if (v.isNull())
        statement.bind(index);
    else if (v.typeId() == QMetaType::Bool)
        statement.bind(index, v.toBool() ? schema::kTrue : 0);
    else if (v.typeId() == QMetaType::LongLong)
        statement.bind(index, static_cast<int64_t>(v.toLongLong()));
    else if (v.typeId() == QMetaType::Double)
        statement.bind(index, v.toDouble());
    else if (v.typeId() == QMetaType::QDateTime)
        statement.bind(index, v.toDateTime().toString(QLatin1String(schema::kDateFormat)).toStdString());
    else
        statement.bind(index, v.toString().toStdString());
}

void createTable(SQLite::Database& db, const QString& name, std::vector<SourceColumn>& columns,
                 std::vector<schema::ColumnRule>& rules)
{
    const schema::TableDef* known = schema::findTable(name);
    if (known) {
        // For a known table the schema's definition wins. Source columns it lacks are added
        // afterwards, because the insert in copyTable names every source column.
        schema::ensureTable(db, *known, schema::loadTableNames(db));
        for (SourceColumn& c : columns) {
            if (!known->column(c.name))
                db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                            .arg(schema::quoted(QLatin1String(known->name)), schema::quoted(c.name),
                                 declaredType(c.type))
                            .toStdString());
        }
        // The columns keep pointers into this list, so the caller must hold it unchanged until the
        // last row is bound.
        rules = schema::storedRules(db, *known);
        for (SourceColumn& c : columns) {
            for (const schema::ColumnRule& r : rules) {
                if (r.name.compare(c.name, Qt::CaseInsensitive) == 0)
                    c.rule = &r;
            }
        }
        return;
    }
    // An unknown table is built from the source columns alone and its rules stay null. If the name
    // is already taken, the statement throws and the import ends.
    QStringList definitions;
    for (const SourceColumn& c : columns)
        definitions << schema::quoted(c.name) + QLatin1Char(' ') + declaredType(c.type);
    db.exec(QStringLiteral("CREATE TABLE %1 (%2)")
                .arg(schema::quoted(name), definitions.join(QStringLiteral(", ")))
                .toStdString());
}

void copyTable(MdbHandle* mdb, MdbCatalogEntry* entry, SQLite::Database& db)
{
    std::unique_ptr<MdbTableDef, TableCloser> table(mdb_read_table(entry));
    if (!table)
        throw std::runtime_error("cannot read table " + std::string(entry->object_name));
    mdb_read_columns(table.get());
    mdb_rewind_table(table.get());
    const QString name = QString::fromUtf8(entry->object_name);
    // Sized once and never grown, since libmdb is given addresses inside the elements.
    std::vector<SourceColumn> columns(table->num_cols);
    for (unsigned int i = 0; i < table->num_cols; ++i) {
        auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
        SourceColumn& c = columns[i];
        c.name = QString::fromUtf8(column->name);
        c.type = column->col_type;
        c.column = column;
        // Each column gets a full mebibyte, so a table with 20 columns holds 20 MiB while it is
        // copied.
        c.buffer.assign(kBindBytes, 0);
        // libmdb counts columns from 1, as SQLite does its parameters, hence i + 1 here and in the
        // row loop.
        mdb_bind_column(table.get(), int(i + 1), c.buffer.data(), &c.length);
    }
    std::vector<schema::ColumnRule> rules;
    // Must come before the insert is prepared, as SQLite checks the table and its columns at that
    // point.
    createTable(db, name, columns, rules);
    QStringList names, marks;
    for (const SourceColumn& c : columns) {
        names << schema::quoted(c.name);
        marks << QStringLiteral("?");
    }
    SQLite::Statement insert(
        db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(schema::quoted(name), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))
                .toStdString());
    while (mdb_fetch_row(table.get())) {
        for (size_t i = 0; i < columns.size(); ++i)
            bind(insert, int(i + 1), columns[i], value(mdb, columns[i]));
        // The statement has to be reset before it can be bound again. Old values cannot linger,
        // since each row binds every parameter.
        insert.exec();
        insert.reset();
    }
}

} // namespace

// The whole part counts days from 30 December 1899 and the fraction is the time of day, counted
// forward even for negative values. So 2.25 is 1 January 1900 06:00, and -1.25 is 29 December 1899
// 06:00.
QDateTime dateFromJet(double value)
{
    double days = 0;
    const double fraction = std::fabs(std::modf(value, &days));
    // Rounded to the nearest second. A fraction just below 1 can give 86400, which addSecs carries
    // into the next day.
    const qint64 seconds = std::llround(fraction * 86400.0);
    return QDateTime(QDate(1899, 12, 30).addDays(qint64(days)), QTime(0, 0)).addSecs(seconds);
}

// error must point to a string; it is written only when the result is false.
bool importAccessFile(const QString& mdbPath, SQLite::Database& db, QString* error)
{
    std::unique_ptr<MdbHandle, MdbCloser> mdb(mdb_open(QFile::encodeName(mdbPath).constData(), MDB_NOFLAGS));
    if (!mdb) {
        *error = QStringLiteral("not an Access database file");
        return false;
    }
    // Must equal the size of the column buffers, because libmdb may write up to this many bytes
    // into each.
    mdb_set_bind_size(mdb.get(), kBindBytes);
    try {
        GPtrArray* catalog = mdb_read_catalog(mdb.get(), MDB_TABLE);
        if (!catalog)
            throw std::runtime_error("cannot read the table catalogue");
        // Leaving without the commit rolls everything back: if the third table fails, the first
        // two are gone as well.
        SQLite::Transaction transaction(db);
        for (guint i = 0; i < catalog->len; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(catalog, i));
            const QString name = QString::fromUtf8(entry->object_name);
            // The engine's own tables.
            if (entry->object_type != MDB_TABLE ||
                name.startsWith(QLatin1String("MSys"), Qt::CaseInsensitive))
                continue;
            copyTable(mdb.get(), entry, db);
        }
        transaction.commit();
    } catch (const std::exception& e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

} // namespace mdbimport
