#pragma once

#include "schema/catalogue.h"

#include <QString>
#include <QStringList>

#include <SQLiteCpp/Database.h>
#include <exception>
#include <memory>
#include <stdexcept>

namespace schema {

// How long a statement waits for another connection's lock before it fails with "database is
// locked".
inline constexpr int kDefaultBusyTimeoutMs = 5000;

// Opens (or, with create, makes) a local database file for shared read-write use, in WAL mode.
// fullSync makes every commit reach the disk before it returns. Reading the header happens
// here, so a file that is not a database fails in this call.
std::unique_ptr<SQLite::Database> openDatabase(const QString& path, bool create, int busyTimeoutMs,
                                               bool fullSync = false);

// One transaction for rows that are rebuilt from others whenever they are found missing: one
// commit for them all, and one that does not wait for the disk, since a power cut that takes
// them costs nothing. Inside a transaction already open, the rows are that one's. What was
// written stays, whether or not commit() was reached.
class RebuildTransaction
{
public:
    explicit RebuildTransaction(SQLite::Database& db);
    ~RebuildTransaction();
    RebuildTransaction(const RebuildTransaction&) = delete;
    RebuildTransaction& operator=(const RebuildTransaction&) = delete;

    void commit();

private:
    void restoreSync();

    SQLite::Database& m_db;
    bool m_open = false;
    int m_sync = -1;
};

// The files SQLite keeps beside a database file: its write-ahead log, the log's index and its
// rollback journal. Each belongs to that one file, and would be read with any other file put
// under its name.
inline constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

// Removes a database file with its companions, the file last, so that no companion outlives it.
// False when the file itself could not be removed.
bool removeWithCompanions(const QString& path);

// Raised by a check when its file cannot serve as it is and must be set aside and built anew.
class FileUnusable : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Raised by a check when the damage test of the file's first table fired.
class DatabaseDamaged : public FileUnusable
{
public:
    DatabaseDamaged();
};

// SQLITE_CORRUPT and SQLITE_NOTADB: the only failures that mean the file itself is damaged
// (the Access engine's 3111 and 3112). Busy, read-only, full and permission errors are not.
bool isDamage(int sqliteCode);
bool isDamage(const std::exception& error);

// A statement the file's schema refused (a constraint, a missing column or table, a type the
// column does not take), as opposed to a busy, full, read-only or failing disk.
bool isRefusal(int sqliteCode);

// The table names of the file, in the engine's order.
QStringList loadTableNames(SQLite::Database& db);

// The tables of the local database file of that name (fileTables) that db lacks. Names compare
// without letter case, as the engine compares them.
QStringList missingTables(SQLite::Database& db, const QString& fileName);

enum class DamageTest
{
    None,
    // The first table of the archive, core client and message files: after fetching the
    // definition, after the first column (the rows must be readable) and after creating.
    Full,
    // c_departments: only after creating.
    DesignOnly,
};

// The create-or-upgrade procedure: creates the table when tableNames lacks it, otherwise adds
// the columns it lacks after its own; then its indexes and validation triggers. A refused step
// (a column or index that exists, an index the stored rows violate) is passed over; any other
// failure that is not damage leaves as an exception. Returns true when the damage test fired.
bool ensureTable(SQLite::Database& db, const TableDef& table, const QStringList& tableNames,
                 DamageTest test = DamageTest::None);

} // namespace schema
