#include "schema/dbfile.h"

#include "schema/rules.h"

#include <QFile>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>
#include <string>
#include <utility>

namespace schema {

namespace {

// The value PRAGMA synchronous reads for NORMAL; FULL and EXTRA read higher.
constexpr int kSyncNormal = 1;

class Procedure
{
public:
    explicit Procedure(SQLite::Database& db) : m_db(db) {}

    // Runs one step; a refused or damaged step is remembered as the last failure and passed over.
    template <typename Step> bool attempt(Step&& step)
    {
        try {
            step();
            return true;
        } catch (const SQLite::Exception& e) {
            // What the Access engine also refused and passed over: an existing column, table or
            // index, or an index that the stored rows violate.
            const int code = e.getErrorCode();
            if (!isRefusal(code) && !isDamage(code))
                throw;
            m_lastFailure = code;
            return false;
        }
    }
    bool damaged() const { return isDamage(m_lastFailure); }
    void exec(const QString& sql) { m_db.exec(sql.toStdString()); }

private:
    SQLite::Database& m_db;
    int m_lastFailure = 0;
};

QString columnSql(const ColumnDef& c)
{
    QString sql = quoted(QLatin1String(c.name)) + QLatin1Char(' ') + declaredType(c);
    if (c.type == ColumnType::Text || c.type == ColumnType::Memo)
        sql += QLatin1String(" COLLATE NOCASE");
    // A Boolean is never empty: new rows, and rows stored before the column was added, read False.
    if (c.type == ColumnType::Boolean)
        sql += QLatin1String(" DEFAULT 0");
    return sql;
}

QStringList storedColumns(SQLite::Database& db, const QString& table)
{
    QStringList names;
    SQLite::Statement info(db, "SELECT name FROM pragma_table_info(?)");
    info.bind(1, table.toStdString());
    while (info.executeStep())
        names << QString::fromStdString(info.getColumn(0).getString());
    return names;
}

} // namespace

std::unique_ptr<SQLite::Database> openDatabase(const QString& path, bool create, int busyTimeoutMs,
                                               bool fullSync)
{
    int flags = SQLite::OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW;
    if (create)
        flags |= SQLite::OPEN_CREATE;
    auto db = std::make_unique<SQLite::Database>(path.toStdString(), flags, busyTimeoutMs);
    db->exec("PRAGMA journal_mode = WAL");
    db->exec(fullSync ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL");
    return db;
}

RebuildTransaction::RebuildTransaction(SQLite::Database& db) : m_db(db)
{
    if (!sqlite3_get_autocommit(db.getHandle()))
        return;
    m_sync = db.execAndGet("PRAGMA synchronous").getInt();
    if (m_sync > kSyncNormal)
        db.exec("PRAGMA synchronous = NORMAL");
    try {
        db.exec("BEGIN");
    } catch (...) {
        restoreSync();
        throw;
    }
    m_open = true;
}

RebuildTransaction::~RebuildTransaction()
{
    try {
        commit();
    } catch (const std::exception&) {
        // Rolled back: the rows are rebuilt the next time they are found missing.
    }
}

void RebuildTransaction::commit()
{
    if (!std::exchange(m_open, false)) {
        restoreSync();
        return;
    }
    try {
        m_db.exec("COMMIT");
    } catch (...) {
        sqlite3_exec(m_db.getHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
        restoreSync();
        throw;
    }
    restoreSync();
}

void RebuildTransaction::restoreSync()
{
    const int sync = std::exchange(m_sync, -1);
    if (sync > kSyncNormal)
        sqlite3_exec(m_db.getHandle(), ("PRAGMA synchronous = " + std::to_string(sync)).c_str(), nullptr,
                     nullptr, nullptr);
}

DatabaseDamaged::DatabaseDamaged() : FileUnusable("database disk image is malformed") {}

bool isRefusal(int sqliteCode)
{
    const int primary = sqliteCode & 0xff;
    return primary == SQLITE_ERROR || primary == SQLITE_CONSTRAINT || primary == SQLITE_MISMATCH ||
           primary == SQLITE_TOOBIG || primary == SQLITE_RANGE;
}

bool isDamage(int sqliteCode)
{
    const int primary = sqliteCode & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool isDamage(const std::exception& error)
{
    if (dynamic_cast<const DatabaseDamaged*>(&error))
        return true;
    if (const auto* e = dynamic_cast<const SQLite::Exception*>(&error))
        return isDamage(e->getErrorCode());
    return false;
}

bool removeWithCompanions(const QString& path)
{
    for (const char* companion : kCompanions)
        QFile::remove(path + QLatin1String(companion));
    return QFile::remove(path);
}

QStringList loadTableNames(SQLite::Database& db)
{
    QStringList names;
    SQLite::Statement query(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
    while (query.executeStep())
        names << QString::fromStdString(query.getColumn(0).getString());
    return names;
}

QStringList missingTables(SQLite::Database& db, const QString& fileName)
{
    const QStringList present = loadTableNames(db);
    QStringList missing;
    for (const QString& table : fileTables(fileName))
        if (!present.contains(table, Qt::CaseInsensitive))
            missing << table;
    return missing;
}

bool ensureTable(SQLite::Database& db, const TableDef& table, const QStringList& tableNames, DamageTest test)
{
    const QString name = QLatin1String(table.name);
    Procedure p(db);

    // Step 1: the name test is exact, so a table stored under another letter case is not upgraded.
    const bool exists = tableNames.contains(name);
    QStringList stored;
    if (exists)
        p.attempt([&] { stored = storedColumns(db, name); });
    if (test == DamageTest::Full && p.damaged())
        return true;

    // Step 2: a missing column joins a stored table after its own columns.
    bool tableReady = exists;
    if (exists) {
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            const ColumnDef& c = table.columns[i];
            if (!stored.contains(QLatin1String(c.name), Qt::CaseInsensitive))
                p.attempt([&] {
                    p.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quoted(name), columnSql(c)));
                });
            if (i == 0 && test == DamageTest::Full) {
                p.attempt([&] {
                    SQLite::Statement probe(
                        db, QStringLiteral("SELECT * FROM %1 LIMIT 1").arg(quoted(name)).toStdString());
                    probe.executeStep();
                });
                if (p.damaged())
                    return true;
            }
        }
    } else {
        // Step 3: a new table is created with all its columns at once.
        QStringList columns;
        for (const ColumnDef& c : table.columns)
            columns << columnSql(c);
        tableReady = p.attempt([&] {
            p.exec(
                QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(name), columns.join(QLatin1String(", "))));
        });
    }
    if (test != DamageTest::None && p.damaged())
        return true;
    if (!tableReady)
        return false;

    // Step 4: an index of that name stays as it is; one the rows violate is not made.
    for (const IndexDef& index : table.indexes) {
        QStringList columns;
        for (const char* c : index.columns)
            columns << quoted(QLatin1String(c));
        const bool unique = index.primary || index.unique;
        p.attempt([&] {
            p.exec(QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 ON %3 (%4)")
                       .arg(unique ? QLatin1String("UNIQUE ") : QLatin1String(),
                            quoted(storedIndexName(table, index)), quoted(name),
                            columns.join(QLatin1String(", "))));
        });
    }
    p.attempt([&] { ensureValidationTriggers(db, table); });
    return false;
}

} // namespace schema
