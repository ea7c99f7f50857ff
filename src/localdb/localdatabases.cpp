#include "localdb/localdatabases.h"

#include "common/appstate.h"
#include "common/clock.h"
#include "common/eventlog.h"
#include "common/prompt.h"
#include "schema/dbfile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace {

// The lock byte that every WAL connection holds shared: 120 + 8 in the -shm file of the unix VFS.
constexpr qint64 kShmDeadManSwitch = 128;

void fsyncPath(const QString& path, bool directory)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), (directory ? O_DIRECTORY : 0) | O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

std::runtime_error failure(const QString& text)
{
    return std::runtime_error(text.toStdString());
}

// A copy cut short before its first page reached the disk lists no table: it holds nothing.
// Read only, as it may be the only copy of its data.
bool holdsNothing(const QString& path)
{
    try {
        SQLite::Database db(QFile::encodeName(path).toStdString(),
                            SQLite::OPEN_READONLY | SQLite::OPEN_NOFOLLOW);
        SQLite::Statement tables(db, "SELECT count(*) FROM sqlite_schema");
        return tables.executeStep() && tables.getColumn(0).getInt() == 0;
    } catch (const std::exception&) {
        return false;
    }
}

// SQLite's quick check reads every page of the file and finds each well formed; it finds an empty
// file, or one that lost its tables, as well formed too, so the file must also hold its tables.
// The file is opened as every connection of ours opens it: a read-only one would leave its -wal
// behind.
bool isWhole(const QString& path, int busyTimeoutMs)
{
    try {
        SQLite::Database db(QFile::encodeName(path).toStdString(),
                            SQLite::OPEN_READWRITE | SQLite::OPEN_NOFOLLOW, busyTimeoutMs);
        SQLite::Statement check(db, "PRAGMA quick_check(1)");
        return check.executeStep() && check.getColumn(0).getString() == "ok" &&
               schema::missingTables(db, QFileInfo(path).fileName()).isEmpty();
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

bool heldByAnotherProcess(const QString& path)
{
    // The kernel's lock table is read rather than probed with fcntl: opening and closing a
    // descriptor of the file would drop every lock this process holds on it.
    struct stat info = {};
    if (::stat(QFile::encodeName(path + QLatin1String("-shm")).constData(), &info) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QString inode = QStringLiteral("%1:%2:%3")
                              .arg(major(info.st_dev), 2, 16, QLatin1Char('0'))
                              .arg(minor(info.st_dev), 2, 16, QLatin1Char('0'))
                              .arg(info.st_ino);
    const qint64 self = ::getpid();
    for (const QByteArray& raw : locks.readAll().split('\n')) {
        // "1: POSIX  ADVISORY  READ 1234 08:01:5678 128 128"; a blocked request has a "->" field.
        const QStringList f = QString::fromLatin1(raw).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const int at = f.indexOf(inode);
        if (at < 2 || at + 2 >= f.size() || f.contains(QStringLiteral("->")))
            continue;
        const qint64 start = f[at + 1].toLongLong();
        const bool toEnd = f[at + 2] == QLatin1String("EOF");
        const qint64 end = f[at + 2].toLongLong();
        if (f[at - 1].toLongLong() != self && start <= kShmDeadManSwitch &&
            (toEnd || end >= kShmDeadManSwitch))
            return true;
    }
    return false;
}

LocalDatabases::LocalDatabases(AppState& state)
    : m_state(state), m_busyTimeoutMs(schema::kDefaultBusyTimeoutMs),
      m_slots{{
          {"kv_system.mdb", "kv_system_new.mdb", "db_compact_and_repair_system", false, nullptr},
          {"kv_core_client.mdb", "kv_core_client_new.mdb", "db_compact_and_repair_core", false, nullptr},
          // An alert that was stored must survive a power cut.
          {"kv_message.mdb", "kv_message_new.mdb", "db_compact_and_repair_messages", true, nullptr},
          {"kv_archive.mdb", "kv_archive_new.mdb", "db_compact_and_repair_archive", false, nullptr},
      }}
{
}

LocalDatabases::~LocalDatabases() = default;

QString LocalDatabases::path(Handle h) const
{
    return m_state.appSettings.SysPath + QLatin1String(m_slots[h].file);
}

QString LocalDatabases::temporaryPath(Handle h) const
{
    return m_state.appSettings.SysPath + QLatin1String(m_slots[h].temporary);
}

void LocalDatabases::close(Handle h)
{
    if (m_slots[h].db && m_beforeClose)
        m_beforeClose(h);
    // The commits made since flushes were deferred are all in the write-ahead log.
    if (h == Message && std::exchange(m_messageFlushesDeferred, false))
        fsyncPath(path(Message) + QStringLiteral("-wal"), false);
    m_slots[h].db.reset();
}

void LocalDatabases::deferMessageFlushes()
{
    SQLite::Database* db = db_message();
    if (!db || !m_slots[Message].fullSync || m_messageFlushesDeferred)
        return;
    try {
        db->exec("PRAGMA synchronous = NORMAL");
        m_messageFlushesDeferred = true;
    } catch (const std::exception& e) {
        m_state.log->Writelog(QLatin1String("deferMessageFlushes() error - ") + QString::fromUtf8(e.what()));
    }
}

void LocalDatabases::open(Handle h)
{
    close(h);
    m_slots[h].db = schema::openDatabase(path(h), false, m_busyTimeoutMs, m_slots[h].fullSync);
}

void LocalDatabases::db_public_connect()
{
    m_state.log->Writelog(QStringLiteral("db_public_connect() Connecting to Local Databases"));
    QString lastFailure;
    for (Handle h : {Core, Message, Archive}) {
        try {
            open(h);
        } catch (const std::exception& e) {
            lastFailure = QString::fromUtf8(e.what());
        }
    }
    if (!QFileInfo::exists(path(System))) {
        m_state.log->Writelog(QLatin1String("db_public_connect() ") + m_state.appSettings.SysPath +
                              QLatin1String("/kv_system.mdb DOES NOT EXIST"));
    } else {
        try {
            open(System);
        } catch (const std::exception& e) {
            lastFailure = QString::fromUtf8(e.what());
        }
    }
    if (!lastFailure.isEmpty()) {
        m_state.log->Writelog(QLatin1String("db_public_connect() error - ") + lastFailure);
        if (m_state.prompt)
            m_state.prompt->inform(Prompt::Icon::Critical, QStringLiteral("db_public_connect"), lastFailure);
    }
}

void LocalDatabases::db_public_disconnect()
{
    m_state.log->Writelog(QStringLiteral("db_public_disconnect() Disconnecting from Local Databases"));
    for (Handle h : {Archive, Message, Core})
        close(h);
    if (!QFileInfo::exists(path(System))) {
        m_state.log->Writelog(QLatin1String("db_public_disconnect() ") + m_state.appSettings.SysPath +
                              QLatin1String("/kv_system.mdb DOES NOT EXIST"));
        return;
    }
    close(System);
}

void LocalDatabases::db_compact_and_repair_archive()
{
    compact(Archive);
}
void LocalDatabases::db_compact_and_repair_core()
{
    compact(Core);
}
void LocalDatabases::db_compact_and_repair_messages()
{
    compact(Message);
}
void LocalDatabases::db_compact_and_repair_system()
{
    compact(System);
}

void LocalDatabases::compact(Handle h)
{
    const QString operation = QLatin1String(m_slots[h].operation);
    const QString file = path(h);
    const QString temporary = temporaryPath(h);
    m_state.log->Writelog(operation + QLatin1String(": START"));
    try {
        settleLeftover(h);
        try {
            compactInto(h, file, temporary);
        } catch (const std::exception&) {
            schema::removeWithCompanions(temporary);
            throw;
        }
    } catch (const std::exception& e) {
        m_state.log->Writelog(operation + QLatin1String(": error - ") + QString::fromUtf8(e.what()));
    }
    // A closed handle would drop every later write (a closed message file, every alert), so the
    // file is opened again whatever happened above.
    if (!m_slots[h].db) {
        try {
            open(h);
        } catch (const std::exception& e) {
            m_state.log->Writelog(operation + QLatin1String(": error - ") + QString::fromUtf8(e.what()));
        }
    }
    m_state.log->Writelog(operation + QLatin1String(": FINISHED"));
}

void LocalDatabases::settleLeftovers()
{
    for (Handle h : {Archive, Core, Message, System}) {
        try {
            settleLeftover(h);
        } catch (const std::exception& e) {
            m_state.log->Writelog(QLatin1String(m_slots[h].operation) + QLatin1String(": error - ") +
                                  QString::fromUtf8(e.what()));
        }
    }
}

void LocalDatabases::settleLeftover(Handle h)
{
    const QString operation = QLatin1String(m_slots[h].operation);
    const QString temporary = temporaryPath(h);
    const QFileInfo found(temporary);
    if (!found.exists() && !found.isSymLink())
        return;
    // Only a file can hold data; a link or anything else in the way is simply removed.
    if (!found.isFile() || found.isSymLink()) {
        if (!QFile::remove(temporary))
            throw failure(QStringLiteral("cannot delete ") + temporary);
        return;
    }
    const QString file = path(h);
    // Another instance sharing the data folder may be compacting into that very name now.
    if (heldByAnotherProcess(file))
        throw failure(QStringLiteral("database is open in another process"));
    QString why;
    if (holdsNothing(temporary))
        why = QStringLiteral("it is empty");
    else if (isWhole(file, m_busyTimeoutMs))
        why = file + QLatin1String(" is whole");
    if (why.isEmpty()) {
        keepAside(operation, temporary);
        return;
    }
    if (!schema::removeWithCompanions(temporary))
        throw failure(QStringLiteral("cannot delete ") + temporary);
    m_state.log->Writelog(operation + QLatin1String(": leftover ") + temporary + QLatin1String(" removed, ") +
                          why);
}

void LocalDatabases::keepAside(const QString& operation, const QString& temporary)
{
    const QFileInfo found(temporary);
    const QDateTime now = m_state.clock ? m_state.clock->now() : QDateTime::currentDateTime();
    const QString stem = m_state.appSettings.SysPath + found.completeBaseName() + QLatin1Char('_') +
                         now.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString aside = stem + QLatin1String(".mdb");
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = stem + QLatin1Char('_') + QString::number(n) + QLatin1String(".mdb");
    if (!QFile::rename(temporary, aside))
        throw failure(QStringLiteral("cannot set aside ") + temporary);
    for (const char* companion : schema::kCompanions)
        QFile::rename(temporary + QLatin1String(companion), aside + QLatin1String(companion));
    m_state.log->Writelog(operation + QLatin1String(": leftover ") + temporary + QLatin1String(" kept as ") +
                          aside);
}

void LocalDatabases::compactInto(Handle h, const QString& file, const QString& temporary)
{
    close(h);
    // Replacing a file that another instance has open (two instances share the data folder in
    // Citrix mode) would leave that instance writing to a file nobody reads.
    if (heldByAnotherProcess(file))
        throw failure(QStringLiteral("database is open in another process"));
    if (!QFileInfo::exists(file))
        throw failure(QStringLiteral("cannot open ") + file);
    {
        auto source = schema::openDatabase(file, false, m_busyTimeoutMs);
        SQLite::Statement vacuum(*source, "VACUUM INTO ?");
        vacuum.bind(1, QFile::encodeName(temporary).toStdString());
        vacuum.exec();
    }
    // Our last connection has gone: its close checkpointed and removed the -wal. One left behind
    // means another process opened the file meanwhile.
    if (QFileInfo::exists(file + QLatin1String("-wal")) || heldByAnotherProcess(file))
        throw failure(QStringLiteral("database is open in another process"));
    // The copy is made a WAL file like the others before it takes the file's place; the header
    // change also forces the copy to disk.
    {
        SQLite::Database copy(QFile::encodeName(temporary).toStdString(), SQLite::OPEN_READWRITE);
        copy.exec("PRAGMA journal_mode = WAL");
    }
    fsyncPath(temporary, false);
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(file).constData()) != 0)
        throw failure(QStringLiteral("cannot rename ") + temporary);
    fsyncPath(m_state.appSettings.SysPath, true);
}

void LocalDatabases::delete_connection_profiles()
{
    if (!db_system())
        throw std::runtime_error("kv_system.mdb is not open");
    db_system()->exec("DELETE FROM c_users WHERE profile_type = 4");
}
