// A seeded random driver of the packet dispatcher in its host window, on a scripted socket, with
// the program's console beside it. The server's side is a random stream of packets of many codes,
// well-formed alerts (new cases, mostly red, further alerts, takes and closes of the cases sent,
// alerts sent again, bursts of them in one read), garbage, half packets, runs without a NUL and
// raw transfers ("EXE" with its file, "DBS" with its block), cut into reads of random sizes.
// Between the reads come the connection's events (the server's close, an error, a new
// connection, deadlines that run out, the handling of everything received as at the exit, the
// operator's "Re-Connect"), other slice budgets and turns of the event loop, each some
// milliseconds of the clock later, and the operator's keys and presses on the console as the
// platform hands them over (clicks on a case row, a toolbar command held down, keys on the case
// list, a shifted sign whose Shift goes up before the key or after it, words typed into the SMS
// box), one key or press a step. The host window stores its messages through the program's
// message handler and ends its slices in the console's case selection, as the program wires them.
// The console lives through a session of runs, each on a fresh host window, as the program's
// console lives through its connections, until the program's exit or "RSD" ends it.
// After each run the event log, where the dispatcher notes every packet it handles, is checked
// against what was sent:
// - every packet that ends in a number is handled at most once, in the order sent, and a stored
//   message holds only bytes its own connection sent;
// - every "HLO" is answered by an "ACK" before a message after it is stored;
// - nothing is handled after "LGF", "LNP" or "RSD", nor after "LGB" until "Re-Connect";
// - nothing received waits once everything received is handled or the event loop is idle;
// - without raw transfers and stops, every whole message received is stored.
// Whenever the console paints, what it shows is of one case: the tab on show is the lists' own,
// its highlighted row's case is the selected one, the alert rows are of that case, the I.D box
// shows its lone worker and the case commands are there for it alone. Once the backlog is
// through and the event loop idle (at quiet points, and after each run the program outlives),
// nothing is held as well: the console paints what changes, no case waits to come forward (once
// every key and button of the operator's is up, within half a second) and the console counts no
// backlog; and every open case stored is listed once, in the list of its grade and status, and no
// other case is.
// The dispatcher and the parts around it are compiled in with the sanitizers; the console comes
// from its libraries.
//
// DV_FUZZ_SECONDS (3 by default) bounds the time; DV_FUZZ_SEED sets the first session's seed. A
// failing run prints its session's seed, its number in the session and its events. Slices that
// run out of their milliseconds, and the console's timers on the real clock, may take a repeated
// session another way.
#include "app/handlersink.h"
#include "app/programconsole.h"
#include "cases/caselists.h"
#include "cases/gridmodel.h"
#include "common/crc32.h"
#include "console/caseselection.h"
#include "console/ui/consolewindow.h"
#include "fuzzsettings.h"
#include "hostfixture.h"
#include "messages/codes.h"
#include "protocol/fields.h"
#include "support/platforminput.h"
#include "support/widgetsupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolBar>

#include <SQLiteCpp/Statement.h>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <map>
#include <random>
#include <unistd.h>
#include <vector>

using namespace connection_testkit;
using testing_support::EventWatch;
using testing_support::PlatformInput;

namespace {

// A numbered packet ends in a TAB, "#" and six digits; no other byte sent is a "#".
constexpr qsizetype kNumberLength = 8;

int numberOf(QStringView packet)
{
    if (packet.size() < kNumberLength)
        return 0;
    const QStringView mark = packet.last(kNumberLength);
    return mark.startsWith(u"\t#") ? mark.sliced(2).toInt() : 0;
}

bool codeIn(QStringView code, std::initializer_list<const char*> codes)
{
    for (const char* known : codes) {
        if (code == QLatin1String(known))
            return true;
    }
    return false;
}

// A sanitizer's report ends the process with an abort (as set below), and so does a failed
// assertion: the seed of the run going on is told first.
char g_seedLine[128] = "";

void tellSeed(int)
{
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, g_seedLine, std::strlen(g_seedLine));
    std::signal(SIGABRT, SIG_DFL);
    std::raise(SIGABRT);
}

struct Totals
{
    qint64 sessions = 0;
    qint64 runs = 0;
    qint64 reads = 0;
    qint64 handled = 0;
    qint64 stored = 0;
    qint64 alerts = 0;
    qint64 stops = 0;
    qint64 takeOvers = 0;
    qint64 rawStarts = 0;
    qint64 completeRuns = 0;
    qint64 quietPoints = 0;
    qint64 paints = 0;
    qint64 operatorInputs = 0;
};

// The most runs a session has.
constexpr unsigned kSessionRuns = 12;

// Once the operator is done, a case that waited for them comes on show within this many turns of
// 10 ms of the clock.
constexpr int kOperatorDoneTurns = 50;
constexpr int kOperatorDoneTurnMs = 10;

// One in this many of the operator's inputs waits in the window system's queue for a turn.
constexpr int kQueuedOneIn = 5;

// Lone workers of the cases sent; the last ones are missing from the users table, and their cases
// are listed by their ids.
constexpr int kWorkers = 6;
constexpr int kRegisteredWorkers = 4;

QString worker(int n)
{
    return QStringLiteral("W%1").arg(n, 3, 10, QLatin1Char('0'));
}

// The program's console, loaded and on show over the real local databases, with the program's way
// into its message handler and the cases and alerts sent to it. It lives through a session of
// runs, as the program's console lives through its connections: each run's host window runs on
// its state. Whenever the console paints, what it shows is checked.
class ConsoleSession
{
public:
    // A case the server opened, with its lone worker and its grade.
    struct SentCase
    {
        QString worker;
        qint16 grade;
    };

    ConsoleSession();
    ~ConsoleSession()
    {
        letGo();
        m_paintWatches.clear();
        m_p.host.unload();
    }
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

    testing_support::TestState& state() { return m_p.k.t; }
    ConsoleLoader& loader() { return m_p.host; }
    void store(const QString& packet) { m_sink.store_message(0, packet); }
    // The operator, having answered a take-over, brings the console back from the tray.
    void restore() { m_p.host.restoreConsole(); }
    // Empty when the console keeps what it must once nothing received waits, else what broke.
    // What was queued runs first.
    QString checkQuiet();
    void addTo(Totals& totals) const
    {
        totals.alerts += qint64(alerts.size());
        totals.quietPoints += m_quietPoints;
        totals.paints += m_paints;
        totals.operatorInputs += m_operatorInputs;
    }
    // The operator's next key or press: of the gesture under way, or the first of a new one (a click
    // on a case row, a toolbar command held down, a key on the case list, a word typed into the SMS
    // box). below(n) draws from [0, n).
    QString operatorInput(const std::function<int(int)>& below);
    // The operator lets go of every key and button, as at the end of a session.
    void letGo();

    // Told what breaks as the console paints.
    std::function<void(const QString&)> onBroken;
    std::map<QString, SentCase> cases;
    QStringList caseIds;
    // Every alert sent, to be sent again.
    std::vector<QByteArray> alerts;

private:
    frmZRVConsole& console() const { return *m_p.host.window(); }
    CaseLists& lists() { return m_p.cases.lists; }
    void painted();
    QString checkPaints();
    QString checkOnShow();
    QString checkListed();
    QString checkForwardComes();
    // The gestures, each a few keys or presses for the steps to come; what they are on.
    QString clickRow(const std::function<int(int)>& below);
    QString holdCommand(const std::function<int(int)>& below);
    QString keyOnList(const std::function<int(int)>& below);
    QString typeSms(const std::function<int(int)>& below);
    QString shiftLetGoElsewhere();
    // The left button pressed on the widget, and let go.
    void press(QWidget& widget, QPoint at);
    // Keys pressed (true) or let go, one a step.
    void strokes(const std::vector<std::pair<PlatformInput::Key, bool>>& keys);
    void shiftedSign(PlatformInput::Key key, bool shiftUpFirst);
    void keyDown(PlatformInput::Key key);
    void keyUp(PlatformInput::Key key);
    QTableView* listOnShow() const;
    // Gives the console the keyboard and the widget the focus, as the operator's click or Tab does.
    void focus(QWidget& widget);

    ProgramConsole m_p;
    HandlerSink m_sink{m_p.cases.handler, m_p.cases.responders};
    QLineEdit* m_idBox = nullptr;
    QTabWidget* m_tabs = nullptr;
    QAction* m_take = nullptr;
    QAction* m_close = nullptr;
    std::array<QTableView*, CaseLists::kCaseTabs> m_caseViews{};
    std::vector<std::unique_ptr<EventWatch>> m_paintWatches;
    qint64 m_quietPoints = 0;
    qint64 m_paints = 0;
    qint64 m_operatorInputs = 0;
    PlatformInput m_hands{m_p.k.t.clock};
    // The keys and button the operator holds down, and the rest of the gesture under way.
    std::vector<PlatformInput::Key> m_keysDown;
    QPointer<QWidget> m_buttonDown;
    // A window of the program's other than the console: a box that takes the keyboard as it comes up.
    QWidget m_box;
    std::deque<std::function<QString()>> m_gesture;
};

// One run on a fresh host window beside the session's console: the fixture's, outside the test
// runner.
class DispatcherRun : public HostFixture
{
public:
    // The session's last run may end with the program's exit.
    DispatcherRun(std::mt19937& random, ConsoleSession& console, bool last);
    void TestBody() override {}

    // Empty when every property held, else what broke.
    QString run(Totals& totals);
    // The exit or "RSD" ended the program, and its console with it.
    bool programEnded() const { return recorder.quits > 0 || recorder.terminations > 0; }
    QString events() const { return m_events.join(u'\n'); }
    QString logTail() const
    {
        const QStringList lines = log();
        return lines.mid(lines.size() - 30).join(u'\n');
    }

private:
    // What the server sent on one connection, made ahead of the reads that deliver it.
    struct Connection
    {
        QByteArray bytes;
        qsizetype delivered = 0;
    };
    // Where a numbered packet ends: its connection and its NUL.
    struct PacketEnd
    {
        size_t connection;
        qsizetype nul;
    };
    struct Store
    {
        QString packet;
        int acksSent;
    };

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    bool chance(int percent) { return below(100) < percent; }

    QString step();
    QString deliver(qsizetype size);
    QString deliverBurst();
    QString turn();
    QString quietPoint();
    qint64 sliceBudget();
    qsizetype readSize();
    QString finish();
    void resume();
    void turnsUntilIdle(int msEach);
    void checkNothingWaits(const char* after);
    void checkConsole();
    // The first property broken is the run's.
    void breakWith(const QString& broken)
    {
        if (m_broken.isEmpty())
            m_broken = broken;
    }

    // The bytes of a connection end where a new one starts.
    void followConnection();
    Connection& current() { return m_connections.back(); }
    QByteArray junk(int length);
    QByteArray numbered(const QByteArray& body);
    void sendPacket(const QByteArray& body);
    void sendItem();
    void sendAlert();
    msg_record alertOn(const QString& caseId, qint16 media);
    void sendFile();
    void sendDeltaBlock();

    int acksSent() const { return int(socket.sentPackets().count(QStringLiteral("ACK"))); }
    void note(const char* marker) { ts.state.log->Writelog(QLatin1String(marker)); }
    QStringList runLog() const;
    QString checkTrace(Totals& totals);
    QString checkStored() const;
    QString checkComplete() const;

    std::mt19937& m_random;
    ConsoleSession& m_console;
    bool m_last;
    // Raw transfers are sent in this run.
    bool m_raw = false;
    std::vector<Connection> m_connections;
    int m_connects = 0;
    int m_number = 0;
    std::map<int, PacketEnd> m_ends;
    std::vector<Store> m_stores;
    qint64 m_reads = 0;
    QString m_broken;
    QStringList m_events;
};

ConsoleSession::ConsoleSession()
{
    m_p.host.setCases(m_p.cases);
    m_p.host.loadConsole();
    console().show();
    for (int n = 0; n < kRegisteredWorkers; ++n)
        m_p.k.addUser(worker(n), QStringLiteral("Worker %1").arg(n));
    m_idBox = console().findChild<QLineEdit*>(QStringLiteral("txtProfile_3"));
    m_tabs = console().findChild<QTabWidget*>(QStringLiteral("tsAlerts"));
    m_take = console().findChild<QAction*>(QStringLiteral("case_deal"));
    m_close = console().findChild<QAction*>(QStringLiteral("case_close"));
    static const char* const kCaseGrids[] = {"grid_opencases", "grid_managedcases", "grid_opencases_amber",
                                             "grid_opencases_white"};
    std::vector<QWidget*> painting{m_idBox};
    for (int tab = 0; tab < CaseLists::kCaseTabs; ++tab) {
        m_caseViews[size_t(tab)] = console().findChild<QTableView*>(QLatin1String(kCaseGrids[tab]));
        painting.push_back(m_caseViews[size_t(tab)]->viewport());
    }
    for (QWidget* widget : painting)
        m_paintWatches.push_back(std::make_unique<EventWatch>(*widget, QEvent::Paint, [this] { painted(); }));
}

DispatcherRun::DispatcherRun(std::mt19937& random, ConsoleSession& console, bool last)
    : HostFixture(console.state(), console.loader()), m_random(random), m_console(console), m_last(last)
{
}

QString DispatcherRun::run(Totals& totals)
{
    note("fuzz: run");
    m_console.onBroken = [this](const QString& broken) { breakWith(broken); };
    static const qint64 blockLimits[] = {64, 512, 1 << 20};
    ts.state.appSettings.delta_block_limit = blockLimits[below(3)];
    ts.state.appSettings.delivery_file_limit = chance(50) ? 64 : 1 << 20;
    m_raw = chance(50);
    host->setSliceBudgetMs(sliceBudget());
    recorder.onStore = [this] {
        m_stores.push_back({recorder.messages.last(), acksSent()});
        note("fuzz: store");
        m_console.store(recorder.messages.last());
    };
    connectNow();
    m_connects = socket.connectCalls;
    m_connections.emplace_back();
    if (chance(70)) {
        host->ws_loginRequest();
        sendPacket("LGT\tA1B2");
        m_events << deliver(current().bytes.size());
    }
    for (int n = 20 + below(80); n > 0 && m_broken.isEmpty(); --n)
        m_events << step();
    if (m_broken.isEmpty())
        m_events << finish();
    if (m_broken.isEmpty())
        m_broken = checkTrace(totals);
    m_console.onBroken = {};
    totals.reads += m_reads;
    totals.stored += qint64(m_stores.size());
    return m_broken;
}

QString DispatcherRun::step()
{
    const int roll = below(125);
    if (roll >= 100)
        return m_console.operatorInput([this](int n) { return below(n); });
    if (roll < 40)
        return deliver(readSize());
    if (roll < 44)
        return deliverBurst();
    if (roll < 54)
        return turn();
    if (roll < 58)
        return quietPoint();
    if (roll < 61) {
        const qint64 budget = sliceBudget();
        host->setSliceBudgetMs(budget);
        return QStringLiteral("a slice budget of %1 ms").arg(budget);
    }
    if (roll < 64) {
        if (socket.currentState != ServerSocket::Connected)
            return QStringLiteral("no close: not connected");
        socket.raisePeerClosed();
        return QStringLiteral("the server closes the connection");
    }
    if (roll < 67) {
        if (socket.currentState == ServerSocket::Closed)
            return QStringLiteral("no error: the socket is closed");
        socket.raiseError(10054, QStringLiteral("Connection reset by peer"));
        return QStringLiteral("a socket error");
    }
    if (roll < 76) {
        const int before = socket.connectCalls;
        host->ws_set_Connection(ts.state.login_timeout);
        if (socket.connectCalls == before)
            return QStringLiteral("no new connection starts");
        if (chance(30))
            return QStringLiteral("a new connection starts");
        socket.raiseConnected();
        return QStringLiteral("a new connection is made");
    }
    if (roll < 80) {
        if (socket.currentState != ServerSocket::Connecting)
            return QStringLiteral("no connection to make");
        socket.raiseConnected();
        return QStringLiteral("the connection is made");
    }
    if (roll < 83) {
        host->ws_loginRequest();
        return QStringLiteral("a login request");
    }
    if (roll < 87) {
        const int seconds = below(40);
        ts.clock.advanceMs(seconds * 1000);
        host->checkDeadlines();
        return QStringLiteral("%1 s later, the deadlines").arg(seconds);
    }
    if (roll < 93) {
        host->handleReceived();
        checkNothingWaits("everything received was handled");
        return QStringLiteral("everything received is handled");
    }
    if (!host->passSuspended())
        return QStringLiteral("nothing to re-connect");
    resume();
    return QStringLiteral("Re-Connect");
}

QString DispatcherRun::deliver(qsizetype size)
{
    if (socket.currentState != ServerSocket::Connected)
        return QStringLiteral("no read: not connected");
    followConnection();
    while (current().bytes.size() - current().delivered < size)
        sendItem();
    Connection& c = current();
    socket.deliver(c.bytes.mid(c.delivered, size));
    c.delivered += size;
    ++m_reads;
    return QStringLiteral("a read of %1 bytes").arg(size);
}

// Alerts, now and then many of them, and what was sent before them, in one read.
QString DispatcherRun::deliverBurst()
{
    if (socket.currentState != ServerSocket::Connected)
        return QStringLiteral("no burst: not connected");
    followConnection();
    const int alerts = 2 + below(chance(20) ? 60 : 10);
    for (int n = 0; n < alerts; ++n)
        sendAlert();
    return QStringLiteral("a burst of %1 alerts: ").arg(alerts) +
           deliver(current().bytes.size() - current().delivered);
}

void DispatcherRun::followConnection()
{
    if (socket.connectCalls == m_connects)
        return;
    m_connects = socket.connectCalls;
    m_connections.emplace_back();
}

// Often at once, now and then up to a third of a second later.
QString DispatcherRun::turn()
{
    const int ms = chance(50) ? 0 : below(chance(80) ? 50 : 350);
    ts.clock.advanceMs(ms);
    QCoreApplication::processEvents();
    return QStringLiteral("a turn of the event loop, %1 ms later").arg(ms);
}

// Turns of the event loop until the backlog is through and nothing more is queued, a burst's
// turns each 10 ms later.
QString DispatcherRun::quietPoint()
{
    turnsUntilIdle(10);
    checkConsole();
    return QStringLiteral("turns of the event loop until it is idle");
}

// Never yielding, yielding after every pass, or as the program does: a slice that runs out of its
// milliseconds, on the real clock, is one of the things that may take a repeated run another way.
qint64 DispatcherRun::sliceBudget()
{
    static const qint64 budgets[] = {-1, 0, 0, PacketDispatcher::kSliceBudgetMs};
    return budgets[below(4)];
}

qsizetype DispatcherRun::readSize()
{
    if (chance(25))
        return 1 + below(8);
    return 1 + below(chance(95) ? 300 : 4000);
}

// The operator answers every take-over; what was received is then handled by turns of the
// event loop, at once, or, in the session's last run, by the exit.
QString DispatcherRun::finish()
{
    const int way = below(m_last ? 3 : 2);
    for (int n = 0; n < 1000 && way != 2; ++n) {
        if (way == 0)
            turnsUntilIdle(below(30));
        else
            host->handleReceived();
        checkNothingWaits("the last turns");
        if (!host->passSuspended())
            break;
        resume();
    }
    if (way != 2) {
        checkConsole();
        return QStringLiteral("at the end, %1")
            .arg(way == 0 ? "turns of the event loop" : "everything handled");
    }
    if (host->passSuspended())
        resume();
    host->exit_app_Click();
    checkNothingWaits("the exit");
    return QStringLiteral("at the end, the exit");
}

// The operator answers the take-over, and brings the console back from the tray.
void DispatcherRun::resume()
{
    note("fuzz: resume");
    host->sessionBounceReconnect();
    m_console.restore();
}

void DispatcherRun::turnsUntilIdle(int msEach)
{
    for (int n = 0; n < 100000 && host->receivedWaiting() && !host->passSuspended(); ++n) {
        ts.clock.advanceMs(msEach);
        QCoreApplication::processEvents();
    }
}

void DispatcherRun::checkNothingWaits(const char* after)
{
    if (host->receivedWaiting() && !host->passSuspended())
        breakWith(QStringLiteral("received bytes wait after ") + QLatin1String(after));
}

void DispatcherRun::checkConsole()
{
    if (!host->receivedWaiting() && !programEnded())
        breakWith(m_console.checkQuiet());
}

// Bytes of any kind but NUL and "#"; the first is a letter no packet code starts with.
QByteArray DispatcherRun::junk(int length)
{
    static const QByteArray kSome = "abcdefghijklmnopqrstuvwxyz0123456789\t\t\t \r\n\x80\xe9\xff";
    QByteArray bytes;
    for (int n = 0; n < length; ++n)
        bytes += n == 0 ? char('a' + below(26)) : kSome[below(int(kSome.size()))];
    return bytes;
}

QByteArray DispatcherRun::numbered(const QByteArray& body)
{
    return body + "\t#" + QByteArray::number(++m_number).rightJustified(6, '0');
}

void DispatcherRun::sendPacket(const QByteArray& body)
{
    const QByteArray packet = numbered(body);
    Connection& c = current();
    c.bytes += packet;
    m_ends[m_number] = {m_connections.size() - 1, c.bytes.size()};
    c.bytes += '\0';
}

void DispatcherRun::sendItem()
{
    static const char* const kOthers[] = {
        "ACK", "ALU\tA1B2\tC3D4", "UOL\tC3D4",        "UOF\tC3D4", "HLT", "RES", "LGS\tA1B2", "LFA",
        "RLT", "ZZZ\tunknown",    "LGR\tthe client's"};
    static const char* const kLogins[] = {"LGT\tA1B2", "LTS\tA1B2", "LTA\tA1B2"};
    static const char* const kStops[] = {"LGF", "LNP\tnot permitted", "RSD"};
    const int roll = below(1000);
    if (roll < 170)
        sendPacket("MSG\t" + junk(below(40)));
    else if (roll < 300)
        sendAlert();
    else if (roll < 450)
        sendPacket("HLO");
    else if (roll < 560)
        sendPacket(kOthers[below(int(std::size(kOthers)))]);
    else if (roll < 600)
        sendPacket(kLogins[below(3)]);
    else if (roll < 615)
        sendPacket("LGB\t10.1.2.3");
    else if (roll < 618)
        sendPacket(kStops[below(3)]);
    else if (roll < 660 && m_raw)
        sendFile();
    else if (roll < 720 && m_raw)
        sendDeltaBlock();
    else if (roll < 800)
        current().bytes += junk(1 + below(60)) + '\0';
    else if (roll < 880)
        current().bytes += junk(1 + below(chance(10) ? 3000 : 100));
    else
        // Half a packet, cut before its number, which only ever marks a packet's end.
        current().bytes += numbered(chance(50) ? "MSG\t" + junk(below(20)) : QByteArray("HLO"))
                               .chopped(kNumberLength + below(4));
}

// A new case, mostly red, of one of the lone workers; or of a case sent before (open, taken or
// closed by now) another alert, its take or its close; or an alert sent before, again.
void DispatcherRun::sendAlert()
{
    const int roll = below(100);
    std::vector<QByteArray>& alerts = m_console.alerts;
    if (roll < 5 && !alerts.empty()) {
        sendPacket(alerts[size_t(below(int(alerts.size())))]);
        return;
    }
    msg_record m;
    QStringList& caseIds = m_console.caseIds;
    if (roll < 50 || caseIds.empty()) {
        static const qint16 grades[] = {ALERT_RED, ALERT_RED, ALERT_RED, ALERT_RED, ALERT_AMBER, ALERT_WHITE};
        const QString caseId = QStringLiteral("C%1").arg(caseIds.size() + 1);
        caseIds << caseId;
        m_console.cases[caseId] = {worker(below(kWorkers)), grades[below(int(std::size(grades)))]};
        m = alertOn(caseId, MEDIA_CASE_OPENED);
    } else {
        static const qint16 media[] = {
            MEDIA_SOS,        MEDIA_MAN_DOWN, MEDIA_BATTERY_LOW, MEDIA_TAKE_OWNERSHIP, MEDIA_TAKE_OWNERSHIP,
            MEDIA_CASE_CLOSED};
        m = alertOn(caseIds[below(int(caseIds.size()))], media[below(int(std::size(media)))]);
    }
    QString line;
    msg_to_packet(m, line);
    alerts.push_back(wire::toWire(line).chopped(1));
    sendPacket(alerts.back());
}

msg_record DispatcherRun::alertOn(const QString& caseId, qint16 media)
{
    const ConsoleSession::SentCase& sent = m_console.cases.at(caseId);
    msg_record m = cases_test::alert(caseId, media, sent.grade);
    m.message_id =
        QStringLiteral("7EACD9C6%1ZC01").arg(m_console.alerts.size() + 1, 18, 10, QLatin1Char('0'));
    m.asset_id = m.message_source_pid = sent.worker;
    return m;
}

// A file announced with its size and CRC, now and then with fewer or more bytes or another CRC.
void DispatcherRun::sendFile()
{
    const int size = chance(10) ? 0 : 1 + below(200);
    QByteArray data;
    for (int n = size + (chance(20) ? below(41) - 20 : 0); n > 0; --n) {
        const char byte = char(below(256));
        data += byte == '#' ? '$' : byte;
    }
    const QByteArray crc =
        chance(80) ? cls_crc32::toText(cls_crc32().GetByteArrayCrc32(data.left(size))).toLatin1() : "0";
    sendPacket("EXE\t1\t" + QByteArray(chance(50) ? "1" : "2") + "\tf.bin\tf.bin\t" +
               QByteArray::number(size) + "\tFalse\t\t" + crc);
    current().bytes += data;
}

// A block announced with a size it need not have; now and then without its NUL, so that what
// comes next runs on as the block.
void DispatcherRun::sendDeltaBlock()
{
    const QByteArray block = junk(below(chance(25) ? 2000 : 200));
    sendPacket("DBS\t" + QByteArray::number(block.size()) + "\t" + (chance(90) ? "4.5" : "x"));
    current().bytes += block;
    if (chance(90))
        current().bytes += '\0';
}

// The lines of the event log since the run began.
QStringList DispatcherRun::runLog() const
{
    const QStringList lines = log();
    return lines.mid(lines.lastIndexOf(QStringLiteral("fuzz: run")));
}

QString DispatcherRun::checkTrace(Totals& totals)
{
    static const QString kHandled = QStringLiteral(" IN (NOM) PACKET =>");
    int last = 0;
    int answers = 0;
    size_t store = 0;
    bool stopped = false;
    bool suspended = false;
    bool raw = false;
    for (const QString& line : runLog()) {
        if (line == u"fuzz: resume") {
            suspended = false;
            continue;
        }
        const bool stored = line == u"fuzz: store";
        const qsizetype at = line.indexOf(kHandled);
        if (!stored && (at < 0 || !line.endsWith(u"<=")))
            continue;
        const QString what = stored ? QStringLiteral("the store of ") + m_stores[store].packet
                                    : line.mid(at + kHandled.size()).chopped(2);
        if (stopped)
            return what + QStringLiteral(" after a stop");
        if (suspended)
            return what + QStringLiteral(" before Re-Connect");
        if (stored) {
            if (m_stores[store].acksSent != answers)
                return QStringLiteral("%1 with %2 ACK sent where %3 were due")
                    .arg(what)
                    .arg(m_stores[store].acksSent)
                    .arg(answers);
            ++store;
            continue;
        }
        ++totals.handled;
        const QStringView code = QStringView(what).left(3);
        answers += codeIn(code, {"HLO", "LTS", "LTA", "LGT"}) ? 1 : 0;
        stopped = codeIn(code, {"LGF", "LNP", "RSD"});
        suspended = code == u"LGB";
        const bool rawStart = codeIn(code, {"EXE", "DBS"});
        raw = raw || rawStart;
        totals.stops += stopped ? 1 : 0;
        totals.takeOvers += suspended ? 1 : 0;
        totals.rawStarts += rawStart ? 1 : 0;
        if (const int number = numberOf(what)) {
            if (number <= last)
                return QStringLiteral("#%1 handled after #%2").arg(number).arg(last);
            last = number;
        }
    }
    if (acksSent() != answers)
        return QStringLiteral("%1 ACK sent where %2 were due").arg(acksSent()).arg(answers);
    if (const QString broken = checkStored(); !broken.isEmpty())
        return broken;
    if (stopped || suspended || raw)
        return {};
    ++totals.completeRuns;
    return checkComplete();
}

// A stored message is the end of what its connection sent before its NUL.
QString DispatcherRun::checkStored() const
{
    for (const Store& s : m_stores) {
        const int number = numberOf(s.packet);
        if (number == 0)
            continue;
        const auto end = m_ends.find(number);
        if (end == m_ends.end())
            return QStringLiteral("stored %1, a number never sent at a packet's end").arg(s.packet);
        const Connection& c = m_connections[end->second.connection];
        const qsizetype nul = end->second.nul;
        if (nul >= c.delivered)
            return QStringLiteral("stored %1 before its end was received").arg(s.packet);
        const qsizetype start = c.bytes.lastIndexOf('\0', nul - 1) + 1;
        const QString sent = wire::packetText(QByteArrayView(c.bytes).sliced(start, nul - start));
        if (!sent.endsWith(s.packet))
            return QStringLiteral("stored %1 where its connection sent %2").arg(s.packet, sent);
    }
    return {};
}

// Every whole message received, and only those, in the order received.
QString DispatcherRun::checkComplete() const
{
    QStringList whole;
    for (const Connection& c : m_connections) {
        qsizetype nul = -1;
        for (qsizetype start = 0; (nul = c.bytes.indexOf('\0', start)) >= 0 && nul < c.delivered;
             start = nul + 1) {
            const QString packet = wire::packetText(QByteArrayView(c.bytes).sliced(start, nul - start));
            if (packet.startsWith(u"MSG"))
                whole << packet;
        }
    }
    const QStringList& stored = recorder.messages;
    if (stored == whole)
        return {};
    qsizetype same = 0;
    while (same < stored.size() && same < whole.size() && stored[same] == whole[same])
        ++same;
    return QStringLiteral("%1 messages stored where %2 whole ones were received; the first difference, "
                          "at %3: stored %4, received %5")
        .arg(stored.size())
        .arg(whole.size())
        .arg(same)
        .arg(stored.value(same, QStringLiteral("nothing")), whole.value(same, QStringLiteral("nothing")));
}

void ConsoleSession::painted()
{
    ++m_paints;
    if (const QString broken = checkOnShow(); !broken.isEmpty() && onBroken)
        onBroken(broken + QStringLiteral(" (as the console paints)"));
}

QString ConsoleSession::checkQuiet()
{
    for (int n = 0; n < 5; ++n)
        QCoreApplication::processEvents();
    ++m_quietPoints;
    if (const QString broken = checkForwardComes(); !broken.isEmpty())
        return broken;
    if (m_p.host.selection()->backlogStaleTimer().isActive())
        return QStringLiteral("the console counts a backlog once it is through");
    for (const auto& check :
         {&ConsoleSession::checkPaints, &ConsoleSession::checkOnShow, &ConsoleSession::checkListed}) {
        if (const QString broken = (this->*check)(); !broken.isEmpty())
            return broken + QStringLiteral(" (at a quiet point)");
    }
    return {};
}

// While a key or button of the operator's is down, a case brought forward waits for them.
QString ConsoleSession::checkForwardComes()
{
    if (!m_keysDown.empty() || m_buttonDown)
        return {};
    for (int turn = 0; turn < kOperatorDoneTurns && lists().forwardWaiting(); ++turn) {
        state().clock.advanceMs(kOperatorDoneTurnMs);
        QCoreApplication::processEvents();
    }
    if (lists().forwardWaiting())
        return QStringLiteral(
            "a case waits to come forward once the backlog is through and the operator is done");
    return {};
}

QString ConsoleSession::operatorInput(const std::function<int(int)>& below)
{
    if (!console().isVisible())
        return QStringLiteral("no operator's input: the console is hidden");
    ++m_operatorInputs;
    QString told;
    if (m_gesture.empty()) {
        switch (below(5)) {
        case 0:
            told = clickRow(below);
            break;
        case 1:
            told = holdCommand(below);
            break;
        case 2:
            told = keyOnList(below);
            break;
        case 3:
            told = shiftLetGoElsewhere();
            break;
        default:
            told = typeSms(below);
            break;
        }
    }
    if (m_gesture.empty())
        return told;
    const std::function<QString()> next = std::move(m_gesture.front());
    m_gesture.pop_front();
    // Now and then the window system hands the input on only at the event loop's next turn, the
    // packets received meanwhile going first.
    const bool queued = below(kQueuedOneIn) == 0;
    m_hands.deliver(queued ? PlatformInput::Delivery::Queued : PlatformInput::Delivery::Now);
    told += next();
    m_hands.deliver(PlatformInput::Delivery::Now);
    return queued ? told + QStringLiteral(" (queued)") : told;
}

QTableView* ConsoleSession::listOnShow() const
{
    const int tab = m_tabs->currentIndex();
    return tab >= 0 && tab < CaseLists::kCaseTabs ? m_caseViews[size_t(tab)] : nullptr;
}

void ConsoleSession::focus(QWidget& widget)
{
    if (QGuiApplication::focusWindow() != console().windowHandle()) {
        console().activateWindow();
        QTest::qWaitForWindowActive(&console());
    }
    widget.setFocus(Qt::TabFocusReason);
}

void ConsoleSession::press(QWidget& widget, QPoint at)
{
    m_gesture.push_back([this, widget = QPointer<QWidget>(&widget), at] {
        if (!widget)
            return QStringLiteral("the operator finds the button gone");
        m_buttonDown = widget;
        m_hands.mousePress(*widget, Qt::LeftButton, at);
        return QStringLiteral("the operator presses the button");
    });
    m_gesture.push_back([this, at] {
        if (m_buttonDown)
            m_hands.mouseRelease(*m_buttonDown, Qt::LeftButton, at);
        m_buttonDown.clear();
        return QStringLiteral("the operator lets go of the button");
    });
}

void ConsoleSession::keyDown(PlatformInput::Key key)
{
    m_hands.press(key);
    m_keysDown.push_back(key);
}

void ConsoleSession::keyUp(PlatformInput::Key key)
{
    m_hands.release(key);
    std::erase(m_keysDown, key);
}

void ConsoleSession::strokes(const std::vector<std::pair<PlatformInput::Key, bool>>& keys)
{
    for (const auto& [key, press] : keys)
        m_gesture.push_back([this, key, press] {
            press ? keyDown(key) : keyUp(key);
            return QStringLiteral("the operator %1 keycode %2")
                .arg(press ? "presses" : "lets go of")
                .arg(key);
        });
}

// Shift, the key, then Shift up before the key or after it: on X the key then goes up under its
// unshifted code.
void ConsoleSession::shiftedSign(PlatformInput::Key key, bool shiftUpFirst)
{
    strokes({{PlatformInput::Shift, true},
             {key, true},
             {shiftUpFirst ? PlatformInput::Shift : key, false},
             {shiftUpFirst ? key : PlatformInput::Shift, false}});
}

QString ConsoleSession::clickRow(const std::function<int(int)>& below)
{
    QTableView* rows = listOnShow();
    if (!rows)
        return QStringLiteral("no case list on show for the operator");
    QPoint at = rows->viewport()->rect().center();
    if (const int count = rows->model()->rowCount(); count > 0) {
        const QModelIndex cell = rows->model()->index(below(count), 0);
        rows->scrollTo(cell);
        at = rows->visualRect(cell).center();
    }
    press(*rows->viewport(), at);
    return QStringLiteral("on %1 at %2, %3, ").arg(rows->objectName()).arg(at.x()).arg(at.y());
}

// A take, decline or close held down: its question, on the button's release, is answered with
// Ok, which asks for nothing to be done.
QString ConsoleSession::holdCommand(const std::function<int(int)>& below)
{
    static const char* const kCommands[] = {"case_deal", "case_ignore", "case_close"};
    const char* command = kCommands[below(3)];
    QWidget* button = console()
                          .findChild<QToolBar*>(QStringLiteral("tbrMain"))
                          ->widgetForAction(console().findChild<QAction*>(QLatin1String(command)));
    press(*button, button->rect().center());
    return QStringLiteral("on %1, ").arg(QLatin1String(command));
}

// A move or Return, or a shifted sign.
QString ConsoleSession::keyOnList(const std::function<int(int)>& below)
{
    QTableView* rows = listOnShow();
    if (!rows)
        return QStringLiteral("no case list on show for the operator");
    focus(*rows);
    static const PlatformInput::Key kPlain[] = {PlatformInput::Up, PlatformInput::Down,
                                                PlatformInput::Return};
    if (below(2) == 0) {
        const PlatformInput::Key key = kPlain[below(int(std::size(kPlain)))];
        strokes({{key, true}, {key, false}});
    } else {
        shiftedSign(below(2) == 0 ? PlatformInput::One : PlatformInput::Slash, below(2) == 0);
    }
    return QStringLiteral("on %1, ").arg(rows->objectName());
}

// A word, now and then with "!" or "?" after it.
QString ConsoleSession::typeSms(const std::function<int(int)>& below)
{
    static const char* const kWords[] = {"Ok", "On my way", "Are you hurt"};
    auto* sms = console().findChild<QPlainTextEdit*>(QStringLiteral("txtSMSMessage"));
    sms->clear();
    focus(*sms);
    const QString word = QLatin1String(kWords[below(int(std::size(kWords)))]);
    for (const QChar c : word)
        m_gesture.push_back([this, c] {
            m_hands.type(c);
            return QStringLiteral("the operator types %1").arg(c);
        });
    if (const int sign = below(3); sign > 0)
        shiftedSign(sign == 1 ? PlatformInput::One : PlatformInput::Slash, below(2) == 0);
    return QStringLiteral("in the SMS box, ");
}

// Shift held down on the case list while a box of the program's comes up and takes the keyboard,
// and let go of there: the release never reaches the console's window.
QString ConsoleSession::shiftLetGoElsewhere()
{
    QTableView* rows = listOnShow();
    if (!rows)
        return QStringLiteral("no case list on show for the operator");
    focus(*rows);
    m_gesture.push_back([this] {
        keyDown(PlatformInput::Shift);
        return QStringLiteral("the operator holds Shift down");
    });
    m_gesture.push_back([this] {
        m_box.show();
        m_box.activateWindow();
        if (!QTest::qWaitForWindowActive(&m_box))
            return QStringLiteral("a box comes up, but without the keyboard");
        return QStringLiteral("a box comes up");
    });
    m_gesture.push_back([this] {
        keyUp(PlatformInput::Shift);
        return QStringLiteral("the operator lets go of Shift in the box");
    });
    m_gesture.push_back([this] {
        // The keyboard goes straight back to the console, as the window manager gives it back.
        focus(*console().centralWidget());
        m_box.hide();
        // No key is down now: what waited for the operator comes forward.
        if (const QString broken = checkForwardComes(); !broken.isEmpty() && onBroken)
            onBroken(broken + QStringLiteral(" (Shift let go of in a box)"));
        return QStringLiteral("the box goes");
    });
    return QStringLiteral("on %1, ").arg(rows->objectName());
}

void ConsoleSession::letGo()
{
    PlatformInput::takeQueued();
    m_gesture.clear();
    while (!m_keysDown.empty())
        keyUp(m_keysDown.back());
    if (m_buttonDown)
        m_hands.mouseRelease(*m_buttonDown);
    m_buttonDown.clear();
}

QString ConsoleSession::checkPaints()
{
    if (!console().isVisible())
        return {};
    int paints = 0;
    const EventWatch painting(*m_idBox, QEvent::Paint, [&] { ++paints; });
    m_idBox->update();
    for (int n = 0; n < 5 && paints == 0; ++n)
        QCoreApplication::processEvents();
    return paints > 0 ? QString() : QStringLiteral("the console's paints are held");
}

QString ConsoleSession::checkOnShow()
{
    const int tab = lists().currentTab();
    if (m_tabs->currentIndex() != tab)
        return QStringLiteral("tab %1 on show where the lists have %2").arg(m_tabs->currentIndex()).arg(tab);
    if (tab < 0 || tab >= CaseLists::kCaseTabs)
        return {};
    const GridModel& grid = lists().caseGrid(tab);
    const int row = m_caseViews[size_t(tab)]->currentIndex().row();
    const QString caseId = row >= 0 ? grid.caseId(row) : QString();
    const QString where =
        QStringLiteral("in tab %1 with row %2 (case %3) current: ").arg(tab).arg(row).arg(caseId);
    if (grid.highlightedRow() != row)
        return where + QStringLiteral("row %1 highlighted").arg(grid.highlightedRow());
    if (const QString& selected = m_p.k.state.appSettings.selected_case.case_id; selected != caseId)
        return where + QStringLiteral("case %1 selected").arg(selected);
    const GridModel& alerts = lists().alertGrid(tab);
    for (int alert = 0; alert < alerts.entries(); ++alert) {
        if (alerts.caseId(alert) != caseId)
            return where + QStringLiteral("alert row %1 of case %2").arg(alert).arg(alerts.caseId(alert));
    }
    const auto sent = cases.find(caseId);
    const QString worker = sent == cases.end() ? QString() : sent->second.worker;
    if (m_idBox->text() != worker)
        return where + QStringLiteral("the I.D box shows %1").arg(m_idBox->text());
    if (m_take->isEnabled() != (!caseId.isEmpty() && tab == CaseLists::RedOpen) ||
        m_close->isEnabled() != !caseId.isEmpty())
        return where + QStringLiteral("take %1, close %2").arg(m_take->isEnabled()).arg(m_close->isEnabled());
    return {};
}

// Every open case stored is listed once, in the list of its grade and status; no other is.
QString ConsoleSession::checkListed()
{
    std::map<QString, int> listed;
    for (int tab = 0; tab < CaseLists::kCaseTabs; ++tab) {
        const GridModel& grid = lists().caseGrid(tab);
        for (int row = 0; row < grid.entries(); ++row) {
            if (!listed.emplace(grid.caseId(row), tab).second)
                return QStringLiteral("case %1 listed twice").arg(grid.caseId(row));
        }
    }
    SQLite::Statement open(m_p.k.message(),
                           "SELECT case_id, alert_type, case_status FROM alertcase WHERE case_status <> 1");
    while (open.executeStep()) {
        const QString caseId = QString::fromStdString(open.getColumn(0).getString());
        const int grade = open.getColumn(1).getInt();
        const int tab =
            grade == ALERT_RED
                ? (open.getColumn(2).getInt() == CASE_MANAGED ? CaseLists::RedManaged : CaseLists::RedOpen)
            : grade == ALERT_AMBER ? CaseLists::Amber
                                   : CaseLists::White;
        const auto found = listed.find(caseId);
        if (found == listed.end())
            return QStringLiteral("open case %1 not listed").arg(caseId);
        if (found->second != tab)
            return QStringLiteral("case %1 listed in tab %2 where its list is %3")
                .arg(caseId)
                .arg(found->second)
                .arg(tab);
        listed.erase(found);
    }
    if (!listed.empty())
        return QStringLiteral("case %1 listed but not open").arg(listed.begin()->first);
    return {};
}

} // namespace

extern "C" const char* __asan_default_options()
{
    return "abort_on_error=1";
}

// The sound server's client library, which the console's media player reaches, keeps what it
// allocated to the end.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libpulse.so\n";
}

extern "C" const char* __ubsan_default_options()
{
    return "abort_on_error=1:print_stacktrace=1";
}

TEST(FuzzDispatcher, RandomReadsAndConnectionEventsKeepEveryProperty)
{
    const qint64 ms = qint64(fuzzSeconds() * 1000);
    const unsigned first = fuzzSeed(20261216u);
    std::signal(SIGABRT, tellSeed);
    Totals totals;
    QElapsedTimer timer;
    timer.start();
    // Each seed makes a session: a console, and the runs beside it while there is time. Without
    // time, the first session runs whole.
    for (unsigned seed = first; seed == first || timer.elapsed() < ms; ++seed) {
        std::mt19937 random(seed);
        ConsoleSession console;
        QString broken;
        bool over = false;
        const int runs = 1 + int(random() % kSessionRuns);
        for (int run = 1; run <= runs && !over && (run == 1 || ms == 0 || timer.elapsed() < ms); ++run) {
            std::snprintf(g_seedLine, sizeof g_seedLine,
                          "fuzz session seed %u, run %d: DV_FUZZ_SEED=%u DV_FUZZ_SECONDS=0 repeats it\n",
                          seed, run, seed);
            DispatcherRun dispatcher(random, console, run == runs);
            broken = dispatcher.run(totals);
            ++totals.runs;
            // The program's end is its console's too.
            over = !broken.isEmpty() || dispatcher.programEnded();
            if (!broken.isEmpty())
                ADD_FAILURE() << "session seed " << seed << ", run " << run << " (DV_FUZZ_SEED=" << seed
                              << " DV_FUZZ_SECONDS=0 repeats it): " << broken.toStdString() << "\nevents:\n"
                              << dispatcher.events().toStdString() << "\nthe end of its event log:\n"
                              << dispatcher.logTail().toStdString();
        }
        console.addTo(totals);
        ++totals.sessions;
        if (!broken.isEmpty())
            break;
    }
    std::signal(SIGABRT, SIG_DFL);
    std::printf("%lld runs in %lld sessions from seed %u: %lld reads, %lld packets handled, %lld stored, "
                "%lld alerts sent, %lld "
                "stops, %lld take-overs, %lld raw starts, %lld runs checked whole, %lld quiet points, %lld "
                "paints checked, %lld operator's inputs\n",
                static_cast<long long>(totals.runs), static_cast<long long>(totals.sessions), first,
                static_cast<long long>(totals.reads), static_cast<long long>(totals.handled),
                static_cast<long long>(totals.stored), static_cast<long long>(totals.alerts),
                static_cast<long long>(totals.stops), static_cast<long long>(totals.takeOvers),
                static_cast<long long>(totals.rawStarts), static_cast<long long>(totals.completeRuns),
                static_cast<long long>(totals.quietPoints), static_cast<long long>(totals.paints),
                static_cast<long long>(totals.operatorInputs));
}
