// Points a console's data folder at the bundled demonstration server: writes the server row
// "Demo server" (127.0.0.1 and the given port) into the server list, unless the list names a
// real server, which is never touched.
//
//   demoseed <data folder> <port>
//   exit 0: the demo row is in place; 3: a real server is configured; 2: an error.

#include "common/standalonestate.h"
#include "schema/dbmake.h"

#include <QCoreApplication>
#include <QDir>

#include <SQLiteCpp/SQLiteCpp.h>
#include <cstdio>

namespace {
constexpr const char* kDemoServerId = "DM";
}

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
        transaction.commit();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demoseed: %s\n", e.what());
        return 2;
    }
    return 0;
}
