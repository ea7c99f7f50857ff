/*
 * Gives data access a per-handle cache of compiled statements and the conversions between SQLite
 * values and Qt types. A Query borrows a cached statement, binds values, steps through the rows
 * and resets it on destruction. When a handle is about to close, a hook drops its statements, and
 * for the system handle the user profiles as well.
 */
#include "localdb/dataaccess.h"

#include "common/appstate.h"
#include "localdb/userlookups.h"

#include <QFileInfo>

#include <sqlite3.h>

namespace localdb {

// The hook finalizes the cached statements while their connection still exists; SQLite will not
// fully close a connection that has statements left.
DataAccess::DataAccess(AppState& state, LocalDatabases& databases)
    : m_state(state), m_databases(databases), m_userProfiles(std::make_unique<UserProfileCache>())
{
    m_databases.setBeforeClose([this](LocalDatabases::Handle h) { forget(h); });
}

DataAccess::~DataAccess()
{
    // The hook captures this, so it must be removed before the object goes.
    m_databases.setBeforeClose(nullptr);
}

LocalDatabases::Handle DataAccess::handle(Db which)
{
    switch (which) {
    case Db::System:
        return LocalDatabases::System;
    case Db::Core:
        return LocalDatabases::Core;
    case Db::Message:
        return LocalDatabases::Message;
    case Db::Archive:
        return LocalDatabases::Archive;
    }
    return LocalDatabases::System;
}

void DataAccess::forget(LocalDatabases::Handle h)
{
    m_statements[h].clear();
    if (h == LocalDatabases::System)
        m_userProfiles->clear();
}

bool DataAccess::isOpen(Db which) const
{
    return m_databases.handle(handle(which)) != nullptr;
}

// The reference holds only while the handle stays open, so fetch it anew for each use.
SQLite::Database& DataAccess::database(Db which)
{
    SQLite::Database* db = m_databases.handle(handle(which));
    if (!db)
        throw SQLite::Exception("Object invalid or no longer set.", SQLITE_MISUSE);
    return *db;
}

// The same SQL on the same handle shares one statement, so a second Query with that text would
// reset the first while it is still reading. SQL that fails to compile throws before anything is
// cached.
SQLite::Statement& DataAccess::statement(Db which, const char* sql)
{
    SQLite::Database& db = database(which);
    Statements& statements = m_statements[handle(which)];
    auto it = statements.find(std::string_view(sql));
    if (it == statements.end())
        it = statements.emplace(sql, std::make_unique<SQLite::Statement>(db, sql)).first;
    SQLite::Statement& statement = *it->second;
    statement.tryReset();
    // A reset keeps old bindings, and a parameter left unbound would otherwise reuse the last
    // caller's value.
    statement.clearBindings();
    return statement;
}

bool DataAccess::systemFileExists() const
{
    // The name is appended as it is, so SysPath must end with its own separator.
    return QFileInfo(m_state.appSettings.SysPath + QLatin1String("kv_system.mdb")).isFile();
}

NullValue::NullValue() : std::runtime_error("Invalid use of Null") {}

Query::Query(DataAccess& access, Db which, const char* sql) : m_statement(access.statement(which, sql)) {}

Query::~Query()
{
    // tryReset returns an error code instead of throwing, which a destructor must not do.
    m_statement.tryReset();
}

Query& Query::bind(int position, const QString& value)
{
    // A null QString is bound as empty text here, not as null; an invalid QVariant binds null.
    m_statement.bind(position, value.toStdString());
    return *this;
}

Query& Query::bind(int position, int value)
{
    m_statement.bind(position, value);
    return *this;
}

Query& Query::bind(int position, const QVariant& value)
{
    bindValue(m_statement, position, value);
    return *this;
}

bool Query::next()
{
    return m_statement.executeStep();
}

void bindValue(SQLite::Statement& statement, int position, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        statement.bind(position);
        break;
    case QMetaType::Bool:
        statement.bind(position, value.toBool() ? -1 : 0);
        break;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        statement.bind(position, static_cast<int64_t>(value.toLongLong()));
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        statement.bind(position, value.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // SQLite takes its own copy of the bytes, so the local array may end with this block.
        statement.bind(position, bytes.constData(), static_cast<int>(bytes.size()));
        break;
    }
    default:
        // Other types, dates among them, are stored as the text QVariant makes of them.
        if (value.isNull())
            statement.bind(position);
        else
            statement.bind(position, value.toString().toStdString());
        break;
    }
}

QString textOrEmpty(const SQLite::Column& column)
{
    if (column.isNull())
        return QString();
    return QString::fromUtf8(column.getText(), column.getBytes());
}

QString text(const SQLite::Column& column)
{
    if (column.isNull())
        throw NullValue();
    return QString::fromUtf8(column.getText(), column.getBytes());
}

bool flag(const SQLite::Column& column)
{
    if (column.isNull())
        return false;
    // Text counts as true for "True" in any case or a nonzero whole number such as "-1"; "0" and
    // "no" read as false.
    if (column.isText()) {
        const QString t = textOrEmpty(column).trimmed();
        return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t.toLongLong() != 0;
    }
    return column.getDouble() != 0;
}

qint16 int16(const SQLite::Column& column)
{
    if (column.isNull())
        throw NullValue();
    const qint64 value = column.getInt64();
    // Checked before the cast, so 32768 throws instead of wrapping round to -32768.
    if (value < -32768 || value > 32767)
        throw std::overflow_error("Overflow");
    return static_cast<qint16>(value);
}

QVariant variant(const SQLite::Column& column)
{
    // Goes by the type stored in this row's value, which in SQLite may differ from the column's
    // declared type.
    switch (column.getType()) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(column.getInt64()));
    case SQLITE_FLOAT:
        return QVariant(column.getDouble());
    case SQLITE_TEXT:
        return QVariant(textOrEmpty(column));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(column.getBlob()), column.getBytes()));
    default:
        return QVariant();
    }
}

// For "  a b " first stops at 2 and last at 5, giving "a b". Text of spaces only gives an empty
// string, and tabs are kept.
QString trimSpaces(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && text.at(last - 1) == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

} // namespace localdb
