#pragma once

#include "connection/hostservices.h"
#include "connection/serversocket.h"
#include "schema/rules.h"
#include "support/ownclock.h"
#include "support/testsupport.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <SQLiteCpp/Database.h>
#include <functional>
#include <map>
#include <ostream>
#include <vector>

class ScriptedServer;
struct ScenarioStep;

// Readable failures for texts and points.
void PrintTo(const QString& text, std::ostream* out);
void PrintTo(const QPoint& point, std::ostream* out);

namespace connection_testkit {

// A loopback port that refuses every connection while this lives: bound, never listening, and
// shared with no other socket, so that neither another test's server nor a connecting socket's
// own end takes it up meanwhile, as they may a port merely found free.
class RefusingPort
{
public:
    RefusingPort() { m_socket.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress); }
    quint16 port() const { return m_socket.localPort(); }

private:
    QTcpSocket m_socket;
};

// A peer on loopback that plays the alerting server: it records every packet each accepted
// connection sends and sends what the test tells it.
class LoopbackPeer : public QObject
{
    Q_OBJECT
public:
    LoopbackPeer();
    quint16 port() const;
    int connectionCount() const { return int(m_connections.size()); }
    // Packets received on connection n (0 is the first accepted), without their NUL.
    QStringList packets(int connection) const;
    QStringList allPackets() const;
    // Sends raw bytes on the newest connection, at once: they reach the console's side whatever
    // its event loop does.
    void send(const QByteArray& bytes);
    void sendPacket(const QString& text);
    void closeNewest();
    // Closes the listening socket, so new connects are refused.
    void stopListening();
    // Answers every "LGR" with this packet (empty: no answer).
    QString loginAnswer;

private:
    struct Connection
    {
        QPointer<QTcpSocket> socket;
        QByteArray pending;
        QStringList packets;
    };
    QTcpServer m_server;
    std::vector<Connection> m_connections;
};

// A scripted socket for unit tests: the test sets its state and raises its events.
class FakeSocket final : public ServerSocket
{
public:
    void setEvents(Events events) override { m_events = std::move(events); }
    int state() const override { return currentState; }
    void setRemote(const QString& host, quint16 port) override
    {
        m_host = host;
        m_port = port;
    }
    QString remoteHost() const override { return m_host; }
    quint16 remotePort() const override { return m_port; }
    QString remoteHostIP() const override { return QStringLiteral("127.0.0.1"); }
    QString localAddress() const override { return currentState == Connected ? localAddressText : QString(); }
    void connectToRemote() override
    {
        ++connectCalls;
        currentState = Connecting;
    }
    void close() override
    {
        ++closeCalls;
        currentState = Closed;
    }
    bool send(const QByteArray& bytes) override
    {
        sent.append(bytes);
        return true;
    }
    QByteArray readAll() override { return std::exchange(incoming, QByteArray()); }
    // Whatever the test delivers is announced at once.
    bool receivePending() override { return false; }

    void raiseConnected()
    {
        currentState = Connected;
        m_events.connected();
    }
    void raiseError(int number = 10061, const QString& text = QStringLiteral("Connection refused"))
    {
        currentState = Error;
        m_events.error(number, text);
    }
    void raisePeerClosed()
    {
        currentState = PeerClosing;
        m_events.peerClosed();
    }
    void deliver(const QByteArray& bytes)
    {
        incoming += bytes;
        m_events.dataArrived();
    }
    // What was sent, as packet texts.
    QStringList sentPackets() const;

    int currentState = Closed;
    QString localAddressText = QStringLiteral("192.0.2.10");
    int connectCalls = 0;
    int closeCalls = 0;
    QByteArray sent;
    QByteArray incoming;

private:
    Events m_events;
    QString m_host;
    quint16 m_port = 0;
};

// The real socket, counting the connects it is asked for and noting when each packet went to it.
class WatchedSocket final : public ServerSocket
{
public:
    explicit WatchedSocket(ServerSocket& socket) : m_socket(socket) { m_clock.start(); }
    void setEvents(Events events) override { m_socket.setEvents(std::move(events)); }
    int state() const override { return m_socket.state(); }
    void setRemote(const QString& host, quint16 port) override { m_socket.setRemote(host, port); }
    QString remoteHost() const override { return m_socket.remoteHost(); }
    quint16 remotePort() const override { return m_socket.remotePort(); }
    QString remoteHostIP() const override { return m_socket.remoteHostIP(); }
    void connectToRemote() override
    {
        ++attempts;
        m_socket.connectToRemote();
    }
    void close() override { m_socket.close(); }
    bool send(const QByteArray& bytes) override;
    QByteArray readAll() override { return m_socket.readAll(); }
    bool receivePending() override { return m_socket.receivePending(); }

    struct Sent
    {
        // Milliseconds since the socket was made.
        qint64 ms;
        QByteArray bytes;
    };
    int attempts = 0;
    std::vector<Sent> sent;

private:
    ServerSocket& m_socket;
    QElapsedTimer m_clock;
};

// The data and windows the host window reaches, recording what was asked.
class RecordingServices : public LocalData,
                          public ConnectionWindows,
                          public MessageSink,
                          public SystemControl,
                          public DeltaSink,
                          public DeliverySink,
                          public SqlLink,
                          public OutgoingContext,
                          public HostMessengerSteps
{
public:
    RecordingServices();
    HostServices services();

    bool serverEntry(qint16 index, server_record& entry) override;
    bool systemDatabaseExists() override { return false; }
    void db_get_user_profile(const QString& publicId, user_profile& profile) override;
    void db_set_message_status(const QString& messageId, qint16 status) override;
    void showWarning(const QString& text) override
    {
        warnings << text;
        ++openWarnings;
    }
    void closeWarning() override { --openWarnings; }
    void showSessionBounce(const QString& reason) override { bounces << reason; }
    void showAccessDenied(const QString& reason) override { denials << reason; }
    void store_message(qint16 index, const QString& packet) override;
    bool setSystemClock(const QDateTime& when, QString* error) override;
    void quit() override { ++quits; }
    void terminate() override { ++terminations; }
    void store_delta_blockdata(const QByteArray& block) override { deltaBlocks << block; }
    void update_db_version(double version) override { dataVersions.push_back(version); }
    void create_swfile(const QString& packet) override { deliveredFiles << packet; }
    bool db_process_delta() override
    {
        ++deltasApplied;
        return true;
    }
    bool swd_has_pending() override { return deliveryPending; }
    void process_software_delivery() override { ++deliveriesInstalled; }
    bool detect_user_activity() override { return activity; }
    bool systemLinkClosed() override { return sqlLinkClosed; }
    void sql_connect() override
    {
        ++sqlConnects;
        if (onSqlConnect)
            onSqlConnect();
    }
    void sql_stable_connection() override { ++sqlTests; }
    void sync_sql() override { ++syncs; }
    bool busy() override { return sqlBusy; }
    int finishedAttempts() override { return attemptsEnded; }
    void load_config_tables() override { ++configLoads; }
    void set_msg_context(const msg_record& record) override { msgContext = record; }
    void create_toolbar_states() override { messengerSteps << QStringLiteral("create_toolbar_states"); }
    void apply_address_book_view() override { messengerSteps << QStringLiteral("apply_address_book_view"); }
    void apply_menu_settings() override { messengerSteps << QStringLiteral("apply_menu_settings"); }
    void setup_toolbar() override { messengerSteps << QStringLiteral("setup_toolbar"); }
    void idle_setting_replaced() override { messengerSteps << QStringLiteral("idle_setting_replaced"); }
    void on_own_profile_loaded() override { ++ownProfileLoads; }
    void db_public_connect() override { ++databaseOpens; }
    void db_public_disconnect() override { ++databaseCloses; }

    std::vector<server_record> servers;
    std::map<QString, QString> accountNames;
    std::vector<std::pair<QString, qint16>> statusWrites;
    QStringList warnings;
    int openWarnings = 0;
    QStringList bounces;
    QStringList denials;
    QStringList messages;
    std::vector<QDateTime> clockSets;
    bool clockMaySet = true;
    int quits = 0;
    int terminations = 0;
    QList<QByteArray> deltaBlocks;
    std::vector<double> dataVersions;
    QStringList deliveredFiles;
    int deltasApplied = 0;
    bool deliveryPending = false;
    int deliveriesInstalled = 0;
    bool activity = false;
    bool sqlLinkClosed = false;
    int sqlConnects = 0;
    // Runs inside each tick that finds the SQL link closed, before the tick sends its line.
    std::function<void()> onSqlConnect;
    // Runs inside each store, inside the data event that handles the message.
    std::function<void()> onStore;
    int sqlTests = 0;
    int syncs = 0;
    bool sqlBusy = false;
    int attemptsEnded = 0;
    int configLoads = 0;
    msg_record msgContext;
    // The messaging steps of the load step and the tick, in call order.
    QStringList messengerSteps;
    int ownProfileLoads = 0;
    int databaseOpens = 0;
    int databaseCloses = 0;
};

// Runs the event loop until the condition holds, for up to limitMs of this test's own time.
bool spinUntil(const std::function<bool()>& condition, int limitMs = testing_support::kStepMs);
// The clock of a scripted server's client that runs as a program of its own: the program's own
// time while it runs, and the real time on from its end, so that the waits of a scenario for a
// client that has gone still run out.
std::function<qint64()> clientClockOf(qint64 pid);
// A scripted server whose client is the code under test here: its waits for the client run by this
// test's own clock.
void useTestClock(ScriptedServer& server);
// How much of its own time the real console may take to come up and log in to a server that
// answers: on the way it waits for its connection and then for the login's answer, each for up to
// its login timeout, beside its steps.
qint64 consoleLoginLimitMs();
// Runs the event loop until the server's scenario has ended, for as long as the scenario's own
// pauses and timeouts let it run and kLoadSlackMs more; false when it has not ended by then, or
// holds a heartbeat, which only the client ends.
bool spinUntilEnded(const ScriptedServer& server);
// Runs the event loop for a short real time.
void spin(int ms = 50);
// Waits, without running the event loop, until the system holds bytes for the socket that it has
// not taken in: the console held up while the server's packets arrive.
bool waitForUnreadBytes(const TcpServerSocket& socket, int limitMs = 5000);

// The data folder a run of the real console finds: the core database with the one server
// "Scripted" on 127.0.0.1 and port, and the settings file remembering the login. Sets SysPath.
void prepareDataFolder(AppState& state, const testing_support::Sandbox& sandbox, quint16 port,
                       const QString& user, const QString& password);
// Writes one row through the schema's row writer; a refusal fails the test.
void writeRow(SQLite::Database& db, const char* table, const schema::TableWriter::Fields& fields);
// The alert connection "ZC01" that cases come through, the lone worker "LW01", the operator "OP01"
// and the default message type, in the data folder that prepareDataFolder made: what a case needs
// to open, show and take its actions.
void addCaseParties(AppState& state);
// What the real console runs with in a test: offscreen, its boxes written to stderr; with
// `alarmLogsOnly` its alarm player only logs, and with `noSoundServer` no sound server answers it
// (a socket in the sandbox that nobody listens on), whatever the machine runs.
struct ConsoleSound
{
    bool alarmLogsOnly = false;
    bool noSoundServer = false;
};
QProcessEnvironment consoleEnvironment(const testing_support::Sandbox& sandbox, ConsoleSound sound);
class VirtualDisplay;
// Starts the real console (DV_BIN, with "/-nosip") on the data folder as it is: on the virtual
// display when one is given, else offscreen, its boxes written to stderr. The scripted server, when
// given, waits for it by the console's own clock. False when it did not start.
bool startConsole(QProcess& console, const VirtualDisplay* display, ScriptedServer* server);
// The same on an X display by its name (":N").
bool startConsole(QProcess& console, const QString& display, ScriptedServer* server);
// A line of that console's event log: the moment its stamp gives by the console's own clock (cut to
// the hundredth of a second, and then up to a hundredth off either way), and its text part (after
// the TAB).
struct ConsoleLogLine
{
    QDateTime at;
    QString text;
};
std::vector<ConsoleLogLine> consoleLog(const testing_support::Sandbox& sandbox);
// The text part of each line of that console's event log.
QStringList consoleLogTexts(const testing_support::Sandbox& sandbox);
// The server list's entry "Main": a server listening on 127.0.0.1 and port.
server_record localServer(quint16 port);

// The demonstration scenario that scripts/run.sh plays.
QString demoScenarioPath();

// The bundled alerting server (DV_BIN) playing the demonstration scenario, or another scenario
// file, started as scripts/run.sh starts it: on a free port of 127.0.0.1. The port is empty when
// it did not start. A speed above 1 plays the scenario's pauses that many times faster.
class DemoServer
{
public:
    explicit DemoServer(int speed = 1, const QString& scenario = demoScenarioPath());
    ~DemoServer();
    DemoServer(const DemoServer&) = delete;
    DemoServer& operator=(const DemoServer&) = delete;
    // Points the data folder that scripts/run.sh uses (under XDG_DATA_HOME) at this server, as
    // run.sh does with demoseed; demoseed's exit code.
    int seedDataFolder() const;
    bool running() const { return m_process.state() == QProcess::Running; }
    struct Heartbeat
    {
        int everyMs = 0;
        int timeoutMs = 0;
    };
    // The scenario's heartbeat as this server plays it: an HLO this long after the last ACK, and
    // the next ACK awaited this long. Zero when the scenario holds no heartbeat.
    Heartbeat heartbeat() const;
    // The scenario's pauses, its heartbeat's aside, as this server plays them: what a console waits
    // for the scenario's packets beside its own steps.
    qint64 pausesMs() const;
    QString port;

private:
    std::vector<ScenarioStep> steps() const;

    QProcess m_process;
    QString m_output;
    int m_speed;
    QString m_scenario;
};

// Xvfb with trayer on it, from the fixture script, stopped by its process ids: a display of the
// tests' own for the real console, driven with xdotool. It has no window manager, so a test gives
// windows the focus itself.
class VirtualDisplay
{
public:
    explicit VirtualDisplay(QString folder);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // 0 once it is up; 77 when this machine has no Xvfb, trayer or xdotool (the test then skips).
    int exitCode() const { return m_exitCode; }
    // Why it is not up, for a failure message.
    const QString& failure() const { return m_failure; }
    const QString& display() const { return m_display; }

    // xdotool's output on this display, trimmed; empty when it found nothing or failed.
    QString xdotool(const QStringList& arguments) const;
    // The first visible window whose title contains the text, or empty.
    QString visibleWindow(const QString& title) const;
    // Where one window is on the screen.
    QRect windowBox(const QString& id) const;
    // Sends the X server itself the signal, as a display that goes away ends it.
    bool signalServer(int signalNumber) const;

private:
    QString m_folder;
    QString m_display;
    QString m_failure;
    int m_exitCode = -1;
};

// The virtual display as a client on another machine sees it, or as a display without some
// extensions shows it: tests/fixtures/x_relay.py between the two, until this object goes.
class DisplayRelay
{
public:
    struct Options
    {
        // Held each way, as a link to a display far away holds it.
        int delayMs = 0;
        // Extensions the display answers it has not ("SYNC", "MIT-SHM").
        QStringList hidden;
    };
    DisplayRelay(const VirtualDisplay& display, const Options& options, const QString& folder);
    ~DisplayRelay();
    DisplayRelay(const DisplayRelay&) = delete;
    DisplayRelay& operator=(const DisplayRelay&) = delete;

    // The display the relay shows (":N"); empty when it did not come up.
    const QString& display() const { return m_display; }
    // Holds what comes from now on this long each way.
    void setDelay(int ms);
    // The answers (round trips) its clients have had from the display so far, by the relay's last
    // count, a few times a second, by the name of the request answered (its major opcode, or its
    // extension's name and minor opcode).
    QMap<QString, qint64> answersByRequest() const;

private:
    QProcess m_relay;
    QString m_display;
    QString m_stats;
};

// Another client of the display holding its server for itself (tests/fixtures/x_grab.py): the server
// serves no other client, and answers none of their requests, until this object lets it go or goes.
class DisplayGrab
{
public:
    explicit DisplayGrab(const QString& display);
    ~DisplayGrab();
    DisplayGrab(const DisplayGrab&) = delete;
    DisplayGrab& operator=(const DisplayGrab&) = delete;

    // The server is held.
    bool held() const { return m_held; }
    void letGo();

private:
    QProcess m_grab;
    bool m_held = false;
};

} // namespace connection_testkit
