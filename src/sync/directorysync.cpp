#include "sync/directorysync.h"

#include "common/appstate.h"
#include "common/clock.h"
#include "common/eventlog.h"
#include "localdb/localdatabases.h"
#include "schema/catalogue.h"
#include "schema/rules.h"
#include "sync/odbc.h"
#include "sync/sqllink.h"

#include <QMetaObject>
#include <QRegularExpression>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <memory>
#include <set>

namespace {

// Long binary data is never copied: SQL Server's image and varbinary(max), PostgreSQL's bytea.
bool longBinary(const odbc::Statement::Column& column)
{
    return column.type == SQL_LONGVARBINARY || ((column.type == SQL_VARBINARY || column.type == SQL_BINARY) &&
                                                (column.size == 0 || column.size > 8000));
}

// Secrets of the directory that no part of the console reads: never fetched, stored or logged
// (the local column stays empty). Any letter case, so that a column that is not copied for its
// spelling is not logged either.
bool secretColumn(const QString& table, const QString& column)
{
    const auto is = [&](const char* t, const char* c) {
        return table == QLatin1String(t) && column.compare(QLatin1String(c), Qt::CaseInsensitive) == 0;
    };
    return is("c_server_components", "user_password") || is("c_users", "pin_code");
}

std::set<QString> localColumns(const QString& table, SQLite::Database& database)
{
    std::set<QString> names;
    SQLite::Statement info(database, "SELECT name FROM pragma_table_info(?)");
    info.bind(1, table.toStdString());
    while (info.executeStep())
        names.insert(QString::fromStdString(info.getColumn(0).getString()));
    return names;
}

RemoteSource wholeTable(const char* table)
{
    return {QStringLiteral("SELECT * FROM ") + QLatin1String(table), {}};
}

// Inserts the copied columns of each remote row. A row whose values the table accepts goes
// through one statement prepared for the whole copy; a row with a refused value goes through
// the schema's writer, which stores the row without that value.
class RowWriter
{
public:
    RowWriter(SQLite::Database& database, const QString& table,
              const std::vector<odbc::Statement::Column>& columns, const std::vector<bool>& copy)
        : m_writer(database, table)
    {
        std::vector<schema::ColumnRule> rules;
        if (const schema::TableDef* def = schema::findTable(table))
            rules = schema::storedRules(database, *def);
        QStringList names;
        for (size_t i = 0; i < columns.size(); ++i) {
            if (!copy[i])
                continue;
            const auto rule = std::find_if(rules.begin(), rules.end(), [&](const schema::ColumnRule& r) {
                return r.name == columns[i].name;
            });
            if (rule == rules.end())
                continue;
            m_copied.push_back({i, *rule});
            names << schema::quoted(rule->name);
        }
        if (m_copied.empty())
            return;
        const QString sql =
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(schema::quoted(table), names.join(QStringLiteral(", ")),
                     QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
        m_insert = std::make_unique<SQLite::Statement>(database, sql.toStdString());
    }

    // Empty when the row was stored whole, otherwise the last reason something was refused.
    QString write(const std::vector<QVariant>& values)
    {
        bool accepted = bool(m_insert);
        for (const auto& [index, rule] : m_copied)
            accepted = accepted && schema::refusal(rule, values[index]).isEmpty();
        if (!accepted) {
            schema::TableWriter::Fields fields;
            for (const auto& [index, rule] : m_copied)
                fields.emplace_back(rule.name, values[index]);
            const schema::TableWriter::Result result = m_writer.insert(fields);
            if (!result.written)
                return result.error;
            return result.refused.isEmpty() ? QString() : result.refused.last();
        }
        m_insert->tryReset();
        int position = 1;
        for (const auto& [index, rule] : m_copied)
            schema::bindValue(*m_insert, position++, rule, values[index]);
        try {
            m_insert->exec();
        } catch (const SQLite::Exception& e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    }

private:
    schema::TableWriter m_writer;
    std::vector<std::pair<size_t, schema::ColumnRule>> m_copied;
    std::unique_ptr<SQLite::Statement> m_insert;
};

} // namespace

SyncError::SyncError(const QString& description) : std::runtime_error(description.toStdString()) {}

QString SyncError::description() const
{
    return QString::fromStdString(what());
}

bool table_has_field(const QString& name, const QString& table, SQLite::Database& database)
{
    return localColumns(table, database).count(name) > 0;
}

void sync_table(const QString& table, const RemoteSource& source, SQLite::Database& database,
                odbc::Connection& connection, const SyncLog& log)
{
    odbc::Statement remote(connection);
    if (!remote.prepare(source.sql))
        throw SyncError(remote.error());
    for (int i = 0; i < source.parameters.size(); ++i)
        remote.bindText(i + 1, source.parameters.at(i));
    if (!remote.execute())
        throw SyncError(remote.error());

    // The columns to copy are the same for every row: decided once.
    const std::vector<odbc::Statement::Column>& columns = remote.columns();
    const std::set<QString> local = localColumns(table, database);
    std::vector<bool> copy(columns.size());
    std::vector<bool> secret(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        secret[i] = secretColumn(table, columns[i].name);
        copy[i] = local.count(columns[i].name) > 0 && !longBinary(columns[i]) && !secret[i];
    }

    if (!remote.fetch()) {
        if (!remote.error().isEmpty())
            throw SyncError(remote.error());
        log(QStringLiteral("sync_table() Table %1, No Records to Process").arg(table));
        return;
    }

    QStringList rowLines;
    qint64 rows = 0;
    try {
        SQLite::Transaction transaction(database);
        database.exec(QStringLiteral("DELETE FROM %1").arg(schema::quoted(table)).toStdString());
        RowWriter writer(database, table, columns, copy);
        do {
            ++rows;
            std::vector<QVariant> values(columns.size());
            QString error;
            for (size_t i = 0; i < columns.size(); ++i) {
                if (longBinary(columns[i]) || secret[i])
                    continue;
                values[i] = remote.value(int(i));
                if (!remote.error().isEmpty())
                    error = remote.error();
            }
            const QString refused = writer.write(values);
            if (!refused.isEmpty())
                error = refused;
            if (!error.isEmpty()) {
                rowLines << QStringLiteral("sync_table() error - ") + error
                         << QStringLiteral("sync_table() source  ") + table;
                for (size_t i = 0; i < columns.size(); ++i)
                    rowLines << (secret[i] ? QStringLiteral("sync_table() Field  ") + columns[i].name
                                           : QStringLiteral("sync_table() Field  %1, Value = %2")
                                                 .arg(columns[i].name, cutForLog(values[i].toString())));
            }
        } while (remote.fetch());
        // A link lost part-way leaves the old rows in place rather than a part of the new ones.
        if (!remote.error().isEmpty())
            throw SyncError(remote.error());
        transaction.commit();
    } catch (const SQLite::Exception& e) {
        throw SyncError(QString::fromUtf8(e.what()));
    }
    log(QStringLiteral("sync_table() Table %1, %2 Records to Process").arg(table).arg(rows));
    for (const QString& line : rowLines)
        log(line);
}

void sync_core(const user_profile& user, SQLite::Database& system, SQLite::Database& core,
               odbc::Connection& connection, const SyncLog& log)
{
    log(QStringLiteral("sync_core:User Profile -"));
    log(user.public_id + QLatin1Char(' ') + user.account_name);
    log(user.location_id + QLatin1Char(' ') + user.location_name);
    log(user.department_id + QLatin1Char(' ') + user.department_name);

    sync_table(QStringLiteral("actions"), wholeTable("actions"), core, connection, log);
    sync_table(QStringLiteral("c_brell_connections"), wholeTable("c_brell_connections"), core, connection,
               log);

    const QString& location = user.location_id;
    const QString& department = user.department_id;
    if (location.isEmpty()) {
        log(QStringLiteral("All Locations and All Departments"));
        sync_table(QStringLiteral("c_locations"), wholeTable("c_locations"), system, connection, log);
        sync_table(QStringLiteral("c_departments"), wholeTable("c_departments"), system, connection, log);
    } else {
        const RemoteSource locations{QStringLiteral("SELECT * FROM c_locations WHERE location_id = ?"),
                                     {location}};
        if (department.isEmpty()) {
            log(QStringLiteral("1 Location (%1) and All Departments (%2)").arg(location, department));
            sync_table(QStringLiteral("c_locations"), locations, system, connection, log);
            sync_table(QStringLiteral("c_departments"),
                       {QStringLiteral("SELECT * FROM c_departments WHERE location_id = ?"), {location}},
                       system, connection, log);
        } else {
            log(QStringLiteral("1 Location (%1) and 1 Department (%2)").arg(location, department));
            sync_table(QStringLiteral("c_locations"), locations, system, connection, log);
            sync_table(
                QStringLiteral("c_departments"),
                {QStringLiteral("SELECT * FROM c_departments WHERE location_id = ? AND department_id = ?"),
                 {location, department}},
                system, connection, log);
        }
    }

    sync_table(QStringLiteral("c_server_components"), wholeTable("c_server_components"), core, connection,
               log);
    sync_table(QStringLiteral("c_servers"), wholeTable("c_servers"), core, connection, log);
    sync_table(QStringLiteral("messagetype"), wholeTable("messagetype"), core, connection, log);
}

void sync_users(const user_profile& user, SQLite::Database& system, odbc::Connection& connection,
                const SyncLog& log)
{
    sync_table(QStringLiteral("c_teams"), wholeTable("c_teams"), system, connection, log);
    sync_table(QStringLiteral("c_teams_members"), wholeTable("c_teams_members"), system, connection, log);

    RemoteSource users{QStringLiteral("SELECT * FROM c_users WHERE profile_type <> 4"), {}};
    if (!user.location_id.isEmpty() && user.department_id.isEmpty())
        users = {QStringLiteral("SELECT * FROM c_users WHERE location = ? AND profile_type <> 4"),
                 {user.location_id}};
    else if (!user.location_id.isEmpty())
        users = {QStringLiteral(
                     "SELECT * FROM c_users WHERE location = ? AND department = ? AND profile_type <> 4"),
                 {user.location_id, user.department_id}};
    sync_table(QStringLiteral("c_users"), users, system, connection, log);
}

mod_sync::mod_sync(AppState& state, mod_sql& sql, LocalDatabases& databases, Steps steps, QObject* parent)
    : QObject(parent), m_state(state), m_sql(sql), m_databases(databases), m_steps(std::move(steps))
{
}

void mod_sync::fail(const QString& description)
{
    m_state.log->Writelog(QStringLiteral("sync_sql() error - ") + description);
    m_running = false;
    emit finished(false);
}

void mod_sync::sync_sql()
{
    if (m_running)
        return;
    m_running = true;
    m_state.log->Writelog(QStringLiteral("modsync:sync_sql()"));
    SQLite::Database* system = m_databases.db_system();
    SQLite::Database* core = m_databases.db_core();
    if (!system || !core) {
        fail(QStringLiteral("the local databases are not open"));
        return;
    }

    // The copy runs beside the console; its lines reach the log in the order written.
    const SyncLog log = [this](const QString& text) {
        QMetaObject::invokeMethod(this, [this, text] { m_state.log->Writelog(text); });
    };
    auto error = std::make_shared<QString>();
    const user_profile user = m_state.lUser;
    m_sql.run_on_links(
        [=](odbc::Connection& systemLink, odbc::Connection& coreLink) {
            try {
                sync_core(user, *system, *core, coreLink, log);
                sync_users(user, *system, systemLink, log);
            } catch (const SyncError& e) {
                *error = e.description();
            } catch (const std::exception& e) {
                *error = QString::fromUtf8(e.what());
            }
        },
        [this, error] { finishTables(*error); });
}

void mod_sync::finishTables(const QString& error)
{
    if (!error.isEmpty()) {
        fail(error);
        return;
    }
    static const QRegularExpression decimal(QStringLiteral("^([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    const QString version = m_state.appSettings.sync_db_version.trimmed();
    if (!decimal.match(version).hasMatch()) {
        fail(QStringLiteral("the database version \"%1\" is not a number").arg(version));
        return;
    }
    m_state.lUser.db_version = version.toDouble();
    if (m_steps.update_db_version)
        m_steps.update_db_version(m_state.lUser.db_version);
    if (m_steps.purge_data)
        m_steps.purge_data(m_state.clock->now().date().addDays(-7));
    m_databases.db_compact_and_repair_core();
    m_databases.db_compact_and_repair_archive();
    m_databases.db_compact_and_repair_messages();
    m_databases.db_compact_and_repair_system();
    try {
        if (!m_databases.db_system())
            throw SyncError(QStringLiteral("kv_system.mdb is not open"));
        m_databases.db_system()->exec("DELETE FROM c_users WHERE profile_type = 4");
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
        return;
    }
    m_running = false;
    emit finished(true);
}
