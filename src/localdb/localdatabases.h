#pragma once

#include <QString>

#include <SQLiteCpp/Database.h>
#include <array>
#include <functional>
#include <memory>

struct AppState;

// The four process-wide database handles (db_system, db_core, db_message, db_archive), the
// operations that open and close them all, and the compaction that rewrites each file through
// its temporary "<base>_new.mdb". Every query outside the schema check goes through one of these
// handles; a handle is null while it is closed.
class LocalDatabases
{
public:
    enum Handle
    {
        System,
        Core,
        Message,
        Archive
    };

    explicit LocalDatabases(AppState& state);
    ~LocalDatabases();
    LocalDatabases(const LocalDatabases&) = delete;
    LocalDatabases& operator=(const LocalDatabases&) = delete;

    SQLite::Database* db_system() const { return handle(System); }
    SQLite::Database* db_core() const { return handle(Core); }
    SQLite::Database* db_message() const { return handle(Message); }
    SQLite::Database* db_archive() const { return handle(Archive); }
    SQLite::Database* handle(Handle h) const { return m_slots[h].db.get(); }
    QString path(Handle h) const;

    // Closes one handle, or opens it again (throwing when the file cannot be opened), for the
    // code that replaces the file underneath it.
    void close(Handle h);
    void open(Handle h);

    void db_public_connect();
    void db_public_disconnect();

    // On the program's way out: a commit to the message database still survives the program's end
    // as it returns, but reaches the disk with the others as the handle closes, one flush for them
    // all where each took its own, while the system may kill the program at any moment.
    void deferMessageFlushes();

    // Each closes its handle, compacts the file into its temporary file with VACUUM INTO and
    // puts that in the file's place with one rename. It refuses, leaving the file as it was,
    // while another process has the file open. Whatever happens, the handle is open again
    // afterwards (when the file can be opened at all).
    void db_compact_and_repair_archive();
    void db_compact_and_repair_core();
    void db_compact_and_repair_messages();
    void db_compact_and_repair_system();

    // Deals with what compactions cut short by a crash or a kill left behind, before start-up's
    // checks build a missing or damaged file anew (a compaction does the same with its own
    // leftover). A leftover that is empty, or beside a whole file that holds its tables, is removed
    // with its -wal, -shm and -journal; one that may hold the only copy of its data is kept under a
    // dated name, its companions with it.
    void settleLeftovers();

    // Start-up removes the connection profiles (profile type 4) from the users table.
    void delete_connection_profiles();

    void setBusyTimeoutMs(int ms) { m_busyTimeoutMs = ms; }

    // Runs before a handle's connection closes: statements prepared on it must go first, as a
    // connection with live statements cannot close.
    void setBeforeClose(std::function<void(Handle)> beforeClose) { m_beforeClose = std::move(beforeClose); }

private:
    struct Slot
    {
        const char* file;
        const char* temporary;
        const char* operation;
        bool fullSync;
        std::unique_ptr<SQLite::Database> db;
    };

    void compact(Handle h);
    void compactInto(Handle h, const QString& file, const QString& temporary);
    QString temporaryPath(Handle h) const;
    void settleLeftover(Handle h);
    void keepAside(const QString& operation, const QString& temporary);

    AppState& m_state;
    int m_busyTimeoutMs;
    std::array<Slot, 4> m_slots;
    std::function<void(Handle)> m_beforeClose;
    bool m_messageFlushesDeferred = false;
};

// True when a process other than this one has the SQLite file open: every connection to a file
// in WAL mode holds a shared lock on the dead-man-switch byte of its "-shm" file.
bool heldByAnotherProcess(const QString& path);
