#include "schema/filecheck.h"

#include "common/appstate.h"
#include "common/eventlog.h"
#include "common/fileexists.h"
#include "common/prompt.h"
#include "schema/dbfile.h"

#include <QFile>
#include <QSaveFile>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <filesystem>
#include <sqlite3.h>
#include <system_error>

namespace schema {

namespace {

void log(AppState& state, const QString& text)
{
    if (state.log)
        state.log->Writelog(text);
}

std::filesystem::path fsPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// The damage test of the file's first table, on a read-only connection: it neither folds the
// -wal into the file nor deletes it, so a damaged file can still be kept as it was found. Only
// damage leaves this test; anything else is left to the read-write check that follows.
void probeReadOnly(AppState& state, const QString& path, const FileCheckKind& kind, int busyTimeoutMs)
{
    try {
        SQLite::Database db(QFile::encodeName(path).toStdString(),
                            SQLite::OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, busyTimeoutMs);
        const QStringList tables = loadTableNames(db);
        if (!kind.firstTable || !tables.contains(QLatin1String(kind.firstTable)))
            return;
        try {
            SQLite::Statement columns(db, "SELECT name FROM pragma_table_info(?)");
            columns.bind(1, kind.firstTable);
            while (columns.executeStep()) {
            }
            SQLite::Statement row(db, QStringLiteral("SELECT * FROM \"%1\" LIMIT 1")
                                          .arg(QLatin1String(kind.firstTable))
                                          .toStdString());
            row.executeStep();
        } catch (const SQLite::Exception& e) {
            if (!isDamage(e.getErrorCode()))
                return;
            state.db_corrupted = true;
            raiseIfCorrupted(state, kind, path);
        }
    } catch (const SQLite::Exception& e) {
        if (isDamage(e.getErrorCode()))
            throw;
    }
}

void runOnce(AppState& state, const QString& path, const FileCheckKind& kind, int busyTimeoutMs,
             const std::function<void(SQLite::Database&)>& body)
{
    const bool exists = state.log ? is_file(*state.log, path) : QFile::exists(path);
    if (exists)
        probeReadOnly(state, path, kind, busyTimeoutMs);
    std::unique_ptr<SQLite::Database> db = openDatabase(path, !exists, busyTimeoutMs);
    // Should damage show only further on, the file and the -wal found stay as they were: the
    // check's own small writes never fold the -wal into the file.
    db->exec("PRAGMA wal_autocheckpoint = 0");
    if (!exists) {
        if (kind.setsRegistrationMode)
            state.registration_mode = true;
        if (kind.logsCreation)
            log(state, QLatin1String(kind.errorPrefix) + QLatin1String(" Creating New ") + path);
    }
    try {
        body(*db);
    } catch (...) {
        sqlite3_db_config(db->getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        throw;
    }
}

// A failure handed to the caller names the file: "unable to open database file" alone leaves
// the operator guessing which of the four it was.
[[noreturn]] void passOn(const QString& path, const std::exception& failure)
{
    throw std::runtime_error((path + QLatin1String(": ") + QString::fromUtf8(failure.what())).toStdString());
}

void tellOperator(AppState& state, const QString& path, const FileCheckKind& kind, bool damaged,
                  const QString& description)
{
    if (!state.prompt)
        return;
    const QString found = damaged ? QStringLiteral("The local database file %1 is damaged (%2).")
                                  : QStringLiteral("The local database file %1 cannot be used (%2).");
    state.prompt->inform(Prompt::Icon::Warning, QLatin1String(product::kProductName),
                         found.arg(path, description) + QLatin1Char(' ') +
                             QStringLiteral("It was kept as %1, and a new, empty file has taken its place.")
                                 .arg(path + QLatin1String(".corrupted")) +
                             QLatin1Char(' ') + QLatin1String(kind.lostWithIt));
}

} // namespace

FoundFile noteFound(const QString& path)
{
    FoundFile found;
    found.wal = QFile::exists(path + QLatin1String("-wal"));
    QFile shm(path + QLatin1String("-shm"));
    if (shm.open(QIODevice::ReadOnly)) {
        found.shm = true;
        found.shmBytes = shm.readAll();
    }
    return found;
}

void setAside(const QString& path, const FoundFile& found)
{
    namespace fs = std::filesystem;
    const QString copy = path + QLatin1String(".corrupted");
    const auto move = [](const QString& from, const QString& to) { fs::rename(fsPath(from), fsPath(to)); };
    const auto drop = [](const QString& file) { fs::remove(fsPath(file)); };

    move(path, copy);
    try {
        if (found.wal)
            move(path + QLatin1String("-wal"), copy + QLatin1String("-wal"));
        else
            drop(copy + QLatin1String("-wal"));
    } catch (const fs::filesystem_error&) {
        std::error_code ignored;
        fs::rename(fsPath(copy), fsPath(path), ignored);
        throw;
    }
    // The -shm is written from the bytes found; the one on disk may have been rewritten by the
    // read-only test. Failing to keep it loses nothing: the -wal holds the data it indexes.
    if (found.shm) {
        QSaveFile shm(copy + QLatin1String("-shm"));
        if (shm.open(QIODevice::WriteOnly)) {
            shm.write(found.shmBytes);
            shm.commit();
        }
    } else {
        std::error_code ignored;
        fs::remove(fsPath(copy + QLatin1String("-shm")), ignored);
    }
    // Companions made by our own opens must not be read with the new file.
    drop(path + QLatin1String("-wal"));
    drop(path + QLatin1String("-shm"));
}

void raiseIfCorrupted(AppState& state, const FileCheckKind& kind, const QString& path)
{
    if (!state.db_corrupted)
        return;
    log(state, QLatin1String(kind.damagePrefix) + QLatin1String(" DATABASE CORUPPTED ") + path);
    state.db_corrupted = false;
    throw DatabaseDamaged();
}

void runFileCheck(AppState& state, const QString& path, const FileCheckKind& kind, int busyTimeoutMs,
                  const std::function<void(SQLite::Database&)>& body)
{
    const FoundFile found = noteFound(path);
    bool damaged = false;
    QString description;
    try {
        runOnce(state, path, kind, busyTimeoutMs, body);
        return;
    } catch (const std::exception& e) {
        damaged = isDamage(e);
        if (!damaged && !dynamic_cast<const FileUnusable*>(&e))
            passOn(path, e);
        description = QString::fromUtf8(e.what());
        if (kind.isSystem)
            state.system_db_rebuilt = true;
        log(state, QLatin1String(kind.errorPrefix) + QLatin1String(" Error on ") + path +
                       QLatin1String(", ") + description);
    }
    try {
        setAside(path, found);
        runOnce(state, path, kind, busyTimeoutMs, body);
    } catch (const std::exception& e) {
        passOn(path, e);
    }
    tellOperator(state, path, kind, damaged, description);
}

} // namespace schema
