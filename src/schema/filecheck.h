#pragma once

#include <QString>

#include <SQLiteCpp/Database.h>
#include <functional>

struct AppState;

namespace schema {

// What distinguishes the four file checks: their log texts and the flags they set.
struct FileCheckKind
{
    // "dbMake_check_core_database()": starts the "Creating New", "DATABASE CORUPPTED" and
    // "Error on" lines; the system check has its own damage prefix and no creation line.
    const char* errorPrefix;
    const char* damagePrefix;
    bool logsCreation;
    bool setsRegistrationMode; // the core client file
    bool isSystem;
};

// Runs a file check: opens the file (or creates it when it is missing), runs body on it and
// closes it. When the file proves damaged (SQLITE_CORRUPT or SQLITE_NOTADB, or the damage test
// of body's first table), it is set aside with ".corrupted" appended, together with its -wal
// and -shm files, and the check runs once more on a new file. Any other failure, and any
// failure of the second run, leaves the file where it is and goes to the caller.
void runFileCheck(AppState& state, const QString& path, const FileCheckKind& kind, int busyTimeoutMs,
                  const std::function<void(SQLite::Database&)>& body);

// Step 4 of a check, after the first table's procedure: a damage found there is logged and
// raised as DatabaseDamaged, which starts the recovery.
void raiseIfCorrupted(AppState& state, const FileCheckKind& kind, const QString& path);

// Renames path, path-wal and path-shm to path.corrupted[-wal|-shm], replacing an earlier copy
// (and removing a stale -wal or -shm copy that would otherwise be read with the new one).
// Throws, with everything back in place, when a rename fails.
void setAside(const QString& path);

} // namespace schema
