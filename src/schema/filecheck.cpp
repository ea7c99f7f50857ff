#include "schema/filecheck.h"

#include "common/appstate.h"
#include "common/eventlog.h"
#include "common/fileexists.h"
#include "schema/dbfile.h"

#include <QFile>

#include <filesystem>
#include <system_error>
#include <vector>

namespace schema {

namespace {

const char* const kCompanions[] = {"", "-wal", "-shm"};

void log(AppState& state, const QString& text)
{
    if (state.log)
        state.log->Writelog(text);
}

void runOnce(AppState& state, const QString& path, const FileCheckKind& kind, int busyTimeoutMs,
             const std::function<void(SQLite::Database&)>& body)
{
    const bool exists = state.log ? is_file(*state.log, path) : QFile::exists(path);
    std::unique_ptr<SQLite::Database> db = openDatabase(path, !exists, busyTimeoutMs);
    if (!exists) {
        if (kind.setsRegistrationMode)
            state.registration_mode = true;
        if (kind.logsCreation)
            log(state, QLatin1String(kind.errorPrefix) + QLatin1String(" Creating New ") + path);
    }
    body(*db);
}

} // namespace

void setAside(const QString& path)
{
    namespace fs = std::filesystem;
    const std::string base = QFile::encodeName(path).toStdString();
    std::vector<std::pair<fs::path, fs::path>> moved;
    try {
        for (const char* suffix : kCompanions) {
            const fs::path from = base + suffix;
            const fs::path to = base + ".corrupted" + suffix;
            if (fs::exists(fs::symlink_status(from))) {
                fs::rename(from, to);
                moved.emplace_back(from, to);
            } else {
                fs::remove(to);
            }
        }
    } catch (const fs::filesystem_error&) {
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
            std::error_code ignored;
            fs::rename(it->second, it->first, ignored);
        }
        throw;
    }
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
    try {
        runOnce(state, path, kind, busyTimeoutMs, body);
        return;
    } catch (const std::exception& e) {
        if (!isDamage(e))
            throw;
        if (kind.isSystem)
            state.system_db_rebuilt = true;
        log(state, QLatin1String(kind.errorPrefix) + QLatin1String(" Error on ") + path +
                       QLatin1String(", ") + QString::fromUtf8(e.what()));
        setAside(path);
    }
    runOnce(state, path, kind, busyTimeoutMs, body);
}

} // namespace schema
