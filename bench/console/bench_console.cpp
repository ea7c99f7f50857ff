// The alert console over 10,000 open red cases and 1,000,000 inbox rows, offscreen, each figure
// against the bare SQL of the same rows in the same run:
// - the case lists reloaded until the red case grid has painted, against the SELECT of the cases
//   and of their lone workers' names;
// - a case of 1,000 messages selected until its alerts grid has painted, against the SELECTs of
//   its inbox and outbox rows;
// - a new alert for the shown case through the message handler until its alerts grid has painted,
//   against a bare INSERT of that inbox row with the same durability;
// - 1,000 new red cases sent at once by a server over a loopback socket, through the host window's
//   packet dispatcher, the message handler and the alarm player (the real qdx_dvap27, in its mode
//   that only logs what it would play, started by the program's launcher), until the red list has
//   painted the last on show, against the bare store of their case and inbox rows, one durable
//   commit each; with the longest event-loop block meanwhile, the red list's paints and the longest
//   time without one, and the longest answer to the heartbeats sent among them; then the same
//   burst handled in slices of 1 ms, as a starved machine gives them, against the first;
// Then a red case opened by an alert of 5 MiB, of words and of one link without a break, shown as
// it arrives, 20 short alerts after it and the case selected again: the longest event-loop block
// of each.
// A 10 ms watchdog timer runs through our runs: the largest gap between its ticks, less the
// 10 ms, is the longest the console's event loop was blocked.
#include "app/handlersink.h"
#include "app/playeralarm.h"
#include "benchkit/bare.h"
#include "benchkit/consolestubs.h"
#include "benchkit/databases.h"
#include "benchkit/heartbeatpeer.h"
#include "benchkit/watchdog.h"
#include "cases/casesubsystem.h"
#include "cases/services.h"
#include "common/launcher.h"
#include "common/standalonestate.h"
#include "connection/hostwindow.h"
#include "connection/serversocket.h"
#include "console/caseselection.h"
#include "console/consoleservices.h"
#include "console/ui/consolewindow.h"
#include "localdb/dataaccess.h"
#include "localdb/localdatabases.h"
#include "messages/codes.h"
#include "messages/msgrecord.h"
#include "protocol/fields.h"
#include "schema/catalogue.h"
#include "schema/rules.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace benchkit;

namespace {

constexpr int kCases = 10000;
constexpr int kInboxRows = 1000000;
constexpr int kWorkers = 1000;
// The shown case: the oldest, so the first row of the red list, with 990 messages received and
// 10 sent.
constexpr int kShownInbox = 990;
constexpr int kShownOutbox = 10;
constexpr int kNewAlerts = 30;
// A red case opened by one long message, then short alerts after it.
constexpr qsizetype kLongMessageChars = 5 * 1024 * 1024;
constexpr int kShortAlertsAfterLong = 20;
constexpr int kBurstCases = 1000;
// The server's heartbeat follows every this many alerts of the burst.
constexpr int kAlertsPerHello = 100;

std::string caseId(int c)
{
    char id[16];
    std::snprintf(id, sizeof id, "CASE%06d", c);
    return id;
}

std::string workerId(int w)
{
    char id[8];
    std::snprintf(id, sizeof id, "%04X", w);
    return id;
}

std::string dateText(int seconds)
{
    return QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC)
        .addSecs(seconds)
        .toString(QLatin1String(schema::kDateFormat))
        .toStdString();
}

const char* const kMessageColumns =
    "server_id, message_id, message_text, message_date, message_from, message_from_name, message_to, "
    "message_to_name, message_type, message_type_text, message_source_id, message_source_pid, "
    "message_status, message_response, message_style, message_mobile_address, asset_id, brell_id, "
    "zrv_team_id, zrv_server_id, alert_type, media_type, broadcast_response, rt_status, "
    "mirrored_connection, seq_num";

// Binds one message row of the case, as the handler writes it, after the arrival date when the
// table has one.
void bindMessage(SQLite::Statement& insert, int caseNumber, int serial, int seq, bool withArrival)
{
    const std::string id = caseId(caseNumber);
    const std::string worker = workerId(caseNumber % kWorkers);
    const std::string date = dateText(caseNumber + seq);
    int i = 1;
    insert.bind(i++, "01");
    insert.bind(i++, "7EACD9C6" + std::to_string(serial));
    insert.bind(i++, seq == 1 ? "Case opened" : "SOS alarm raised - lone worker needs help");
    insert.bind(i++, date);
    if (withArrival)
        insert.bind(i++, date);
    for (const char* v : {"ZC01", "Alert Centre", "OP01", "Operator One", "01", "Normal"})
        insert.bind(i++, v);
    insert.bind(i++, id);
    insert.bind(i++, worker);
    insert.bind(i++, STATUS_DONE);
    insert.bind(i++, 0);
    insert.bind(i++, "6");
    insert.bind(i++, " ");
    insert.bind(i++, worker);
    insert.bind(i++, "ZC01");
    insert.bind(i++, "T001");
    insert.bind(i++, "ZC01");
    insert.bind(i++, std::to_string(ALERT_RED));
    insert.bind(i++, std::to_string(seq == 1 ? MEDIA_CASE_OPENED : MEDIA_SOS));
    insert.bind(i++, 0);
    insert.bind(i++, 1);
    insert.bind(i++, 0);
    insert.bind(i++, seq);
}

std::string messageInsert(const char* table, bool withArrival)
{
    std::string columns = kMessageColumns;
    std::string values = "?,?,?,?,";
    if (withArrival) {
        columns.replace(columns.find("message_date") + 12, 0, ", message_arrival_date");
        values += "?,";
    }
    for (int i = 0; i < 22; ++i)
        values += i == 21 ? "?" : "?,";
    return std::string("INSERT INTO ") + table + " (" + columns + ") VALUES (" + values + ")";
}

// The generated fixture, written in one transaction per file.
void fill(const QString& folder)
{
    {
        SQLite::Database db((folder + "kv_system.mdb").toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Transaction transaction(db);
        SQLite::Statement user(db, "INSERT INTO c_users (public_id, account_name, phone_1, account_info, "
                                   "profile_type) VALUES (?, ?, ?, ?, 0)");
        for (int w = 0; w < kWorkers; ++w) {
            user.bind(1, workerId(w));
            user.bind(2, "Lone Worker " + std::to_string(w));
            user.bind(3, "0700" + std::to_string(100000 + w));
            user.bind(4, "Keys at reception");
            user.exec();
            user.reset();
        }
        transaction.commit();
    }
    {
        SQLite::Database db((folder + "kv_core_client.mdb").toStdString(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO c_brell_connections (ip_server_id, connection_account_name, connection_zrv, "
                "public_id) VALUES ('01', 'Alert Centre', 1, 'ZC01')");
    }
    SQLite::Database db((folder + "kv_message.mdb").toStdString(), SQLite::OPEN_READWRITE);
    // A million rows through the write-ahead log spill the page cache over and over; written
    // straight to the file they take a fraction of the time. The file is in WAL mode again after.
    db.exec("PRAGMA journal_mode = OFF");
    db.exec("PRAGMA synchronous = OFF");
    db.exec("PRAGMA cache_size = -65536");
    // The rows are valid; the validation triggers, some fifty checks a row, come back after.
    std::vector<std::string> triggers;
    {
        SQLite::Statement q(db, "SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name IN "
                                "('inbox', 'outbox')");
        while (q.executeStep())
            triggers.push_back(q.getColumn(0).getString());
    }
    for (const std::string& name : triggers)
        db.exec("DROP TRIGGER \"" + name + "\"");
    SQLite::Transaction transaction(db);
    // Case 0 holds the shown case's 990 messages; the rest share the others in turn.
    std::vector<int> inboxOf(kCases, 0);
    SQLite::Statement inbox(db, messageInsert("inbox", true));
    for (int n = 0; n < kInboxRows; ++n) {
        const int c = n < kShownInbox ? 0 : 1 + (n - kShownInbox) % (kCases - 1);
        bindMessage(inbox, c, n, ++inboxOf[size_t(c)], true);
        inbox.exec();
        inbox.reset();
    }
    SQLite::Statement outbox(db, messageInsert("outbox", false));
    int serial = kInboxRows;
    for (int c = 0; c < kCases; ++c)
        for (int n = 0; n < (c == 0 ? kShownOutbox : 1); ++n) {
            bindMessage(outbox, c, serial++, ++inboxOf[size_t(c)], false);
            outbox.exec();
            outbox.reset();
        }
    SQLite::Statement alertcase(
        db, "INSERT INTO alertcase (case_id, case_status, open_date, asset_id, brell_id, zrv_team_id, "
            "zrv_server_id, operator_id, alert_type, mirrored_connection, next_seq_num) "
            "VALUES (?, ?, ?, ?, 'ZC01', 'T001', 'ZC01', 'OP01', ?, 0, ?)");
    SQLite::Statement extended(
        db, "INSERT INTO alertcase_extended (case_id, public_id, account_info) VALUES (?, ?, ?)");
    for (int c = 0; c < kCases; ++c) {
        alertcase.bind(1, caseId(c));
        alertcase.bind(2, CASE_OPEN);
        alertcase.bind(3, dateText(c));
        alertcase.bind(4, workerId(c % kWorkers));
        alertcase.bind(5, ALERT_RED);
        alertcase.bind(6, inboxOf[size_t(c)]);
        alertcase.exec();
        alertcase.reset();
        extended.bind(1, caseId(c));
        extended.bind(2, workerId(c % kWorkers));
        extended.bind(3, "Keys at reception");
        extended.exec();
        extended.reset();
    }
    transaction.commit();
    for (const char* table : {"inbox", "outbox"})
        schema::ensureValidationTriggers(db, *schema::findTable(table));
    db.exec("PRAGMA journal_mode = WAL");
}

// What the message handler asks of the console, answered by the window as the host does.
class WindowHooks final : public ConsoleHooks
{
public:
    bool consoleVisible() override { return window && window->isVisible(); }
    void casesChanged() override
    {
        if (selection)
            selection->casesChanged();
    }
    frmZRVConsole* window = nullptr;
    CaseSelection* selection = nullptr;
};

// The host window's slices reach the console's selection, as in the program.
class SliceFollow final : public ConsoleLoader
{
public:
    explicit SliceFollow(CaseSelection& selection) : m_selection(selection) {}
    void sliceHandled(bool backlogWaits) override { m_selection.sliceHandled(backlogWaits); }

private:
    CaseSelection& m_selection;
};

// One burst of new red cases: until the last was painted on show, the console's CPU meanwhile, the
// longest block of its event loop, the paints of the red list and the longest time without one, and
// the answers to the heartbeats among the cases.
struct BurstRun
{
    double ms = 0;
    double cpuMs = 0;
    double longestBlockMs = 0;
    int paints = 0;
    double longestUnpaintedMs = 0;
    std::vector<double> helloAnswers;
};

double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Milliseconds from the action, run from the event loop under the watchdog, until the view has
// painted; the loop then runs until the watchdog has ticked after it.
double untilPainted(QTableView& view, Watchdog& watchdog, const std::function<void()>& action)
{
    QApplication::processEvents();
    PaintWatch watch(*view.viewport());
    double ms = -1;
    watchdog.arm();
    QTimer::singleShot(0, [&] {
        QElapsedTimer timer;
        timer.start();
        action();
        while (!watch.painted && timer.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        ms = timer.nsecsElapsed() / 1e6;
    });
    while (ms < 0)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const int ticks = watchdog.ticks();
    while (watchdog.ticks() < ticks + 2)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    watchdog.disarm();
    if (!watch.painted)
        std::fprintf(stderr, "%s did not paint\n", qPrintable(view.objectName()));
    return ms;
}

// Milliseconds from the action, run from the event loop, until done() holds, or limitMs passes.
double untilDone(const std::function<void()>& action, const std::function<bool()>& done,
                 qint64 limitMs = 60000)
{
    double ms = -1;
    QTimer::singleShot(0, [&] {
        QElapsedTimer timer;
        timer.start();
        action();
        while (!done() && timer.elapsed() < limitMs)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        ms = timer.nsecsElapsed() / 1e6;
    });
    while (ms < 0)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return ms;
}

double milliseconds(const std::function<void()>& run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    return timer.nsecsElapsed() / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The line of a red alert from the fixture's connection about a case of lone worker "0000".
QString alertLine(const QString& caseId, int serial, qint16 media, const QString& text)
{
    msg_record m;
    m.packet_code = "MSG";
    m.server_id = "01";
    m.message_id = QStringLiteral("8EACD9C6%1ZC01").arg(serial, 10, 10, QLatin1Char('0'));
    m.message_text = text;
    m.message_date = "2026/03/13 10:14:00";
    m.message_from = "ZC01";
    m.message_from_name = "Alert Centre";
    m.message_to = "OP01";
    m.message_to_name = "Operator One";
    m.message_type = "01";
    m.message_type_text = "Normal";
    m.message_source_id = caseId;
    m.message_source_pid = "0000";
    m.message_status = 2;
    m.message_style = "6";
    m.brell_id = "ZC01";
    m.asset_id = "0000";
    m.zrv_team_id = "T001";
    m.zrv_server_id = "ZC01";
    m.alert_type = ALERT_RED;
    m.media_type = media;
    m.rt_status = 1;
    QString line;
    msg_to_packet(m, line);
    return line;
}

// A text of 5 MiB: words, or one link without a break.
QString longText(bool words)
{
    const QString start = words ? QStringLiteral("SOS at https://maps.example.test/?q=51.50,-0.12 - ")
                                : QStringLiteral("https://maps.example.test/");
    const QString piece = words ? QStringLiteral("help needed at the north gate ") : QStringLiteral("q");
    QString text = start;
    text.reserve(kLongMessageChars);
    while (text.size() < kLongMessageChars)
        text += piece;
    text.truncate(kLongMessageChars);
    return text;
}

struct Figure
{
    const char* what;
    double ours;
    double bare;
    double aim;
    double ratio() const { return ours / bare; }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    StandaloneState standalone(dir.path(), qEnvironmentVariable("BENCH_LOG", dir.path()));
    AppState& state = standalone.state;
    const QString folder = state.appSettings.SysPath;
    benchkit::makeLocalDatabases(state);
    const double fillMs = milliseconds([&] { fill(folder); });
    // The fixture was written without syncs: on disk before any figure, as a console's files at
    // rest are, so that no run pays for writing it back.
    ::sync();

    LocalDatabases dbs(state);
    dbs.db_public_connect();
    localdb::DataAccess access(state, dbs);
    // The alarm goes to the real player, which only logs what it would play.
    qputenv("QDX_DVAP27_LOG_ONLY", "1");
    ProcessLauncher launcher;
    state.launcher = &launcher;
    state.programFolder = QCoreApplication::applicationDirPath();
    PlayerAlarm alarm(state);
    CallRegister calls;
    WindowHooks hooks;
    AccountInfoSource sqlLink;
    CaseSubsystem cases(state, access, {alarm, calls, hooks, sqlLink});
    CaseLists& lists = cases.lists;

    ConsoleReports reports;
    ConsoleTelephony telephony;
    ConsoleMessaging messaging;
    ConsoleRegisters registers;
    NoWindowOrder order;
    NoMenus menus;
    NoSqlLink sqlTest;
    state.sip_disabled = true;
    frmZRVConsole window(state, {lists, access, alarm, reports, telephony, messaging, registers, order, menus,
                                 sqlTest, nullptr, [] { return false; }});
    hooks.window = &window;
    CaseSelection selection(state, access, lists, cases.responders, calls, hooks, window);
    hooks.selection = &selection;
    window.Form_Load();
    window.show();
    window.resize(20820 / 15, 11340 / 15);
    QApplication::processEvents();
    auto* caseView = window.findChild<QTableView*>("grid_opencases");
    auto* alertView = window.findChild<QTableView*>("grid_opencases_alerts");
    Watchdog watchdog;

    Bare bare(folder + "kv_message.mdb");
    bare.exec("ATTACH DATABASE '" + (folder + "kv_system.mdb").toStdString() + "' AS sys");
    std::vector<Figure> figures;

    // The case lists reloaded: the four status and alert type reads, then the names.
    {
        sqlite3_stmt* listed = bare.prepare("SELECT open_date, asset_id, alert_type, case_id FROM alertcase "
                                            "WHERE case_status = 0 AND alert_type = 2 ORDER BY open_date, "
                                            "case_id");
        sqlite3_stmt* names = bare.prepare(
            "SELECT public_id, account_name FROM sys.c_users WHERE public_id IN "
            "(SELECT DISTINCT asset_id FROM alertcase WHERE case_status = 0 AND alert_type = 2)");
        std::vector<double> ours, plain;
        for (int round = 0; round < 3; ++round) {
            ours.push_back(untilPainted(*caseView, watchdog, [&] { lists.load_case_grids(); }));
            plain.push_back(milliseconds([&] {
                bare.rows(listed);
                bare.rows(names);
            }));
        }
        figures.push_back({"case grids until painted", median(ours), median(plain), 3});
    }

    // The shown case selected: its inbox rows, then its outbox rows.
    const QString shown = QString::fromStdString(caseId(0));
    {
        const std::string order = state.appSettings.lw_sort_descending ? "DESC" : "ASC";
        sqlite3_stmt* inbox =
            bare.prepare(std::string("SELECT ") + kMessageColumns +
                         " FROM inbox WHERE message_source_id = ? ORDER BY seq_num " + order);
        sqlite3_stmt* outbox =
            bare.prepare(std::string("SELECT ") + kMessageColumns +
                         " FROM outbox WHERE message_source_id = ? ORDER BY seq_num " + order);
        for (sqlite3_stmt* s : {inbox, outbox})
            sqlite3_bind_text(s, 1, "CASE000000", -1, SQLITE_STATIC);
        std::vector<double> ours, plain;
        for (int round = 0; round < 3; ++round) {
            ours.push_back(untilPainted(*alertView, watchdog, [&] {
                GridModel& grid = lists.caseGrid(CaseLists::RedOpen);
                grid.setCurrentRow(grid.findCase(shown));
                selection.get_case_alerts(CaseLists::RedOpen);
            }));
            plain.push_back(milliseconds([&] {
                bare.rows(inbox);
                bare.rows(outbox);
            }));
        }
        figures.push_back({"case of 1,000 messages selected until painted", median(ours), median(plain), 5});
    }
    const int shownRows = lists.alertGrid(CaseLists::RedOpen).entries();

    int serial = 0;
    // New alerts for the shown case, each written in its own transaction.
    {
        sqlite3_stmt* insert = bare.prepare(
            "INSERT INTO inbox (server_id, message_id, message_text, message_date, message_arrival_date, "
            "message_from, message_from_name, message_to, message_to_name, message_type, message_type_text, "
            "message_source_id, message_source_pid, message_status, message_response, message_style, "
            "message_mobile_address, asset_id, brell_id, zrv_team_id, zrv_server_id, alert_type, media_type, "
            "broadcast_response, rt_status, mirrored_connection, seq_num) VALUES (?, ?, "
            "'SOS alarm raised - lone worker needs help', '2026-03-13 10:14:00', '2026-03-13 10:14:01', "
            "'ZC01', 'Alert Centre', 'OP01', 'Operator One', '01', 'Normal', 'CASE000000', '0000', 1, 0, "
            "'6', ' ', '0000', 'ZC01', 'T001', 'ZC01', '2', '35', 0, 1, 0, ?)");
        std::vector<double> ours, plain;
        for (int n = 0; n < kNewAlerts; ++n) {
            const QString line =
                alertLine(shown, serial++, MEDIA_SOS, "SOS alarm raised - lone worker needs help");
            ours.push_back(untilPainted(*alertView, watchdog, [&] { cases.handler.store_message(0, line); }));
            const std::string id = "9EACD9C6" + std::to_string(n);
            plain.push_back(milliseconds([&] {
                bare.exec("BEGIN");
                sqlite3_bind_text(insert, 1, "01", -1, SQLITE_STATIC);
                sqlite3_bind_text(insert, 2, id.c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_int(insert, 3, 2000 + n);
                sqlite3_step(insert);
                sqlite3_reset(insert);
                bare.exec("COMMIT");
            }));
        }
        figures.push_back({"new alert of the shown case until painted", median(ours), median(plain), 3});
    }

    const int shownRowsAfterNew = lists.alertGrid(CaseLists::RedOpen).entries();
    const int listedCases = lists.caseGrid(CaseLists::RedOpen).entries();

    // New red cases sent at once by the server, among them a heartbeat after every
    // kAlertsPerHello, until the red list has painted the last highlighted (its alerts drawn, its
    // worker shown): meanwhile the console brings a case on show and paints a few times a second,
    // and the last once they are handled. Each new red case asks for the siren. Against the bare store of the
    // same alerts, the case row and the inbox row of each in one durable commit, as the handler stores them.
    // Then the same burst again in slices of 1 ms, as a starved machine gives them.
    BurstRun burst;
    BurstRun starved;
    {
        SliceFollow follow(selection);
        const auto run = [&](const QString& prefix, qint64 sliceBudgetMs) {
            BurstRun result;
            HandlerSink sink(cases.handler, cases.responders);
            HostServices services;
            services.messages = &sink;
            services.console = &follow;
            TcpServerSocket socket;
            HostWindow host(state, socket, services);
            host.setSliceBudgetMs(sliceBudgetMs);
            HeartbeatPeer peer;
            state.wsConn[0].server_ip = QStringLiteral("127.0.0.1");
            state.wsConn[0].server_port = QString::number(peer.port());
            qint16 timeout = 5;
            host.ws_set_Connection(timeout);
            QElapsedTimer connecting;
            connecting.start();
            while (host.socketState() != ServerSocket::Connected && connecting.elapsed() < 5000)
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!peer.accept())
                std::fprintf(stderr, "the console did not connect to the loopback server\n");

            std::vector<QByteArray> chunks(1);
            QString last;
            for (int n = 0; n < kBurstCases; ++n) {
                const QString line = alertLine(prefix + QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0')),
                                               serial++, MEDIA_CASE_OPENED, "Case opened");
                last = parse_message_line(line).message_source_id;
                chunks.back() += wire::toWire(line);
                if ((n + 1) % kAlertsPerHello == 0) {
                    chunks.back() += wire::toWire(QStringLiteral("HLO"));
                    chunks.emplace_back();
                }
            }
            chunks.pop_back();
            AppSettings& settings = state.appSettings;
            settings.lw_red_audioNotifyFile = state.programFolder + QStringLiteral("/Siren.wav");
            settings.lw_red_playaudionotify = settings.lw_red_playunmanaged = true;
            GridModel& red = lists.caseGrid(CaseLists::RedOpen);
            Watchdog watch;
            watch.arm();
            QElapsedTimer sinceSent;
            double paintedMs = 0;
            bool lastPainted = false;
            const PaintWatch listPaints(*caseView->viewport(), [&] {
                const double now = sinceSent.nsecsElapsed() / 1e6;
                ++result.paints;
                result.longestUnpaintedMs = std::max(result.longestUnpaintedMs, now - paintedMs);
                paintedMs = now;
                lastPainted =
                    lastPainted || (red.highlightedRow() >= 0 && red.caseId(red.highlightedRow()) == last);
            });
            const double cpuBefore = processCpuMs();
            result.ms = untilDone(
                [&] {
                    sinceSent.start();
                    peer.send(std::move(chunks));
                },
                [&] { return lastPainted; }, 300000);
            result.cpuMs = processCpuMs() - cpuBefore;
            watch.disarm();
            result.longestBlockMs = watch.longestMs();
            settings.lw_red_playaudionotify = false;
            alarm.set_alarm(QString(), false, false, true);
            lists.tmrClickOpenCase().stop();
            while (!peer.readingDone())
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            socket.close();
            peer.join();
            result.helloAnswers = peer.answerMs();
            return result;
        };
        burst = run(QStringLiteral("BURST"), PacketDispatcher::kSliceBudgetMs);
        starved = run(QStringLiteral("STARVED"), 1);

        sqlite3_stmt* opened = bare.prepare(
            "INSERT INTO alertcase (case_id, case_status, open_date, asset_id, brell_id, zrv_team_id, "
            "zrv_server_id, operator_id, alert_type, mirrored_connection, next_seq_num) VALUES (?, 0, "
            "'2026-03-13 10:14:00', '0000', 'ZC01', 'T001', 'ZC01', 'OP01', 2, 0, 1)");
        sqlite3_stmt* inbox = bare.prepare(
            "INSERT INTO inbox (server_id, message_id, message_text, message_date, message_arrival_date, "
            "message_from, message_from_name, message_to, message_to_name, message_type, message_type_text, "
            "message_source_id, message_source_pid, message_status, message_response, message_style, "
            "message_mobile_address, asset_id, brell_id, zrv_team_id, zrv_server_id, alert_type, media_type, "
            "broadcast_response, rt_status, mirrored_connection, seq_num) VALUES ('01', ?, 'Case opened', "
            "'2026-03-13 10:14:00', '2026-03-13 10:14:01', 'ZC01', 'Alert Centre', 'OP01', 'Operator One', "
            "'01', 'Normal', ?, '0000', 1, 0, '6', ' ', '0000', 'ZC01', 'T001', 'ZC01', '2', '10', 0, 1, 0, "
            "1)");
        const double plain = milliseconds([&] {
            for (int n = 0; n < kBurstCases; ++n) {
                const std::string id = "BAREBURST" + std::to_string(n);
                const std::string messageId = "AEACD9C6" + std::to_string(n);
                bare.exec("BEGIN");
                sqlite3_bind_text(opened, 1, id.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_step(opened);
                sqlite3_reset(opened);
                sqlite3_bind_text(inbox, 1, messageId.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(inbox, 2, id.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_step(inbox);
                sqlite3_reset(inbox);
                bare.exec("COMMIT");
            }
        });
        figures.push_back(
            {"1,000 new red cases at once until the last is painted on show", burst.ms, plain, 2});
    }

    // A new red case whose first alert carries 5 MiB and short alerts after it, each through the
    // message handler and shown as it arrives; then another case selected and this one again,
    // its long message laid out anew. The handler's runs under one watchdog, the case shown anew
    // under another.
    struct LongMessage
    {
        const char* what;
        double handlerMs;
        double shownMs;
    };
    std::vector<LongMessage> longMessages;
    for (const bool words : {true, false}) {
        const QString longCase = words ? QStringLiteral("LONGWORDS") : QStringLiteral("LONGLINK");
        const QString opened = alertLine(longCase, serial++, MEDIA_CASE_OPENED, longText(words));
        Watchdog handler;
        untilPainted(*alertView, handler, [&] {
            cases.handler.store_message(0, opened);
            lists.tmrClickOpenCase().stop();
        });
        for (int n = 0; n < kShortAlertsAfterLong; ++n) {
            const QString line =
                alertLine(longCase, serial++, MEDIA_SOS, "SOS alarm raised - lone worker needs help");
            untilPainted(*alertView, handler, [&] { cases.handler.store_message(0, line); });
        }
        const auto select = [&](const QString& id) {
            GridModel& grid = lists.caseGrid(CaseLists::RedOpen);
            grid.setCurrentRow(grid.findCase(id));
            selection.get_case_alerts(CaseLists::RedOpen);
        };
        Watchdog away;
        untilPainted(*alertView, away, [&] { select(QString::fromStdString(caseId(1))); });
        Watchdog shown;
        untilPainted(*alertView, shown, [&] { select(longCase); });
        longMessages.push_back({words ? "5 MiB of words" : "a 5 MiB link without a break",
                                handler.longestMs(), shown.longestMs()});
    }

    std::printf("fixture: %d open red cases, %d inbox rows, written in %.0f ms; shown case %s: %d rows, then "
                "%d\n",
                listedCases, kInboxRows, fillMs, qPrintable(shown), shownRows, shownRowsAfterNew);
    const Figure* highest = &figures.front();
    for (const Figure& f : figures) {
        std::printf("%s: %.2f ms; bare: %.2f ms; ratio %.2f (aim %.0f)\n", f.what, f.ours, f.bare, f.ratio(),
                    f.aim);
        if (f.ratio() > highest->ratio())
            highest = &f;
    }
    std::printf("longest event-loop block: %.1f ms (aim below 100 ms)\n", watchdog.longestMs());
    for (const auto& [what, run] : {std::pair{"1,000 new red cases at once", &burst},
                                    std::pair{"the same in starved slices", &starved}}) {
        size_t answered = 0;
        double slowestAnswer = 0;
        for (const double ms : run->helloAnswers) {
            if (ms < 0)
                continue;
            ++answered;
            slowestAnswer = std::max(slowestAnswer, ms);
        }
        std::printf("%s: %.0f ms, the console's CPU %.0f ms; longest event-loop block %.1f ms (aim below "
                    "100 ms); the red list painted %d times, the longest %.0f ms without a paint; heartbeats "
                    "among them answered: %zu of %zu, the slowest %.0f ms after it was sent (the alerts "
                    "before it handled first)\n",
                    what, run->ms, run->cpuMs, run->longestBlockMs, run->paints, run->longestUnpaintedMs,
                    answered, run->helloAnswers.size(), slowestAnswer);
    }
    std::printf("burst in starved slices: %.0f ms; burst: %.0f ms; ratio %.2f (aim 1.25 at most)\n",
                starved.ms, burst.ms, starved.ms / burst.ms);
    for (const LongMessage& m : longMessages)
        std::printf(
            "red case opened by %s, %d short alerts after it: longest event-loop block while the case "
            "is shown anew %.1f ms (aim below 100 ms); while its alerts went through the message "
            "handler %.1f ms\n",
            m.what, kShortAlertsAfterLong, m.shownMs, m.handlerMs);
    std::printf("console: %.2f ms; bare: %.2f ms; ratio %.2f\n", highest->ours, highest->bare,
                highest->ratio());
    return 0;
}
