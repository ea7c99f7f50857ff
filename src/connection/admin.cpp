/*
 * Runs the server's delta blocks against the core database and keeps the rows that go with them.
 * db_process_delta hands the waiting text in AppState to run_delta, which works on a connection of
 * its own and touches no member, and then passes the outcome to report_delta for the boxes and log
 * lines. The remaining methods use the shared core connection through core(), which throws when
 * that database is closed, so each calls it inside a try block. Reading the stored block and
 * recording a delivery swallow such errors; the others log them.
 */
#include "connection/admin.h"

#include "common/appstate.h"
#include "common/clock.h"
#include "common/eventlog.h"
#include "common/prompt.h"
#include "common/shownpart.h"
#include "connection/accesssql.h"
#include "connection/deltaconnection.h"
#include "localdb/localdatabases.h"
#include "messages/dbwritemessage.h"
#include "schema/catalogue.h"
#include "schema/dbfile.h"
#include "schema/rules.h"

#include <QStringList>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

// Runs as the last statement of a complete block, in the same transaction, so the stored block
// disappears together with the commit of its changes and cannot be applied twice.
const char* const kDeleteBlock = "DELETE FROM delta_datablock ";

SQLite::Database& core(LocalDatabases& databases)
{
    // Tested before the dereference, because a closed database leaves nothing to refer to. The
    // exception ends in the caller's catch block.
    if (!databases.db_core())
        throw std::runtime_error("kv_core_client.mdb is not open");
    return *databases.db_core();
}

// Each of these tables keeps one row: the new values replace it, in one transaction.
void writeSingleRow(SQLite::Database& db, const char* table, const schema::TableWriter::Fields& fields)
{
    // The transaction rolls back in its destructor unless commit is reached, so an insert that
    // fails also undoes the DELETE and the old row survives.
    SQLite::Transaction transaction(db);
    db.exec(std::string("DELETE FROM ") + table);
    const schema::TableWriter::Result result =
        schema::TableWriter(db, QString::fromLatin1(table)).insert(fields);
    if (!result.written)
        throw std::runtime_error(result.error.toStdString());
    transaction.commit();
    // Comes after the commit on purpose of order: the new row stays in the table even when some
    // fields were refused, and the exception serves to get the refusals into the caller's log.
    if (!result.refused.isEmpty())
        throw std::runtime_error(result.refused.join(QStringLiteral("; ")).toStdString());
}

QString describe(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

cls_admin::cls_admin(AppState& state, LocalDatabases& databases) : m_state(state), m_databases(databases) {}

// A statement, and the engine's description that may quote it, can run to megabytes: the line
// keeps what a log line keeps of each.
QString cls_admin::errorLine(const char* function, const QString& description, const QString& statement) const
{
    return m_state.clock->now().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) +
           QStringLiteral(" Function ") + QLatin1String(function) + QStringLiteral(" failed with ") +
           cutForLog(description) + QStringLiteral(", [") + cutForLog(statement) + QStringLiteral("]");
}

void cls_admin::db_process_delta()
{
    // Splitting an empty string still yields one empty record, which run_delta would report as a
    // stop, so an empty block has to end here.
    if (m_state.delta_text.isEmpty())
        return;
    // No version in force is given, so a run that stops leaves db_version alone, and the null
    // cancel pointer means that nobody interrupts it.
    const DeltaOutcome outcome =
        run_delta({m_databases.path(LocalDatabases::Core), m_state.delta_text, std::nullopt, {}, nullptr});
    // Statements that merely failed do not keep the block; a stop does, so that a later run can
    // take it up again.
    if (!outcome.stop)
        m_state.delta_text.clear();
    report_delta(outcome);
}

cls_admin::DeltaOutcome cls_admin::run_delta(const DeltaRun& run)
{
    // Carriage returns separate records and line feeds separate the fields of a record. Empty
    // parts are kept, so an empty record counts as one with a single field and ends the run below.
    const QStringList records = run.block.split(QLatin1Char('\r'));
    DeltaOutcome outcome;
    // An alias into the outcome: the loop condition, the code after the loop and the catch block
    // all see the same stop.
    std::optional<Failure>& stop = outcome.stop;
    QString lastTaken;
    qsizetype succeeded = 0;
    // Declared outside the try block, because the write of the version after the catch still needs
    // the connection.
    std::unique_ptr<DeltaConnection> connection;
    try {
        connection =
            std::make_unique<DeltaConnection>(run.coreFile, schema::kDefaultBusyTimeoutMs, run.cancel);
        connection->begin();
        for (qsizetype index = 0; index < records.size() && !stop; ++index) {
            // The index starts at 0, so records 0 to 32766 may run and index 32767, the 32768th
            // record, stops the run. What ran before it is still committed.
            if (index >= kMaxDeltaRecords) {
                stop = Failure{lastTaken, QStringLiteral("Overflow")};
                break;
            }
            const QStringList fields = records[index].split(QLatin1Char('\n'));
            // The statement is the fifth field: "a\nb\nc\nd\nDELETE FROM t" splits into five and
            // fields[4] is the DELETE. With four fields there is nothing to run, and the stop
            // names the statement of the record before.
            if (fields.size() < 5) {
                stop = Failure{lastTaken, QStringLiteral("Subscript out of range")};
                break;
            }
            lastTaken = fields[4];
            QString description;
            const std::optional<QString> sql = accesssql::translate(lastTaken, &description);
            // A statement that cannot be translated is never executed. Both steps put their reason
            // into the same description, so the code below treats the two failures alike.
            if (sql && connection->execute(*sql, &description)) {
                ++succeeded;
                continue;
            }
            // Must be asked before the failure is collected: after a cancel or a lost transaction,
            // going on would run the remaining records without the earlier ones.
            if (connection->cancelled() || connection->transactionLost()) {
                // What ran before was undone with it: keep the block for a later run.
                stop = Failure{lastTaken, description};
                break;
            }
            outcome.failed.push_back({lastTaken, description});
        }
        // After a stop the stored row is left in place, so the block is still there for another
        // run.
        if (!stop) {
            QString description;
            if (!connection->execute(QLatin1String(kDeleteBlock), &description))
                stop = Failure{QLatin1String(kDeleteBlock), description};
        }
        // The cancel may arrive after the last record, when no stop has been set. One is set here,
        // since without it the caller would take the undone block for a finished one and clear it.
        if (connection->cancelled()) {
            if (!stop)
                stop = Failure{lastTaken, QStringLiteral("interrupted")};
            connection->rollback();
        } else {
            // A block in which every statement failed still goes through the commit, which removes
            // its stored row, but does not count as applied.
            outcome.applied = connection->commit() && succeeded > 0;
        }
        outcome.schemaChanged = connection->schemaChanged();
    } catch (const std::exception& e) {
        // When opening the connection throws, lastTaken is still empty and the stop carries the
        // description alone.
        stop = Failure{lastTaken, describe(e)};
    }
    // The connection is null when opening it threw, and then no version can be written. The
    // rollback comes first because an exception may have left the transaction open, and
    // writeSingleRow begins one itself, which SQLite does not allow inside another.
    if (stop && !outcome.applied && run.inForce && connection) {
        try {
            connection->rollback();
            connection->trusted([&run](SQLite::Database& db) {
                writeSingleRow(db, "db_version",
                               {{QStringLiteral("published_version"), *run.inForce},
                                {QStringLiteral("published_date"), run.now}});
            });
        } catch (const std::exception& e) {
            // Kept apart from stop, so that a failure to write the version does not hide why the
            // run ended.
            outcome.versionError = describe(e);
        }
    }
    return outcome;
}

void cls_admin::report_delta(const DeltaOutcome& outcome, bool boxes)
{
    // Done before the loop, so that the tables have their triggers back before the first box is
    // shown.
    if (outcome.schemaChanged)
        restoreValidationTriggers();
    for (const Failure& failure : outcome.failed) {
        if (boxes)
            m_state.prompt->inform(Prompt::Icon::None, QLatin1String(product::kProductName),
                                   shownText(failure.statement));
        m_state.log->write_client_error_file(
            errorLine("db_execute_sql", failure.description, failure.statement));
    }
    if (outcome.stop)
        m_state.log->write_client_error_file(
            errorLine("db_process_delta", outcome.stop->description, outcome.stop->statement));
    if (!outcome.versionError.isEmpty())
        m_state.log->log_function_error(outcome.versionError, QStringLiteral("update_db_version()"),
                                        QString::number(m_state.lUser.db_version, 'g', 15));
}

void cls_admin::restoreValidationTriggers()
{
    try {
        SQLite::Database& db = core(m_databases);
        const QStringList tables = schema::loadTableNames(db);
        for (const schema::TableDef& table : schema::allTables()) {
            // Goes through the tables of the catalogue, not those of the file, so a table the
            // catalogue does not know is passed over. Case is ignored, as SQLite does with table
            // names.
            if (tables.contains(QLatin1String(table.name), Qt::CaseInsensitive))
                schema::ensureValidationTriggers(db, table);
        }
    } catch (const std::exception& e) {
        m_state.log->log_function_error(describe(e), QStringLiteral("db_process_delta"),
                                        QStringLiteral("validation triggers"));
    }
}

void cls_admin::store_delta_blockdata(const QString& xData)
{
    // An empty block leaves the row stored earlier untouched instead of replacing it.
    if (xData.isEmpty())
        return;
    try {
        // delta_size is the length in UTF-16 units, not in stored bytes: a euro sign counts as 1
        // although it takes three bytes in UTF-8.
        writeSingleRow(core(m_databases), "delta_datablock",
                       {{QStringLiteral("delta_public_id"), m_state.lUser.public_id},
                        {QStringLiteral("delta_date"), m_state.clock->now()},
                        {QStringLiteral("delta_size"), qint64(xData.size())},
                        {QStringLiteral("delta_datablock"), xData}});
    } catch (const std::exception& e) {
        m_state.log->log_function_error(describe(e), QStringLiteral("store_delta_blockdata()"),
                                        cutForLog(xData));
    }
}

void cls_admin::update_db_version()
{
    // Fifteen significant digits hide the binary rounding of a double, so 1.1 is logged as 1.1.
    const QString version = QString::number(m_state.lUser.db_version, 'g', 15);
    m_state.log->Writelog(QStringLiteral("update_db_version() Version is ") + version);
    try {
        writeSingleRow(core(m_databases), "db_version",
                       {{QStringLiteral("published_version"), m_state.lUser.db_version},
                        {QStringLiteral("published_date"), m_state.clock->now()}});
    } catch (const std::exception& e) {
        m_state.log->log_function_error(describe(e), QStringLiteral("update_db_version()"), version);
    }
}

std::optional<double> cls_admin::get_db_version()
{
    try {
        SQLite::Statement query(core(m_databases), "SELECT published_version FROM db_version LIMIT 1");
        // A NULL would read as 0, which looks like a real version, so it is treated like a missing
        // row.
        if (query.executeStep() && !query.getColumn(0).isNull())
            return query.getColumn(0).getDouble();
    } catch (const std::exception& e) {
        m_state.log->log_function_error(describe(e), QStringLiteral("get_db_version()"), QString());
    }
    return std::nullopt;
}

void cls_admin::get_delta_blockdata(QString& xBuffer)
{
    try {
        SQLite::Statement query(core(m_databases), "SELECT delta_datablock FROM delta_datablock LIMIT 1");
        if (query.executeStep())
            xBuffer = QString::fromStdString(query.getColumn(0).getString());
    } catch (const std::exception&) {
    }
}

void cls_admin::create_swfile(const QString& packet)
{
    const QStringList f = packet.split(QLatin1Char('\t'));
    // A packet with fewer fields than expected reads as empty text from there on, instead of
    // indexing past the end of the list.
    const auto field = [&f](int i) { return i < f.size() ? f[i] : QString(); };
    try {
        SQLite::Database& db = core(m_databases);
        SQLite::Statement existing(db, "SELECT 1 FROM c_software_delivery_catalogue "
                                       "WHERE public_id = ? AND swd_filename = ? LIMIT 1");
        existing.bind(1, m_state.lUser.public_id.toStdString());
        existing.bind(2, field(3).toStdString());
        // User and file name decide what counts as a duplicate. The row already there stays as it
        // is, even when the packet brings another size or sequence number.
        if (existing.executeStep())
            return;
        schema::TableWriter::Fields fields = {
            {QStringLiteral("server_id"), m_state.lUser.server_id},
            {QStringLiteral("swd_packet_type"), field(0)},
            {QStringLiteral("swd_filename"), field(3)},
            {QStringLiteral("swd_filename_destination"), field(4)},
            {QStringLiteral("user_type"), QString::number(m_state.lUser.profile_type)},
            {QStringLiteral("swd_date"), stored_day_text(m_state.clock->now().date(), "00:00:00")},
            {QStringLiteral("public_id"), m_state.lUser.public_id},
        };
        // Numbers and the flag are taken only when they read as such; otherwise the column stays empty.
        const auto number = [&](const char* column, int i) {
            bool ok = false;
            // The whole text must be a number: " 12 " is taken as 12 after trimming, while "12 KB"
            // and empty text add no field.
            const qint64 value = field(i).trimmed().toLongLong(&ok);
            if (ok)
                fields.push_back({QLatin1String(column), value});
        };
        number("swd_file_seq", 1);
        number("swd_file_seq_end", 2);
        number("swd_filesize", 5);
        const QString run = field(6).trimmed();
        bool numeric = false;
        const qint64 runNumber = run.toLongLong(&numeric);
        // "TRUE", "1" and "-1" set the flag and "false" and "0" clear it; any other text, such as
        // "yes" or nothing, adds no cmd_run field.
        if (run.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || (numeric && runNumber != 0))
            fields.push_back({QStringLiteral("cmd_run"), true});
        else if (run.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || numeric)
            fields.push_back({QStringLiteral("cmd_run"), false});
        if (!field(7).isEmpty())
            fields.push_back({QStringLiteral("cmd_run_parms"), field(7)});
        schema::TableWriter(db, QStringLiteral("c_software_delivery_catalogue")).insert(fields);
    } catch (const std::exception&) {
    }
}
