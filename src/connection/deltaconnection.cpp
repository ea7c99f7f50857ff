/*
 * Runs SQL text one statement at a time against a single SQLite file, with an authorizer and a
 * cancel poll hooked into the engine. While execute() prepares a statement, the engine calls back
 * into authorize(), which leaves its reason in m_refusal for execute() to report. begin(),
 * commit() and trusted() lift both hooks through guard() for their own work and put them back.
 * Whether a transaction is open is asked of the engine's autocommit state, since the engine can
 * end one by itself.
 */
#include "connection/deltaconnection.h"

#include <QFile>

#include <sqlite3.h>
#include <stdexcept>

namespace {

int authorizerCallback(void* self, int action, const char* arg1, const char* arg2, const char*, const char*)
{
    return static_cast<DeltaConnection*>(self)->authorize(action, arg1, arg2);
}

// Consulted every few thousand engine steps: a long statement notices a cancel in time.
int progressCallback(void* cancel)
{
    return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

constexpr int kProgressSteps = 10000;

QString text(const char* s)
{
    return s ? QString::fromUtf8(s) : QString();
}

// sqlite3_prepare_v2 compiles only the first statement and points tail behind it. "DELETE FROM a;
// " leaves a blank and passes, while "DELETE FROM a; DROP TABLE b" stops at the D. A trailing
// comment counts as more text too.
bool onlyBlanksAndSemicolons(const char* tail)
{
    for (; tail && *tail; ++tail) {
        if (*tail != ';' && *tail != ' ' && *tail != '\t' && *tail != '\r' && *tail != '\n')
            return false;
    }
    return true;
}

} // namespace

// Without the create flag a missing file is an error, not a new empty database.
DeltaConnection::DeltaConnection(const QString& coreFile, int busyTimeoutMs, const std::atomic<bool>* cancel)
    : m_db(std::make_unique<SQLite::Database>(QFile::encodeName(coreFile).toStdString(),
                                              SQLite::OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, busyTimeoutMs)),
      m_cancel(cancel)
{
    sqlite3* handle = m_db->getHandle();
    sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // The engine itself then refuses ATTACH, also while trusted() has lifted the authorizer.
    sqlite3_limit(handle, SQLITE_LIMIT_ATTACHED, 0);
    guard(true);
}

DeltaConnection::~DeltaConnection()
{
    rollback();
}

void DeltaConnection::guard(bool on)
{
    sqlite3* handle = m_db->getHandle();
    sqlite3_set_authorizer(handle, on ? authorizerCallback : nullptr, on ? this : nullptr);
    if (m_cancel)
        sqlite3_progress_handler(handle, kProgressSteps, on ? progressCallback : nullptr,
                                 on ? const_cast<std::atomic<bool>*>(m_cancel) : nullptr);
}

void DeltaConnection::trusted(const std::function<void(SQLite::Database&)>& work)
{
    guard(false);
    try {
        work(*m_db);
    } catch (...) {
        // Without this a throwing work function would leave later server statements unchecked.
        guard(true);
        throw;
    }
    guard(true);
}

int DeltaConnection::authorize(int action, const char* arg1, const char* arg2)
{
    switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        m_refusal = QStringLiteral("ATTACH and DETACH are not allowed in a database update");
        return SQLITE_DENY;
    case SQLITE_PRAGMA:
        m_refusal = QStringLiteral("PRAGMA is not allowed in a database update");
        return SQLITE_DENY;
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_TRIGGER:
        m_refusal = QStringLiteral("triggers may not be created or dropped by a database update");
        return SQLITE_DENY;
    case SQLITE_DROP_TRIGGER:
        // Dropping a table takes its triggers with it; that alone is allowed.
        if (!m_droppingTable.isEmpty() && text(arg2).compare(m_droppingTable, Qt::CaseInsensitive) == 0)
            return SQLITE_OK;
        m_refusal = QStringLiteral("triggers may not be created or dropped by a database update");
        return SQLITE_DENY;
    case SQLITE_DROP_TABLE:
        // Kept for the trigger callbacks that follow within the same DROP TABLE. execute() clears
        // it before each statement, so an earlier drop cannot permit a later DROP TRIGGER.
        m_droppingTable = text(arg1);
        m_schemaChanged = true;
        return SQLITE_OK;
    case SQLITE_CREATE_TABLE:
    case SQLITE_ALTER_TABLE:
        m_schemaChanged = true;
        return SQLITE_OK;
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        m_refusal = QStringLiteral("transaction control is not allowed in a database update");
        return SQLITE_DENY;
    case SQLITE_FUNCTION:
        if (text(arg2).compare(QLatin1String("load_extension"), Qt::CaseInsensitive) == 0) {
            m_refusal = QStringLiteral("extensions may not be loaded by a database update");
            return SQLITE_DENY;
        }
        return SQLITE_OK;
    default:
        return SQLITE_OK;
    }
}

void DeltaConnection::begin()
{
    // The authorizer refuses transaction control from the server's SQL, so ours goes around it.
    trusted([](SQLite::Database& db) { db.exec("BEGIN IMMEDIATE"); });
    // Reached only when BEGIN succeeded, because exec throws on failure.
    m_inTransaction = true;
}

// If COMMIT throws, for instance on a busy file, the transaction can still be open; rollback()
// then ends it, as it asks the engine and not m_inTransaction.
bool DeltaConnection::commit()
{
    m_inTransaction = false;
    if (sqlite3_get_autocommit(m_db->getHandle()))
        return false;
    trusted([](SQLite::Database& db) { db.exec("COMMIT"); });
    return true;
}

void DeltaConnection::rollback()
{
    m_inTransaction = false;
    if (sqlite3_get_autocommit(m_db->getHandle()))
        return;
    guard(false);
    // The C call reports failure by return value, so nothing is thrown from the destructor, which
    // comes through here.
    sqlite3_exec(m_db->getHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
    guard(true);
}

bool DeltaConnection::transactionLost() const
{
    return m_inTransaction && sqlite3_get_autocommit(m_db->getHandle());
}

bool DeltaConnection::execute(const QString& statement, QString* error)
{
    sqlite3* handle = m_db->getHandle();
    const QByteArray sql = statement.toUtf8();
    m_refusal.clear();
    m_droppingTable.clear();
    if (cancelled()) {
        *error = QStringLiteral("interrupted");
        return false;
    }
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &stmt, &tail);
    // Blank text or a lone comment compiles without error to no statement at all.
    if (rc == SQLITE_OK && !stmt) {
        *error = QStringLiteral("the record holds no statement");
        return false;
    }
    if (rc == SQLITE_OK && !onlyBlanksAndSemicolons(tail)) {
        sqlite3_finalize(stmt);
        *error = QStringLiteral("a record may hold only one statement");
        return false;
    }
    if (rc == SQLITE_OK) {
        do {
            // Rows are discarded; stepping on to the end is what completes the statement.
            rc = sqlite3_step(stmt);
        } while (rc == SQLITE_ROW);
        if (rc == SQLITE_DONE)
            rc = SQLITE_OK;
    }
    // A refusal replaces the engine's general text. The message is read before finalizing, while
    // it still belongs to this failure.
    if (rc != SQLITE_OK)
        *error = m_refusal.isEmpty() ? QString::fromUtf8(sqlite3_errmsg(handle)) : m_refusal;
    sqlite3_finalize(stmt);
    return rc == SQLITE_OK;
}
