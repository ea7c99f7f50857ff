/*
 * Gives connection tests their surroundings: in-process peers that record packets, a prepared data
 * folder, and wrappers that run the console, the alert server and helper scripts as child
 * processes. A test typically fills a sandbox with prepareDataFolder, starts the console against a
 * server, spins the event loop until something has happened, and then reads packets or the log.
 * Waits on other programs are mostly measured by the clock of the process waited for, through
 * testing_support, and the wrapper objects end their processes when destroyed. Packets on the wire
 * end with a NUL byte, which is how the recorders here split them.
 */
#include "connectiontestkit.h"

#include "alertserver/scenario.h"
#include "alertserver/scriptedserver.h"
#include "common/appstate.h"
#include "common/cp1252.h"
#include "protocol/fields.h"
#include "schema/dbmake.h"
#include "schema/dbmakesystem.h"
#include "schema/rules.h"
#include "settings/crypto.h"
#include "settings/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <SQLiteCpp/SQLiteCpp.h>
#include <csignal>
#include <iostream>
#include <poll.h>

// GoogleTest finds PrintTo by the namespace of the argument's type, so these overloads for Qt
// types stand outside connection_testkit.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

void PrintTo(const QPoint& point, std::ostream* out)
{
    *out << '(' << point.x() << ", " << point.y() << ')';
}

namespace connection_testkit {

// Records what clients send, connection by connection, and can answer logins by itself. It works
// through signals, so packets appear only while the test's event loop runs.
LoopbackPeer::LoopbackPeer()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            const std::size_t index = m_connections.size();
            m_connections.push_back({socket, {}, {}});
            // The handler captures the index and looks its entry up on every read, so it holds no
            // reference while later connections are added.
            connect(socket, &QTcpSocket::readyRead, this, [this, index] {
                Connection& connection = m_connections[index];
                connection.pending += connection.socket->readAll();
                qsizetype nul;
                // Reads do not follow packet borders. With "AB", NUL, "CD" pending, AB is recorded
                // and CD stays until its own NUL arrives.
                while ((nul = connection.pending.indexOf('\0')) >= 0) {
                    const QString packet = wire::packetText(connection.pending.first(nul));
                    connection.pending.remove(0, nul + 1);
                    connection.packets << packet;
                    // An empty loginAnswer leaves the login unanswered, so a test can play a
                    // silent server or reply later through sendPacket.
                    if (packet.startsWith(QLatin1String("LGR")) && !loginAnswer.isEmpty())
                        connection.socket->write(wire::toWire(loginAnswer));
                }
            });
        }
    });
}

// Gives 0 once stopListening has run, so a test that needs the number afterwards has to read it
// before.
quint16 LoopbackPeer::port() const
{
    return m_server.serverPort();
}

// An index with no connection behind it gives an empty list, so a test may ask before the client
// has connected.
QStringList LoopbackPeer::packets(int connection) const
{
    if (connection < 0 || connection >= connectionCount())
        return {};
    return m_connections[connection].packets;
}

// Grouped by connection in the order they were accepted, not by the time each packet came.
QStringList LoopbackPeer::allPackets() const
{
    QStringList all;
    for (const Connection& connection : m_connections)
        all += connection.packets;
    return all;
}

// Goes to the newest connection, the one a reconnecting client is using. With no connection yet,
// the bytes are dropped without a word. The flush hands them to the system at once instead of at
// the next turn of the event loop.
void LoopbackPeer::send(const QByteArray& bytes)
{
    if (!m_connections.empty() && m_connections.back().socket) {
        m_connections.back().socket->write(bytes);
        m_connections.back().socket->flush();
    }
}

void LoopbackPeer::sendPacket(const QString& text)
{
    send(wire::toWire(text));
}

void LoopbackPeer::closeNewest()
{
    if (!m_connections.empty() && m_connections.back().socket)
        m_connections.back().socket->disconnectFromHost();
}

// Refuses new connections only; those already accepted stay open until closeNewest or the client
// ends them.
void LoopbackPeer::stopListening()
{
    m_server.close();
}

// Works on a copy, so it can be called repeatedly. Bytes after the last NUL are an unfinished
// packet and are left out.
QStringList FakeSocket::sentPackets() const
{
    QStringList packets;
    QByteArray rest = sent;
    qsizetype nul;
    while ((nul = rest.indexOf('\0')) >= 0) {
        packets << wire::packetText(rest.first(nul));
        rest.remove(0, nul + 1);
    }
    return packets;
}

RecordingServices::RecordingServices() = default;

// Every interface points back at this one object, so it must outlive whatever uses the returned
// services.
HostServices RecordingServices::services()
{
    HostServices services;
    services.data = this;
    services.windows = this;
    services.messages = this;
    services.system = this;
    services.deltas = this;
    services.deliveries = this;
    services.sql = this;
    services.outgoing = this;
    services.messenger = this;
    return services;
}

// Stamps and keeps the bytes only when the wrapped socket has taken them, so a failed send leaves
// no trace in sent.
bool WatchedSocket::send(const QByteArray& bytes)
{
    if (!m_socket.send(bytes))
        return false;
    sent.push_back({m_clock.elapsed(), bytes});
    return true;
}

server_record localServer(quint16 port)
{
    server_record entry;
    entry.server_name = QStringLiteral("Main");
    entry.server_ip = QStringLiteral("127.0.0.1");
    entry.server_port = QString::number(port);
    return entry;
}

// Outside the list the entry is left untouched and the result is false. The size is narrowed to
// qint16 to match the index.
bool RecordingServices::serverEntry(qint16 index, server_record& entry)
{
    if (index < 0 || index >= qint16(servers.size()))
        return false;
    entry = servers[index];
    return true;
}

// An unknown id only clears found; the other fields keep what the caller had in them.
void RecordingServices::db_get_user_profile(const QString& publicId, user_profile& profile)
{
    const auto found = accountNames.find(publicId);
    profile.found = found != accountNames.end();
    if (profile.found) {
        profile.public_id = publicId;
        profile.account_name = found->second;
    }
}

void RecordingServices::db_set_message_status(const QString& messageId, qint16 status)
{
    statusWrites.emplace_back(messageId, status);
}

void RecordingServices::store_message(qint16, const QString& packet)
{
    // Stored before the callback runs, so onStore already sees the new message.
    messages << packet;
    if (onStore)
        onStore();
}

bool RecordingServices::setSystemClock(const QDateTime& when, QString* error)
{
    // Plays a system that denies the change. The error pointer is written unchecked here, so a
    // caller must pass one.
    if (!clockMaySet) {
        *error = QStringLiteral("Operation not permitted");
        return false;
    }
    clockSets.push_back(when);
    return true;
}

bool spinUntil(const std::function<bool()>& condition, int limitMs)
{
    return testing_support::waitForOwn(condition, limitMs);
}

// Returns a clock that follows the process's own time while it lives and real time after it has
// ended, so that waits measured by it still run out. If the process ended at 400 ms, a call 250 ms
// after the first one that noticed the end gives about 650.
std::function<qint64()> clientClockOf(qint64 pid)
{
    // Shared pointers, because a std::function may be copied and all copies have to read the same
    // clock and the same end.
    auto own = std::make_shared<testing_support::OwnClock>(pid);
    auto sinceEnd = std::make_shared<QElapsedTimer>();
    return [own, sinceEnd] {
        const qint64 ownMs = own->elapsedMs();
        if (!own->ended())
            return ownMs;
        if (!sinceEnd->isValid())
            sinceEnd->start();
        return ownMs + sinceEnd->elapsed();
    };
}

// For a client that runs inside the test program itself, whose process is then the one to measure.
void useTestClock(ScriptedServer& server)
{
    server.setClientClock(clientClockOf(QCoreApplication::applicationPid()));
}

qint64 consoleLoginLimitMs()
{
    // The timeout is in seconds, so a login_timeout of 20 would give 40000 ms plus the step
    // allowance. Widening to qint64 first keeps the product from overflowing an int.
    return 2 * qint64(AppState().login_timeout) * 1000 + testing_support::kProgramStepMs;
}

// A server without a limit gives false at once, without spinning; otherwise the slack for a loaded
// machine is added to its limit.
bool spinUntilEnded(const ScriptedServer& server)
{
    const std::optional<qint64> limitMs = server.limitMs();
    return limitMs && spinUntil([&server] { return server.outcome().finished; },
                                int(*limitMs + testing_support::kLoadSlackMs));
}

// Asks the system directly and runs no Qt events, so the bytes that arrive stay unread in the
// socket. That lets a test set up data the client has not yet noticed. A missing or closed inner
// socket, a timeout and a failed poll all give false.
bool waitForUnreadBytes(const TcpServerSocket& socket, int limitMs)
{
    const auto* inner = socket.findChild<QTcpSocket*>();
    if (!inner || inner->socketDescriptor() < 0)
        return false;
    pollfd readable = {int(inner->socketDescriptor()), POLLIN, 0};
    return ::poll(&readable, 1, limitMs) == 1 && (readable.revents & POLLIN);
}

void spin(int ms)
{
    // Sleeps between events: a test that spins beside the console on a loaded machine would take
    // the processor from it.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Builds what the console finds at its start: a core database with one server on the loopback
// address and a remembered login for it. The steps depend on each other: the path must be set
// before the folder is made, the folder must exist before the database, and the tables before the
// insert.
void prepareDataFolder(AppState& state, const testing_support::Sandbox& sandbox, quint16 port,
                       const QString& user, const QString& password)
{
    // The closing slash matters, since file names are appended to this path directly.
    state.appSettings.SysPath =
        sandbox.file(QStringLiteral("xdg_data_home/Corvane Systems Data/2.7/Dovrane/"));
    QDir().mkpath(state.appSettings.SysPath);
    const QString core = state.appSettings.SysPath + QStringLiteral("kv_core_client.mdb");
    cls_dbmake(state).dbMake_check_core_database(core);
    SQLite::Database db(core.toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Statement insert(
        db, "INSERT INTO c_servers (server_id, server_name, server_ip, server_port, "
            "server_default, server_mirrored) VALUES ('01', 'Scripted', '127.0.0.1', ?, -1, 0)");
    insert.bind(1, std::to_string(port));
    insert.exec();
    QString plainUser = user, plainPassword = password;
    const crypto_constants& constants = state.appSettings.crypto;
    // The login is stored as hex text of the encrypted value, so the raw bytes never have to pass
    // through the settings as text.
    state.appSettings.loginusername =
        modFunctions::text_to_hex(modFunctions::encrypt(*state.log, constants, plainUser));
    state.appSettings.loginpassword =
        modFunctions::text_to_hex(modFunctions::encrypt(*state.log, constants, plainPassword));
    state.appSettings.loginremember = true;
    // The same name as the row inserted above, which ties the remembered login to that server.
    state.appSettings.loginservername = QStringLiteral("Scripted");
    // Comes last because it writes out the values assigned above.
    cls_settings(state).settings_save();
}

// A failed insert is recorded as a fatal failure, but the assertion returns only from this
// function; the caller goes on with its next row.
void writeRow(SQLite::Database& db, const char* table, const schema::TableWriter::Fields& fields)
{
    const auto result = schema::TableWriter(db, QLatin1String(table)).insert(fields);
    ASSERT_TRUE(result.written) << table << ": " << result.error.toStdString();
}

// Run prepareDataFolder first: the core database is opened without permission to create it, and
// SysPath must be set. The system database is created here before its rows go in.
void addCaseParties(AppState& state)
{
    const QString folder = state.appSettings.SysPath;
    SQLite::Database core((folder + QStringLiteral("kv_core_client.mdb")).toStdString(),
                          SQLite::OPEN_READWRITE);
    writeRow(core, "c_brell_connections",
             {{"ip_server_id", "01"},
              {"connection_account_name", "Alert Centre"},
              {"connection_zrv", true},
              {"public_id", "ZC01"}});
    writeRow(core, "messagetype",
             {{"message_type", "01"}, {"message_type_text", "Normal"}, {"message_default", true}});
    const QString systemFile = folder + QStringLiteral("kv_system.mdb");
    cls_dbmake_system(state).database_check(systemFile);
    SQLite::Database system(systemFile.toStdString(), SQLite::OPEN_READWRITE);
    writeRow(system, "c_users",
             {{"public_id", "LW01"}, {"account_name", "Lone Worker"}, {"profile_type", 0}});
    writeRow(system, "c_users",
             {{"public_id", "OP01"}, {"account_name", "Operator One"}, {"profile_type", 0}});
}

QProcessEnvironment consoleEnvironment(const testing_support::Sandbox& sandbox, ConsoleSound sound)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("DV_PROMPTS"), QStringLiteral("stderr"));
    if (sound.alarmLogsOnly)
        env.insert(QStringLiteral("QDX_DVAP27_LOG_ONLY"), QStringLiteral("1"));
    // Points the sound client at a socket path inside the sandbox, so it does not reach the sound
    // server of the machine.
    if (sound.noSoundServer)
        env.insert(QStringLiteral("PULSE_SERVER"),
                   QLatin1String("unix:") + sandbox.file(QStringLiteral("none")));
    return env;
}

// A null display becomes an empty name, which the other overload takes as a request for the
// offscreen platform.
bool startConsole(QProcess& console, const VirtualDisplay* display, ScriptedServer* server)
{
    return startConsole(console, display ? display->display() : QString(), server);
}

// Returns once the process has started, which does not mean that its window is up or that it has
// logged in. DV_BIN must name the folder with the built programs.
bool startConsole(QProcess& console, const QString& display, ScriptedServer* server)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"),
               display.isEmpty() ? QStringLiteral("offscreen") : QStringLiteral("xcb"));
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("DV_PROMPTS"), QStringLiteral("stderr"));
    console.setProcessEnvironment(env);
    console.start(qEnvironmentVariable("DV_BIN") + QStringLiteral("/dovrane"), {QStringLiteral("/-nosip")});
    if (!console.waitForStarted())
        return false;
    // The process id exists only after the start, so the server gets the console's clock here and
    // not earlier.
    if (server)
        server->setClientClock(clientClockOf(console.processId()));
    return true;
}

// Parses the log into times and texts. The text is everything after the first tab, further tabs
// included.
std::vector<ConsoleLogLine> consoleLog(const testing_support::Sandbox& sandbox)
{
    const QString text = cp1252::toUnicode(testing_support::readFile(sandbox.file(
        QStringLiteral("xdg_data_home/Corvane Systems Data/2.7/Application Event Logs/dovrane.log"))));
    std::vector<ConsoleLogLine> lines;
    for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        // "13/03/2026 10:15:07.725": the second's units digit again, then its hundredths, which
        // the console rounds through a float and so may carry into the next second or back.
        const QDateTime second = QDateTime::fromString(line.left(19), QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        const int units = line.mid(20, 1).toInt();
        // Gives the whole seconds carried, between -5 and 4; adding 15 keeps the left side of the
        // remainder positive. Second 07 with digit 7 gives 0. Second 09 with digit 0 gives 6 - 5 =
        // 1, one second on. Second 10 with digit 9 gives 24 % 10 - 5 = -1, one back.
        const int carried = (units - second.time().second() % 10 + 15) % 10 - 5;
        // For the time shown above, characters 21 and 22 are "25", which adds 250 ms.
        lines.push_back({second.addMSecs(carried * 1000 + line.mid(21, 2).toInt() * 10),
                         line.section(QLatin1Char('\t'), 1)});
    }
    return lines;
}

QStringList consoleLogTexts(const testing_support::Sandbox& sandbox)
{
    QStringList texts;
    for (const ConsoleLogLine& line : consoleLog(sandbox))
        texts << line.text;
    return texts;
}

QString demoScenarioPath()
{
    return QStringLiteral(DV_DEMO_SCENARIO);
}

// Starts the server on a port the system picks and waits for the line that names it. If that line
// never comes, port stays empty, which is how a test can tell that the start failed.
DemoServer::DemoServer(int speed, const QString& scenario) : m_speed(speed), m_scenario(scenario)
{
    m_process.start(qEnvironmentVariable("DV_BIN") + QStringLiteral("/alertserver"),
                    {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--speed"),
                     QString::number(speed), scenario});
    testing_support::spinUntilOwn(
        [this] {
            // Output is collected across calls because a line can arrive in parts. The check on
            // the process state ends the wait early when the server has quit.
            m_output += QString::fromLocal8Bit(m_process.readAllStandardOutput());
            return m_output.contains(QLatin1Char('\n')) || m_process.state() == QProcess::NotRunning;
        },
        m_process.processId(), testing_support::kProgramStepMs);
    const auto match = QRegularExpression(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)$"),
                                          QRegularExpression::MultilineOption)
                           .match(m_output);
    port = match.captured(1);
}

// Reads the scenario again with the speed the server was given, so the durations are those it
// plays. A scenario that cannot be parsed gives an empty list, and the message is dropped.
std::vector<ScenarioStep> DemoServer::steps() const
{
    QString error;
    return parseScenario(QString::fromUtf8(testing_support::readFile(m_scenario)),
                         ScenarioOptions{QFileInfo(m_scenario).absolutePath(), crypto_constants(), m_speed},
                         &error)
        .value_or(std::vector<ScenarioStep>());
}

// Only the first heartbeat step counts; with none, a default value is returned.
DemoServer::Heartbeat DemoServer::heartbeat() const
{
    for (const ScenarioStep& step : steps()) {
        if (step.kind == ScenarioStep::Kind::Heartbeat)
            return {step.durationMs, step.timeoutMs};
    }
    return {};
}

qint64 DemoServer::pausesMs() const
{
    qint64 total = 0;
    for (const ScenarioStep& step : steps())
        total += pauseMs(step);
    return total;
}

// Returns the exit code of demoseed, or -1 when it did not start, did not end in time or crashed.
// The data folder comes from XDG_DATA_HOME in the test's own environment, which must be set
// before.
int DemoServer::seedDataFolder() const
{
    const QString data =
        qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Corvane Systems Data/2.7/Dovrane");
    QProcess seed;
    seed.setProcessChannelMode(QProcess::ForwardedChannels);
    seed.start(qEnvironmentVariable("DV_BIN") + QStringLiteral("/demoseed"), {data, port});
    if (!seed.waitForStarted()) {
        std::cerr << "demoseed did not start: " << seed.errorString().toStdString() << std::endl;
        return -1;
    }
    if (const ::testing::AssertionResult ended =
            testing_support::waitForFinishedOwn(seed, testing_support::kProgramStepMs);
        !ended) {
        std::cerr << "demoseed did not end: " << ended.message() << std::endl;
        return -1;
    }
    return seed.exitStatus() == QProcess::NormalExit ? seed.exitCode() : -1;
}

DemoServer::~DemoServer()
{
    // Waiting after the kill makes sure the process is gone before its QProcess is destroyed.
    m_process.kill();
    m_process.waitForFinished();
}

// Runs the start script and keeps its exit code and the display it printed. Code 77, also set here
// when xdotool is not installed, is kept apart from failures: it leaves m_failure empty, and the
// destructor then stops nothing.
VirtualDisplay::VirtualDisplay(QString folder) : m_folder(std::move(folder))
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        m_exitCode = 77;
        return;
    }
    // The fixture bounds its own start (90 s for the display and its tray); this bound only catches
    // the script itself hanging.
    constexpr int kStartMs = 120000;
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    script.start(QStringLiteral(DV_TEST_SCRIPTS "/xvfb_fixture.sh"), {QStringLiteral("start"), m_folder});
    if (!script.waitForFinished(kStartMs)) {
        script.kill();
        script.waitForFinished();
        m_failure = QStringLiteral("xvfb_fixture.sh start had not ended %1 s later").arg(kStartMs / 1000);
        return;
    }
    m_exitCode = script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1;
    m_display = QString::fromLocal8Bit(script.readAllStandardOutput()).trimmed();
    // A start that reports success must still print a name beginning with a colon, such as ":99".
    // Anything else is turned into a failure, so no later call runs against a wrong display.
    if (m_exitCode == 0 && !m_display.startsWith(QLatin1Char(':'))) {
        m_exitCode = -1;
        m_failure = QStringLiteral("xvfb_fixture.sh start named no display: \"%1\"").arg(m_display);
    } else if (m_exitCode != 0 && m_exitCode != 77) {
        m_failure =
            QStringLiteral("xvfb_fixture.sh start failed (exit code %1), saying why above").arg(m_exitCode);
    }
}

// Also runs after a failed start, since the script may have left some processes behind.
VirtualDisplay::~VirtualDisplay()
{
    if (m_exitCode == 77)
        return;
    // Stopping only sends signals to the process ids the start wrote down.
    QProcess stop;
    stop.setProcessChannelMode(QProcess::ForwardedChannels);
    stop.start(QStringLiteral(DV_TEST_SCRIPTS "/xvfb_fixture.sh"), {QStringLiteral("stop"), m_folder});
    if (!stop.waitForFinished(10000))
        std::cerr << "xvfb_fixture.sh stop had not ended 10 s later" << std::endl;
}

// Returns the trimmed output. A tool that does not end in time is reported on stderr, and whatever
// it printed until then is still returned.
QString VirtualDisplay::xdotool(const QStringList& arguments) const
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("xdotool"), arguments);
    // The event loop goes on meanwhile, so a scripted server stamps each packet as it comes. With
    // --sync the tool waits for a step of the console's.
    if (const ::testing::AssertionResult ended =
            testing_support::spinUntilFinishedOwn(tool, testing_support::kProgramStepMs);
        !ended) {
        std::cerr << "xdotool " << arguments.join(QLatin1Char(' ')).toStdString()
                  << " did not end: " << ended.message() << std::endl;
    }
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
}

bool VirtualDisplay::signalServer(int signalNumber) const
{
    bool ok = false;
    const qint64 pid =
        testing_support::readFile(m_folder + QStringLiteral("/xvfb.process")).trimmed().toLongLong(&ok);
    // The id must be positive because kill treats 0 and negative numbers as groups of processes,
    // which could include the test itself.
    return ok && pid > 0 && ::kill(pid_t(pid), signalNumber) == 0;
}

// The search prints one id per line; the first is taken, and no match gives an empty string.
QString VirtualDisplay::visibleWindow(const QString& title) const
{
    return xdotool(
               {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title})
        .section(QLatin1Char('\n'), 0, 0);
}

// Reads lines of the form KEY=value, so WIDTH=800 is stored as 800. Keys that are missing read as
// 0, and an unknown window therefore gives an empty rectangle.
QRect VirtualDisplay::windowBox(const QString& id) const
{
    QHash<QString, int> g;
    const QString shell = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
    for (const QString& line : shell.split(QLatin1Char('\n')))
        g.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
    return QRect(g.value(QStringLiteral("X")), g.value(QStringLiteral("Y")), g.value(QStringLiteral("WIDTH")),
                 g.value(QStringLiteral("HEIGHT")));
}

// Puts a relay script in front of the given display; clients then use the name the relay prints as
// its first line. If the script does not start or prints nothing in time, the name stays empty.
DisplayRelay::DisplayRelay(const VirtualDisplay& display, const Options& options, const QString& folder)
    : m_stats(folder + QStringLiteral("/relay.json"))
{
    QStringList arguments{QStringLiteral("--delay-ms"), QString::number(options.delayMs),
                          QStringLiteral("--stats"), m_stats};
    for (const QString& extension : options.hidden)
        arguments << QStringLiteral("--hide") << extension;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display.display());
    m_relay.setProcessEnvironment(env);
    m_relay.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_relay.start(QStringLiteral(DV_TEST_SCRIPTS "/x_relay.py"), arguments);
    if (!m_relay.waitForStarted())
        return;
    testing_support::spinUntilOwn([this] { return m_relay.canReadLine(); }, m_relay.processId(),
                                  testing_support::kProgramStepMs);
    m_display = QString::fromLocal8Bit(m_relay.readLine()).trimmed();
}

DisplayRelay::~DisplayRelay()
{
    if (m_relay.state() == QProcess::NotRunning)
        return;
    // Asks the relay to end before resorting to a kill, which would give it no chance to finish
    // its work.
    m_relay.terminate();
    if (!m_relay.waitForFinished(10000))
        m_relay.kill();
}

// Sends a line such as "delay 50" to the running relay. QProcess buffers writes, so the wait
// pushes the line out without needing the event loop.
void DisplayRelay::setDelay(int ms)
{
    m_relay.write(QByteArrayLiteral("delay ") + QByteArray::number(ms) + '\n');
    m_relay.waitForBytesWritten();
}

// Adds up the counts over all clients: a request answered 3 times for one and 4 times for another
// counts 7. A stats file that is missing or not valid JSON gives an empty map.
QMap<QString, qint64> DisplayRelay::answersByRequest() const
{
    QMap<QString, qint64> counts;
    const QJsonArray clients = QJsonDocument::fromJson(testing_support::readFile(m_stats))
                                   .object()
                                   .value(QStringLiteral("clients"))
                                   .toArray();
    for (const QJsonValue& client : clients) {
        const QJsonObject answered = client.toObject().value(QStringLiteral("answered")).toObject();
        for (auto request = answered.begin(); request != answered.end(); ++request)
            counts[request.key()] += request.value().toInteger();
    }
    return counts;
}

// Waits for the script's first line, so a caller that finds m_held set knows the grab was reported
// before it goes on.
DisplayGrab::DisplayGrab(const QString& display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    m_grab.setProcessEnvironment(env);
    m_grab.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_grab.start(QStringLiteral(DV_TEST_SCRIPTS "/x_grab.py"));
    if (!m_grab.waitForStarted())
        return;
    testing_support::spinUntilOwn([this] { return m_grab.canReadLine(); }, m_grab.processId(),
                                  testing_support::kProgramStepMs);
    m_held = m_grab.readLine().trimmed() == "held";
}

DisplayGrab::~DisplayGrab()
{
    letGo();
}

// Closing the script's input is the signal to let go, and waiting for its end means the grab is
// gone on return. The destructor calls this too, so a second call finds the process ended and does
// nothing.
void DisplayGrab::letGo()
{
    if (m_grab.state() == QProcess::NotRunning)
        return;
    m_grab.closeWriteChannel();
    if (!m_grab.waitForFinished(testing_support::kProgramStepMs))
        m_grab.kill();
    m_held = false;
}

} // namespace connection_testkit
