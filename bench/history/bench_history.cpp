// The console's case history over 100,000 cases of 50,000 lone workers, offscreen: "Show All !"
// from the click until the list is filled, row 1 is selected and the history grid has painted,
// against the bare SELECTs of the same cases, newest first, and of their lone workers, in the
// same run. A 10 ms watchdog timer runs through our runs: the largest gap between its ticks, less
// the 10 ms, is the longest the console's event loop was blocked while the history filled.
#include "benchkit/bare.h"
#include "benchkit/consolestubs.h"
#include "benchkit/databases.h"
#include "benchkit/watchdog.h"
#include "cases/casesubsystem.h"
#include "cases/services.h"
#include "common/standalonestate.h"
#include "console/casehistory.h"
#include "console/caseselection.h"
#include "console/consoleservices.h"
#include "console/ui/consolewindow.h"
#include "localdb/dataaccess.h"
#include "localdb/localdatabases.h"
#include "messages/codes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace benchkit;

namespace {

constexpr int kCases = 100000;
// Half of kCases, so each worker owns exactly two cases, c and c + 50000.
constexpr int kWorkers = 50000;
constexpr int kDepartments = 20;
constexpr int kRounds = 3;

// Four hex digits hold every index up to 65535: 10 gives "000A" and the last worker, 49999, gives
// "C34F".
std::string workerId(int w)
{
    char id[8];
    std::snprintf(id, sizeof id, "%04X", w);
    return id;
}

// The cases are written in an order unrelated to their dates, as a purge and years of alerts
// leave them.
void fill(const QString& folder)
{
    {
        // The inner block commits and closes this database before the next is opened. One
        // transaction covers all the rows, so there is one commit instead of 50,000.
        SQLite::Database db((folder + "kv_system.mdb").toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Transaction transaction(db);
        SQLite::Statement user(db, "INSERT INTO c_users (public_id, account_name, department, profile_type) "
                                   "VALUES (?, ?, ?, 0)");
        for (int w = 0; w < kWorkers; ++w) {
            user.bind(1, workerId(w));
            user.bind(2, "Lone Worker " + std::to_string(w));
            user.bind(3, "D" + std::to_string(w % kDepartments));
            user.exec();
            user.reset();
        }
        transaction.commit();
    }
    SQLite::Database db((folder + "kv_message.mdb").toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Transaction transaction(db);
    SQLite::Statement alertcase(db, "INSERT INTO alertcase (case_id, case_status, open_date, asset_id, "
                                    "alert_type) VALUES (?, 1, ?, ?, ?)");
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    for (int c = 0; c < kCases; ++c) {
        // 7919 shares no factor with 100000, so the remainders are a permutation of 0 to 99999 and
        // no two cases share a date; newest first therefore has one possible order. c = 1 falls
        // 71271 minutes after the start, at 2024-02-19 11:51, and the newest case is c = 82321,
        // CASE1082321. Another multiplier must keep this property.
        const int minutes = int((qint64(c) * 7919) % kCases) * 9;
        alertcase.bind(1, "CASE" + std::to_string(1000000 + c));
        // Year first and zero-padded, so that ordering the column as text is ordering by time.
        alertcase.bind(2, start.addSecs(qint64(minutes) * 60).toString("yyyy-MM-dd hh:mm:ss").toStdString());
        alertcase.bind(3, workerId(c % kWorkers));
        alertcase.bind(4, 1 + c % 3);
        alertcase.exec();
        alertcase.reset();
    }
    transaction.commit();
}

// Takes a copy, so sorting leaves the caller's order alone. Needs at least one value; three rounds
// of 12, 9 and 30 ms give 12.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when QApplication is constructed, so this has to come first. A
    // value already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    StandaloneState standalone(dir.path(), qEnvironmentVariable("BENCH_LOG", dir.path()));
    AppState& state = standalone.state;
    const QString folder = state.appSettings.SysPath;
    // Must run before fill, which opens the files without the create flag.
    benchkit::makeLocalDatabases(state);
    QElapsedTimer fillTimer;
    fillTimer.start();
    fill(folder);
    const qint64 fillMs = fillTimer.elapsed();

    LocalDatabases dbs(state);
    dbs.db_public_connect();
    localdb::DataAccess access(state, dbs);
    SilentAlarm alarm;
    CallRegister calls;
    ConsoleHooks hooks;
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
    // Breaks a cycle: the history calls the selection, the selection needs the window, and the
    // window needs the history. The callback follows this pointer, so no case may be entered
    // before it is set below.
    CaseSelection* selection = nullptr;
    CaseHistory history(state, access, lists, [&] { selection->caseGrid_EnterCell(CaseLists::History); });
    frmZRVConsole window(state, {lists, access, alarm, reports, telephony, messaging, registers, order, menus,
                                 sqlTest, nullptr, [] { return false; }, &history});
    CaseSelection windowSelection(state, access, lists, cases.responders, calls, hooks, window);
    selection = &windowSelection;
    window.Form_Load();
    window.show();
    window.resize(20820 / 15, 11340 / 15);
    QApplication::processEvents();
    auto* view = window.findChild<QTableView*>("grid_historycases");
    Watchdog watchdog;

    Bare bare(folder + "kv_message.mdb");
    // Attaching the system database lets one bare connection run both SELECTs.
    bare.exec("ATTACH DATABASE '" + (folder + "kv_system.mdb").toStdString() + "' AS sys");
    sqlite3_stmt* listed = bare.prepare(
        "SELECT open_date, asset_id, alert_type, case_id FROM alertcase ORDER BY open_date DESC");
    sqlite3_stmt* names = bare.prepare("SELECT public_id, account_name, department FROM sys.c_users WHERE "
                                       "public_id IN (SELECT DISTINCT asset_id FROM alertcase)");

    std::vector<double> ours, plain;
    for (int round = 0; round < kRounds; ++round) {
        // Drains leftover events first, so that a paint still pending from earlier work is not
        // taken for this round's.
        QApplication::processEvents();
        PaintWatch watch(*view->viewport());
        bool finished = false;
        const auto done = QObject::connect(&history, &CaseHistory::searchFinished, [&] { finished = true; });
        QElapsedTimer timer;
        watchdog.arm();
        timer.start();
        history.cmdQuickSearch_Click(5, {});
        // Waits for both the finished signal and a paint, in whichever order they come, and gives
        // up after 60 seconds.
        while (!(finished && watch.painted) && timer.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        ours.push_back(timer.nsecsElapsed() / 1e6);
        const int ticks = watchdog.ticks();
        // A block is seen only as a gap between ticks, so one that lasted up to the end of the
        // loop shows once the timer fires again. The round's time is already stored, so this wait
        // does not add to it.
        while (watchdog.ticks() < ticks + 2)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        // Disarmed before the bare queries, which also hold this thread and would otherwise count
        // as a block of the console.
        watchdog.disarm();
        // The slot refers to this round's local flag, so it must be gone before the flag is.
        QObject::disconnect(done);
        // Such a round is reported, yet its time is already in the list and counts towards the
        // median.
        if (!finished || !watch.painted)
            std::fprintf(stderr, "round %d: the history did not finish and paint\n", round);

        QElapsedTimer bareTimer;
        bareTimer.start();
        bare.rows(listed);
        bare.rows(names);
        plain.push_back(bareTimer.nsecsElapsed() / 1e6);
    }

    const double oursMs = median(ours), bareMs = median(plain);
    std::printf(
        "fixture: %d cases of %d lone workers, written in %lld ms; listed %d, row 1 %s, selected %s\n",
        kCases, kWorkers, fillMs, lists.historyCases().entries(), qPrintable(lists.historyCases().caseId(0)),
        qPrintable(state.appSettings.selected_case.case_id));
    std::printf("\"Show All !\" until filled, row 1 shown and painted: %.2f ms; bare: %.2f ms; ratio %.2f "
                "(aim 2)\n",
                oursMs, bareMs, oursMs / bareMs);
    std::printf("longest event-loop block: %.1f ms (aim below 100 ms)\n", watchdog.longestMs());
    std::printf("history: %.2f ms; bare: %.2f ms; ratio %.2f\n", oursMs, bareMs, oursMs / bareMs);
    return 0;
}
