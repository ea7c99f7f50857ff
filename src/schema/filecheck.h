#pragma once

#include <QByteArray>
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
    // The first table, whose rows the damage test reads; none for the system file, whose test
    // only creates its first table.
    const char* firstTable;
    // What the operator no longer sees once the file has been replaced by an empty one.
    const char* lostWithIt;
};

// Runs a file check: opens the file (or creates it when it is missing), runs body on it and
// closes it. An existing file is first tested for damage read-only, so that a damaged file and
// its -wal are kept exactly as they were found (a read-write open would fold the -wal into the
// damaged file and delete it). When the file proves damaged (SQLITE_CORRUPT or SQLITE_NOTADB,
// or the damage test of its first table), or body raises FileUnusable, it is set aside with
// ".corrupted" appended, together with its -wal and -shm files, the check runs once more on a
// new file, and the operator is told which file was replaced and where its copy is. Any other
// failure, and any failure of the second run, leaves the file where it is and goes to the
// caller, with the file's path in its text.
void runFileCheck(AppState& state, const QString& path, const FileCheckKind& kind, int busyTimeoutMs,
                  const std::function<void(SQLite::Database&)>& body);

// Step 4 of a check, after the first table's procedure: a damage found there is logged and
// raised as DatabaseDamaged, which starts the recovery.
void raiseIfCorrupted(AppState& state, const FileCheckKind& kind, const QString& path);

// The companions of a database file as they were before anything opened it: whether its -wal
// existed, and the bytes of its -shm (which even a read-only open may rewrite).
struct FoundFile
{
    bool wal = false;
    bool shm = false;
    QByteArray shmBytes;
};
FoundFile noteFound(const QString& path);

// Moves path and its -wal to path.corrupted[-wal] and writes the -shm found to
// path.corrupted-shm, replacing an earlier copy (and removing a stale companion copy that would
// otherwise be read with the new one). Companions that were not there when the file was found
// are removed, so none is read with the new file. Throws, with the file and its -wal back in
// place, when a move fails.
void setAside(const QString& path, const FoundFile& found);

} // namespace schema
