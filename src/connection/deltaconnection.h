#pragma once

#include <QString>

#include <SQLiteCpp/Database.h>
#include <atomic>
#include <functional>
#include <memory>

// A connection of its own to the core client file for the SQL that the server pushes. It can
// reach that one file and nothing else: an authorizer refuses ATTACH and DETACH, PRAGMA,
// creating or dropping triggers (the schema's validation triggers stay, and still fire),
// transaction control, and loading extensions; a record holds one statement.
class DeltaConnection
{
public:
    // Throws when the file cannot be opened. Once *cancel turns true (from any thread) the
    // statement under way fails as interrupted and cancelled() holds.
    DeltaConnection(const QString& coreFile, int busyTimeoutMs, const std::atomic<bool>* cancel = nullptr);
    ~DeltaConnection();
    DeltaConnection(const DeltaConnection&) = delete;
    DeltaConnection& operator=(const DeltaConnection&) = delete;

    // The block's statements share one transaction: one flush to disk for the whole block.
    void begin();
    // False when there was nothing left to commit (the transaction was already lost).
    bool commit();
    // Ends the transaction, if one is still open, undoing it; never fails.
    void rollback();
    // True when a failure rolled the whole transaction back (a full disk, an I/O error); what
    // ran before it is then undone too.
    bool transactionLost() const;

    // Whether a statement created, altered or dropped a table: its validation triggers may
    // have gone with it.
    bool schemaChanged() const { return m_schemaChanged; }

    // Runs one statement; false with the engine's (or the authorizer's) reason in error.
    bool execute(const QString& statement, QString* error);

    bool cancelled() const { return m_cancel && m_cancel->load(); }

    // Our own writes, outside the authorizer and the cancel: they must go through also when
    // the run was cancelled.
    void trusted(const std::function<void(SQLite::Database&)>& work);

    // The authorizer's verdict, public for its C callback.
    int authorize(int action, const char* arg1, const char* arg2);

private:
    void guard(bool on);

    std::unique_ptr<SQLite::Database> m_db;
    const std::atomic<bool>* m_cancel;
    bool m_inTransaction = false;
    QString m_refusal;
    QString m_droppingTable;
    bool m_schemaChanged = false;
};
