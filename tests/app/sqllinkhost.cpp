/*
 * Sets up the real host window with its SQL services against a scripted alerting server, and makes
 * the data both sides need. A test calls wire() for the services and serve() for the server before
 * startHost(), which hands the services to the window, starts the server and loads the form;
 * scenarioPassed() then waits for the server's script to end. The free functions fill a directory
 * database, query an SQLite file and write scenario lines.
 */
#include "sqllinkhost.h"

#include "alertserver/scenario.h"
#include "connection/admin.h"
#include "settings/crypto.h"
#include "support/ownclock.h"

#include <QProcess>
#include <QRegularExpression>

using namespace connection_testkit;

// A failed run of the shell and a query without rows both give an empty string.
QString sqliteShell(const QString& file, const QString& sql)
{
    return QString::fromUtf8(
               testing_support::outputOf(QStringLiteral("sqlite3"), {file, sql}).value_or(QByteArray()))
        .trimmed();
}

// Creates and fills the tables one by one through `run`, which gets the table's name and the
// statement; the first failure ends it, leaving the earlier tables in place.
bool fillDirectory(remote_directory::Dialect dialect,
                   const std::function<bool(const QString&, const QString&)>& run)
{
    for (int i = 0; i < 10; ++i) {
        const QString table = remote_directory::tables().at(i);
        const QString insert = remote_directory::insertRows(
            table, 1, kRows[i], dialect, [](const QString& column, int row, const QString& value) {
                if (column == QLatin1String("profile_type"))
                    return QStringLiteral("0");
                // The values are SQL literals, so the quote is doubled: row 2 holds Åsa Öberg's
                // phone, which tests both an apostrophe and letters outside ASCII.
                if (column == QLatin1String("account_info") && row == 2)
                    return QStringLiteral("'Åsa Öberg''s phone'");
                return value;
            });
        if (!run(table, remote_directory::createTable(table, dialect)) || !run(table, insert))
            return false;
    }
    return true;
}

// Turns a tab-separated packet into a scenario step: A, an empty field and B become send "A" ""
// "B". Empty fields are kept, so the later ones stay in their places.
QString sendLine(const QString& packet)
{
    QString line = QStringLiteral("send");
    for (const QString& field : packet.split(QLatin1Char('\t')))
        line += QStringLiteral(" \"") + field + QLatin1Char('"');
    return line + QLatin1Char('\n');
}

SqlLinkTest::SqlLinkTest()
{
    ts.state.clock = &m_clock;
    ts.state.launcher = &m_launcher;
    // Empty when DV_BIN is not set.
    ts.state.programFolder = qEnvironmentVariable("DV_BIN");
    ts.state.login_timeout = 9;
    // The operator's login is filled in here but its server's address is not, as the port is known
    // only once serve() listens.
    ts.state.server_index = 0;
    ts.state.login_request.user_name = QStringLiteral("alice");
    ts.state.login_request.password = kOperatorPassword;
}

void SqlLinkTest::TearDown()
{
    if (HasFailure()) {
        // The connect step's retries would hide the rest.
        const QStringList lines = ts.logTexts().filter(
            QRegularExpression(QStringLiteral("^(?!make_ws_connections|ws_set_Connection\\(\\)$|is_file)")));
        // At most the last 60 lines. With 40 lines the start would be -20, which mid() takes as
        // the whole list.
        qDebug().noquote() << "event log:\n" << lines.mid(lines.size() - 60).join('\n');
    }
    // The host lives on until the fixture is destroyed, so its tick is stopped here.
    if (host)
        host->setTickEnabled(false);
}

// The order matters: ssh writes its keys through settings, and the SQL services take references to
// the bench's objects and to ssh.
void SqlLinkTest::wire(const QString& driver)
{
    bench = std::make_unique<SyncBench>(ts, driver, QStringLiteral("unused"), QStringLiteral("unused"),
                                        QStringLiteral("unused"));
    settings = std::make_unique<cls_settings>(ts.state);
    ssh = std::make_unique<mod_ssh>(ts.state,
                                    [this](const QString& section, const QString& key, const QString& value) {
                                        return settings->write_key(section, key, value);
                                    });
    mod_sync::Steps steps;
    // The version is put into the state first, as cls_admin is given the state and not the number.
    steps.update_db_version = [this](double version) {
        ts.state.lUser.db_version = version;
        cls_admin(ts.state, *bench->databases).update_db_version();
    };
    sqlServices =
        std::make_unique<SqlServices>(ts.state, *bench->sql, *ssh, *bench->databases, std::move(steps));
    // The link has no settings until the server's login answer brings them.
    ts.state.appSettings.sql_server = sql_connection();
    system.ssh = ssh.get();
}

// False when the scenario cannot be parsed, which is also recorded as a test failure, or when the
// server cannot listen. The server only listens after this; startHost() starts it.
bool SqlLinkTest::serve(const QString& scenario)
{
    QString error;
    const auto steps =
        parseScenario(scenario, ScenarioOptions{QString(), ts.state.appSettings.crypto}, &error);
    if (!steps) {
        ADD_FAILURE() << error.toStdString();
        return false;
    }
    server = std::make_unique<ScriptedServer>(*steps);
    useTestClock(*server);
    if (!server->listen())
        return false;
    // Made after listen(), which settles the port. The same address goes into the server list and
    // the login request, so both lead to the scripted server.
    server_record entry;
    entry.server_name = QStringLiteral("Main");
    entry.server_ip = QStringLiteral("127.0.0.1");
    entry.server_port = QString::number(server->port());
    recorder.servers = {entry};
    ts.state.login_request.server_ip = entry.server_ip;
    ts.state.login_request.server_port = entry.server_port;
    return true;
}

// Needs serve() to have made the server. The services hold plain pointers to the fixture's
// objects, which must outlive the host.
void SqlLinkTest::startHost()
{
    HostServices services = recorder.services();
    services.sql = sqlServices.get();
    services.system = &system;
    // A new system file puts the client in registration mode; this operator is registered.
    ts.state.registration_mode = false;
    host = std::make_unique<HostWindow>(ts.state, socket, services);
    // The server plays its script before the form loads, so it is ready for whatever loading sets
    // off.
    server->start();
    host->Form_Load();
}

// A failed script is reported with its step, line and message; the result is returned as well, so
// that a test can stop there.
bool SqlLinkTest::scenarioPassed()
{
    spinUntilEnded(*server);
    EXPECT_TRUE(server->outcome().passed) << server->outcome().step << " line " << server->outcome().line
                                          << ": " << server->outcome().message.toStdString();
    return server->outcome().passed;
}

// Encrypts with the settings of the state the host runs on, then writes the bytes as hex so that
// they fit a text field.
QString SqlLinkTest::scrambled(QString text) const
{
    cls_crypto crypto(ts.state.appSettings.crypto, 7);
    return crypto.hex_encode(crypto.encrypt(text));
}

// A login answer that brings the SQL link its settings: the server's name goes in as given, the
// user and password scrambled. It is returned by value, so a test can change fields before sending
// it.
packets::LoginAnswer SqlLinkTest::answer(const QString& sqlServer) const
{
    packets::LoginAnswer a;
    a.public_id = QStringLiteral("A1B2");
    a.server_date = QStringLiteral("2026/03/13");
    a.server_time = QStringLiteral("10:15:09");
    a.sql_driver = QStringLiteral("SQL Server");
    a.sql_server = sqlServer;
    a.sql_uid = scrambled(kRole);
    a.sql_pwd = scrambled(kSqlPassword);
    return a;
}
