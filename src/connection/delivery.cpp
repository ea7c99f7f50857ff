/*
 * Installs delivered system database files listed in the delivery catalogue of the core database.
 * process_software_delivery closes the system database, reads the pending rows, and calls install
 * for a row whose file is present with the announced size. install builds a candidate copy through
 * prepare, which converts and checks it, and replaceSystemFile then swaps it in after keeping a
 * backup. The system database must stay closed until the loop is over, and is opened again and
 * compacted at the end.
 */
#include "connection/delivery.h"

#include "common/appstate.h"
#include "common/eventlog.h"
#include "connection/mdbimport.h"
#include "localdb/localdatabases.h"
#include "schema/dbfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/Statement.h>
#include <cstdio>
#include <vector>

namespace {

QByteArray header(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty header, which matches neither format, so prepare
    // refuses it as no database.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(32);
}

bool isSqliteFile(const QByteArray& head)
{
    // The literal counts its written zero byte, so all 16 bytes of the SQLite signature are
    // compared.
    return head.startsWith(QByteArrayLiteral("SQLite format 3\0"));
}

// Jet 3 and 4 files, and the later engine's.
bool isAccessFile(const QByteArray& head)
{
    // The engine's name takes the 15 bytes from offset 4. A shorter file gives a shorter piece,
    // which equals neither name.
    const QByteArray kind = head.mid(4, 15);
    return kind == "Standard Jet DB" || kind == "Standard ACE DB";
}

// Integrity and the required tables; the reason of a refusal otherwise.
QString soundness(SQLite::Database& db)
{
    SQLite::Statement check(db, "PRAGMA integrity_check");
    QStringList problems;
    while (check.executeStep()) {
        const QString line = QString::fromStdString(check.getColumn(0).getString());
        if (line != QLatin1String("ok"))
            problems << line;
    }
    // Three problems are enough for the log line; a badly damaged file can list many more.
    if (!problems.isEmpty())
        return QStringLiteral("integrity check failed: ") + problems.mid(0, 3).join(QStringLiteral("; "));
    const QStringList missing = schema::missingTables(db, QStringLiteral("kv_system.mdb"));
    if (!missing.isEmpty())
        return QStringLiteral("required tables missing: ") + missing.join(QStringLiteral(", "));
    return {};
}

} // namespace

bool is_plain_file_name(const QString& name)
{
    // Two dots are refused anywhere in the name, so "a..b" fails as well as "../b".
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
            c == u'>' || c == u'|' || c.unicode() < 32)
            return false;
    }
    return true;
}

SoftwareDelivery::SoftwareDelivery(AppState& state, LocalDatabases& databases)
    : m_state(state), m_databases(databases)
{
}

QString SoftwareDelivery::folder() const
{
    return m_state.appSettings.SysPath + QStringLiteral("Software Delivery/");
}

bool SoftwareDelivery::swd_has_pending()
{
    try {
        // A catalogue that cannot be read counts as having work pending, here and in the catch
        // below, so true does not prove that a row exists.
        if (!m_databases.db_core())
            return true;
        SQLite::Statement query(*m_databases.db_core(),
                                "SELECT * FROM c_software_delivery_catalogue WHERE swd_processed = FALSE ");
        return query.executeStep();
    } catch (const std::exception&) {
        return true;
    }
}

void SoftwareDelivery::process_software_delivery()
{
    // The file is about to be replaced, which must not happen under a connection of our own.
    m_databases.close(LocalDatabases::System);
    std::vector<Pending> pending;
    try {
        if (m_databases.db_core()) {
            SQLite::Statement query(
                *m_databases.db_core(),
                "SELECT rowid, swd_filename, swd_filesize FROM c_software_delivery_catalogue "
                "WHERE swd_processed = FALSE ORDER BY swd_file_seq");
            while (query.executeStep()) {
                const SQLite::Column size = query.getColumn(2);
                // The rows are copied out first because the loop below deletes from the same
                // table. A missing size becomes -1, which no file length equals, so such a row is
                // never installed.
                pending.push_back({query.getColumn(0).getInt64(),
                                   QString::fromStdString(query.getColumn(1).getString()),
                                   size.isNull() ? -1 : size.getInt64()});
            }
        }
    } catch (const std::exception&) {
        // A list read halfway is dropped as a whole; its rows stay in the catalogue for the next
        // call.
        pending.clear();
    }
    const QString target = m_databases.path(LocalDatabases::System);
    for (const Pending& row : pending) {
        const QString source = folder() + row.fileName;
        m_state.log->Writelog(QStringLiteral("process_software_delivery() Source = ") + cutForLog(source));
        // A name that reaches outside the folder, or a link put in the file's place, counts as no file.
        const QFileInfo info(source);
        const qint64 length =
            is_plain_file_name(row.fileName) && info.isFile() && !info.isSymLink() ? info.size() : 0;
        // A row announcing 4096 bytes with a file of 4000 is passed over, and so is an empty or
        // missing file, whose length is 0.
        if (length != 0 && length == row.fileSize) {
            m_state.log->Writelog(QStringLiteral("process_software_delivery() Destination = ") + target);
            QString reason;
            if (!install(source, &reason))
                m_state.log->Writelog(QStringLiteral("process_software_delivery() ") + source +
                                      QStringLiteral(" not installed, ") + reason);
        }
        // The row goes whether or not the file was installed, so a rejected delivery is not tried
        // again at each call.
        try {
            SQLite::Statement remove(*m_databases.db_core(),
                                     "DELETE FROM c_software_delivery_catalogue WHERE rowid = ?");
            remove.bind(1, static_cast<int64_t>(row.rowid));
            remove.exec();
        } catch (const std::exception&) {
        }
    }
    try {
        m_databases.open(LocalDatabases::System);
    } catch (const std::exception&) {
    }
    m_databases.db_compact_and_repair_system();
}

bool SoftwareDelivery::install(const QString& source, QString* reason)
{
    const QString candidate = m_state.appSettings.SysPath + QStringLiteral("kv_system_delivered.tmp");
    // Leftovers of an interrupted run must go first, since QFile::copy in prepare does not
    // overwrite an existing file.
    schema::removeWithCompanions(candidate);
    const bool ok = prepare(source, candidate, reason) && replaceSystemFile(candidate, reason);
    // After a success the candidate has been renamed away and this clears companions at most;
    // after a failure it removes the rejected copy.
    schema::removeWithCompanions(candidate);
    return ok;
}

bool SoftwareDelivery::prepare(const QString& source, const QString& candidate, QString* reason)
{
    const QByteArray head = header(source);
    try {
        if (isSqliteFile(head)) {
            if (!QFile::copy(source, candidate)) {
                *reason = QStringLiteral("cannot copy the file");
                return false;
            }
        } else if (!isAccessFile(head)) {
            *reason = QStringLiteral("not a database file");
            return false;
        }
        // The flag is true for an Access source, where no candidate file exists yet and the import
        // fills a new one. The connection closes when prepare returns, before the candidate is
        // renamed.
        auto db = schema::openDatabase(candidate, !isSqliteFile(head), schema::kDefaultBusyTimeoutMs);
        if (isAccessFile(head) && !mdbimport::importAccessFile(source, *db, reason))
            return false;
        *reason = soundness(*db);
        // An empty reason means that soundness found nothing to object to.
        return reason->isEmpty();
    } catch (const std::exception& e) {
        *reason = QString::fromUtf8(e.what());
        return false;
    }
}

bool SoftwareDelivery::replaceSystemFile(const QString& candidate, QString* reason)
{
    const QString target = m_databases.path(LocalDatabases::System);
    // A log of the old file left behind would be played into the new one at its next open.
    if (QFileInfo::exists(target + QLatin1String("-wal")) || heldByAnotherProcess(target)) {
        *reason = QStringLiteral("the system database is open in another process");
        return false;
    }
    if (QFileInfo::exists(target)) {
        // The previous backup has to be removed because the copy does not overwrite. Without a
        // fresh backup the old system file is not replaced.
        const QString backup = target + QStringLiteral(".bak");
        QFile::remove(backup);
        if (!QFile::copy(target, backup)) {
            *reason = QStringLiteral("cannot keep a backup of the system database");
            return false;
        }
    }
    // On POSIX systems a rename replaces the target in one step, so an interruption leaves either
    // the old file or the new one, never a partial one.
    if (std::rename(QFile::encodeName(candidate).constData(), QFile::encodeName(target).constData()) != 0) {
        *reason = QStringLiteral("cannot put the file in place");
        return false;
    }
    // The shared-memory index belonged to the old file; SQLite builds a new one when it needs it.
    QFile::remove(target + QLatin1String("-shm"));
    return true;
}
