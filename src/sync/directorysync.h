#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>

#include <SQLiteCpp/Database.h>
#include <functional>
#include <stdexcept>

struct AppState;
class LocalDatabases;
class mod_sql;
struct user_profile;
namespace odbc {
class Connection;
}

// Where a log line goes; the copy writes from the SQL worker thread, the log lives on the
// console's thread.
using SyncLog = std::function<void(const QString& text)>;

// A remote query: its text and the values bound to its markers.
struct RemoteSource
{
    QString sql;
    QStringList parameters;
};

// A failure that ends the whole sync.
class SyncError : public std::runtime_error
{
public:
    explicit SyncError(const QString& description);
    QString description() const;
};

// True when the local table has a column of exactly this name (letter case counts).
bool table_has_field(const QString& name, const QString& table, SQLite::Database& database);

// Replaces the rows of the local table by the remote rows, copying the columns whose names the
// local table has. No remote rows leave the table as it was. The delete and the copy are one
// transaction: when the remote rows cannot all be fetched the old rows stay (SyncError). A value
// or row the local table refuses is logged and skipped. The secret columns (the server
// components' user_password, the users' pin_code) are left empty and logged by name only.
void sync_table(const QString& table, const RemoteSource& source, SQLite::Database& database,
                odbc::Connection& connection, const SyncLog& log);

// Tables 1 to 7 from "KV_CORE" and 8 to 10 from "KV_SYSTEM", within the operator's location
// and department where the profile has them.
void sync_core(const user_profile& user, SQLite::Database& system, SQLite::Database& core,
               odbc::Connection& connection, const SyncLog& log);
void sync_users(const user_profile& user, SQLite::Database& system, odbc::Connection& connection,
                const SyncLog& log);

// The directory copy after "LGS": the tables on the SQL worker thread, then, back on the
// console's thread, the version, the purge, the compactions and the removal of connection
// profiles. Any failure logs "sync_sql() error - " and skips the rest.
class mod_sync : public QObject
{
    Q_OBJECT

public:
    // The steps other parts own: recording the version row and purging old alert data.
    struct Steps
    {
        std::function<void(double version)> update_db_version;
        std::function<void(const QDate& cutOff)> purge_data;
    };

    mod_sync(AppState& state, mod_sql& sql, LocalDatabases& databases, Steps steps,
             QObject* parent = nullptr);

    void sync_sql();
    bool running() const { return m_running; }

signals:
    void finished(bool complete);

private:
    void finishTables(const QString& error);
    void fail(const QString& description);

    AppState& m_state;
    mod_sql& m_sql;
    LocalDatabases& m_databases;
    Steps m_steps;
    bool m_running = false;
};
