#pragma once

#include "localdb/localdatabases.h"

#include <QString>
#include <QVariant>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <array>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

struct AppState;

namespace localdb {

class UserProfileCache;

enum class Db
{
    System,
    Core,
    Message,
    Archive
};

// The four local database handles as the data-access code reaches them, with the prepared
// statements of each. A lookup runs many times per incoming alert, so its SQL is compiled once
// per connection and kept until the handle closes. One instance serves the process, beside its
// LocalDatabases.
class DataAccess
{
public:
    DataAccess(AppState& state, LocalDatabases& databases);
    ~DataAccess();
    DataAccess(const DataAccess&) = delete;
    DataAccess& operator=(const DataAccess&) = delete;

    AppState& state() const { return m_state; }

    bool isOpen(Db which) const;
    // Throws when the handle is not open.
    SQLite::Database& database(Db which);
    // The handle's cached statement for sql, reset and with its bindings cleared.
    SQLite::Statement& statement(Db which, const char* sql);

    // Whether "kv_system.mdb" is in the data folder.
    bool systemFileExists() const;

    // The users' profiles read through the system handle (userlookups.h), emptied when it closes.
    UserProfileCache& userProfiles() { return *m_userProfiles; }

private:
    // Looked up by the caller's SQL text as it is, without a string made for each lookup.
    using Statements = std::map<std::string, std::unique_ptr<SQLite::Statement>, std::less<>>;
    static LocalDatabases::Handle handle(Db which);
    void forget(LocalDatabases::Handle h);

    AppState& m_state;
    LocalDatabases& m_databases;
    std::array<Statements, 4> m_statements;
    std::unique_ptr<UserProfileCache> m_userProfiles;
};

// A null where the record's field cannot take one; the Access engine's words.
class NullValue : public std::runtime_error
{
public:
    NullValue();
};

// One use of a cached statement; the statement is reset when the query ends, so no read
// transaction outlives it.
class Query
{
public:
    Query(DataAccess& access, Db which, const char* sql);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Query& bind(int position, const QString& value);
    Query& bind(int position, int value);
    Query& bind(int position, const QVariant& value);
    bool next();
    SQLite::Column column(const char* name) const { return m_statement.getColumn(name); }
    SQLite::Column column(int position) const { return m_statement.getColumn(position); }

private:
    SQLite::Statement& m_statement;
};

// Binds a value as the engine stores it: a Boolean as -1 or 0, an invalid or null value as null.
void bindValue(SQLite::Statement& statement, int position, const QVariant& value);

// Reading values as the records hold them. Text is UTF-8 in the file.
QString textOrEmpty(const SQLite::Column& column);
// Throws NullValue on a null.
QString text(const SQLite::Column& column);
// A Boolean column reads True for any value other than 0; null reads False.
bool flag(const SQLite::Column& column);
// Throws NullValue on a null.
qint16 int16(const SQLite::Column& column);
// The value as the grids and exports see it: null stays an invalid QVariant.
QVariant variant(const SQLite::Column& column);

// Removes leading and trailing blanks (spaces only), as the text functions of the Access
// engine's host language did.
QString trimSpaces(const QString& text);

} // namespace localdb
