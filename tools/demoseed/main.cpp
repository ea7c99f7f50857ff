// Points a console's data folder at the bundled demonstration server: writes the server row
// "Demo server" (127.0.0.1 and the given port) into the server list, and the directory rows that
// the demonstration scenario (tools/alertserver/scenarios/demo.scn) names: its alert connection,
// its lone worker, the operator, the case's two teams and the message type. A folder whose
// server list names a real server is never touched.
//
//   demoseed <data folder> <port>
//   exit 0: the demo rows are in place; 3: a real server is configured; 2: an error.

#include "common/standalonestate.h"
#include "schema/dbmake.h"
#include "schema/dbmakesystem.h"
#include "schema/rules.h"

#include <QCoreApplication>
#include <QDir>

#include <SQLiteCpp/SQLiteCpp.h>
#include <cstdio>
#include <stdexcept>

namespace {

constexpr const char* kDemoServerId = "DM";

using Fields = schema::TableWriter::Fields;

// A directory row of the scenario, and the columns that name it.
struct Row
{
    const char* table;
    Fields fields;
    QStringList key;
};

// The rows of the scenario's parties, as a site's directory holds them.
const std::vector<Row>& coreRows()
{
    static const std::vector<Row> rows = {
        {"c_brell_connections",
         {{"ip_server_id", kDemoServerId},
          {"connection_account_name", "Alert Centre"},
          {"connection_status", true},
          {"connection_duplex", true},
          {"connection_embedded", false},
          {"connection_zrv", true},
          {"public_id", "BR01"}},
         {"public_id"}},
        {"messagetype",
         {{"message_type", "01"}, {"message_type_text", "Alert"}, {"message_default", true}},
         {"message_type"}},
    };
    return rows;
}

const std::vector<Row>& systemRows()
{
    static const std::vector<Row> rows = {
        {"c_users",
         {{"public_id", "LW01"}, {"account_name", "Lone Worker One"}, {"profile_type", 0}},
         {"public_id"}},
        {"c_users",
         {{"public_id", "OP01"}, {"account_name", "Operator"}, {"profile_type", 1}},
         {"public_id"}},
        {"c_teams",
         {{"team_name", "Alert Response"}, {"team_members", 1}, {"team_pid", "TM01"}},
         {"team_pid"}},
        {"c_teams",
         {{"team_name", "Location Team"}, {"team_members", 1}, {"team_pid", "TM02"}},
         {"team_pid"}},
        {"c_teams_members",
         {{"team_name", "Alert Response"},
          {"account_name", "Operator"},
          {"public_id", "OP01"},
          {"team_pid", "TM01"}},
         {"team_pid", "public_id"}},
        {"c_teams_members",
         {{"team_name", "Location Team"},
          {"account_name", "Operator"},
          {"public_id", "OP01"},
          {"team_pid", "TM02"}},
         {"team_pid", "public_id"}},
    };
    return rows;
}

QVariant fieldValue(const Fields& fields, const QString& column)
{
    for (const auto& [name, value] : fields)
        if (name == column)
            return value;
    return {};
}

// Writes the rows that are missing; a row already there (an earlier demonstration) stays.
void writeMissing(SQLite::Database& db, const std::vector<Row>& rows)
{
    for (const Row& row : rows) {
        QStringList conditions;
        for (const QString& column : row.key)
            conditions << column + QStringLiteral(" = ?");
        SQLite::Statement existing(db,
                                   QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2")
                                       .arg(QLatin1String(row.table), conditions.join(QLatin1String(" AND ")))
                                       .toStdString());
        for (int i = 0; i < row.key.size(); ++i)
            existing.bind(i + 1, fieldValue(row.fields, row.key[i]).toString().toStdString());
        existing.executeStep();
        if (existing.getColumn(0).getInt() > 0)
            continue;
        const schema::TableWriter::Result result =
            schema::TableWriter(db, QLatin1String(row.table)).insert(row.fields);
        if (!result.written || !result.refused.isEmpty())
            throw std::runtime_error(
                QStringLiteral("%1: %2 %3")
                    .arg(QLatin1String(row.table), result.error, result.refused.join(QLatin1String(", ")))
                    .toStdString());
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool portOk = false;
    const uint port = args.size() == 3 ? args[2].toUInt(&portOk) : 0;
    if (!portOk || port == 0 || port > 65535) {
        std::fprintf(stderr, "usage: demoseed <data folder> <port>\n");
        return 2;
    }
    QString folder = args[1];
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 2;
    }

    // The console's own event log, beside the data folder.
    const QString logFolder = QDir::cleanPath(folder + QStringLiteral("../Application Event Logs"));
    QDir().mkpath(logFolder);
    StandaloneState standalone(folder, logFolder);
    AppState& state = standalone.state;

    try {
        const QString core = folder + QStringLiteral("kv_core_client.mdb");
        cls_dbmake(state).dbMake_check_core_database(core);
        SQLite::Database db(core.toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Statement others(db, "SELECT COUNT(*) FROM c_servers WHERE server_id <> ?");
        others.bind(1, kDemoServerId);
        others.executeStep();
        if (others.getColumn(0).getInt() > 0)
            return 3;
        {
            SQLite::Transaction transaction(db);
            SQLite::Statement remove(db, "DELETE FROM c_servers WHERE server_id = ?");
            remove.bind(1, kDemoServerId);
            remove.exec();
            SQLite::Statement insert(
                db, "INSERT INTO c_servers (server_id, server_name, server_ip, server_port, "
                    "server_default, server_mirrored) VALUES (?, 'Demo server', '127.0.0.1', ?, -1, 0)");
            insert.bind(1, kDemoServerId);
            insert.bind(2, std::to_string(port));
            insert.exec();
            writeMissing(db, coreRows());
            transaction.commit();
        }

        const QString systemFile = folder + QStringLiteral("kv_system.mdb");
        cls_dbmake_system(state).database_check(systemFile);
        SQLite::Database system(systemFile.toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Transaction transaction(system);
        writeMissing(system, systemRows());
        transaction.commit();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demoseed: %s\n", e.what());
        return 2;
    }
    return 0;
}
