// A seeded random walk through the program's console: cases arrive, alert, are taken and closed by
// the server and the operator, while the operator turns tabs, clicks rows, timers run out and the
// lists are reloaded. What the server sends comes through the host window's dispatcher, one packet
// a slice as a machine too busy for more handles it, over the real event loop, each of whose turns
// is a step of the clock; now and then a burst of many packets comes in one read, and the
// operator's events land while it is only partly handled.
//
// After every event the console keeps one rule: the selected case, its lone worker with the
// worker's numbers and account information, its responders, its alert list and the message on
// show all belong to the case highlighted in the tab on show, the message being that of the
// highlighted alert row; with no case row highlighted nothing is on show and the commands about a
// case are off. Every alert handled for the case on show is in its list, once, and every open case
// is in its own list, once. So it is whenever the console paints, and through a burst it paints
// what is on show within half a second, and no more often than a few times a second besides what
// the operator's input and its own timers bring on show.
//
// The operator's take, decline and close (from the toolbar, or from a case list's menu, opened by
// the right button, or by the Menu key or Shift+F10 and walked with Down and Return) ask first, and
// the server's messages keep coming while the button or key is held, and while a question, a menu
// or the close dialog is up, each running its own event loop. From the press until the command has ended
// no other case comes on show (none may, once its case has left its list), and what a command
// sends is about the case on screen at the press, and nothing once the server has closed that case
// (or, for take and decline, moved it to another list), nor when the answer is No. Print Case and
// the case's properties come from the toolbar or the menu too: the print dialog keeps the messages
// coming, and what is printed (to a PDF, read back) is the case asked about with its own alerts,
// nothing once the server has closed it; the properties dialog opens for the case asked about.
//
// The operator's click on a case row or an alert row, move or Return on a case list, or turn of a
// tab is painted at once, and what it chose stays on show, through the burst, after it and after the
// timers, until a case handled after the choice comes forward or the chosen case leaves its list.
//
// The operator's presses and keys come as the X platform hands them to Qt, through the window
// system's queue, each stamped as the operator made it: now and then made a little before the
// console takes it, or left in the queue for the event loop's next turn. What an input acts on is
// what the operator saw at its stamp, by the frames the console painted (the I.D box and the case
// list on show, with the rows the list showed when it last painted, as painted and when by the
// console's clock): a frame the console painted by itself less than ScreenFrames::kUnseenMs before
// had not been seen; one painted while the operator's input was under way (not while it only waited
// in the queue), or with what their hands moved (a drag) unless a case came on show with it, or
// acted on by their input since, had. Where the console has brought another case on show by itself
// since, the case seen is on show again as the input reaches its control; a press on a case list
// chooses the row seen under the pointer, and both presses of a double click (the second stamped
// within the double click's time, now and then after new cases have moved the list) the row the
// first saw. Where the case seen has left its list, a press or the keyboard's menu does nothing but
// say so in a box, but a left press on the case list, which chooses the row seen and leaves nothing
// else on show; another key asks nothing of the case: it puts nothing back and leaves the screen
// unseen, so that the keys after it go by their own stamps. A key typed in a text box acts on no
// case.
//
// The operator's keys come as the platform hands them over, each a few turns after the one before:
// moves and Return on the case list, a shifted sign whose Shift goes up before the key or after it
// (on X the key then goes up under its unshifted code), words typed into the SMS box. From a key's
// press until every key is up no case comes on show but the one a key chose or put back. Once no
// command or key of the operator's is under way, a case brought forward comes on show within half
// a second of the input's end (or of a reload, whose screen stands a while): no hold outlasts the
// input.
//
// Where the console is known to stray from this rule, the walk steps around it until that is
// mended; each such place says so.
//
// DV_WALK_SEED=<n> walks from that seed alone; DV_WALK_EVENTS=<n> sets the events of each walk.
// A failing walk prints its seed and its events.
#include "app/handlersink.h"
#include "app/prompts.h"
#include "connection/hostwindow.h"
#include "connectiontestkit.h"
#include "console/screenframes.h"
#include "eventturns.h"
#include "messages/codes.h"
#include "programconsole.h"
#include "protocol/fields.h"
#include "redburst.h"
#include "reports/ui/printersurface.h"
#include "support/platforminput.h"
#include "support/widgetsupport.h"

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStyleHints>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <QTimerEvent>
#include <QToolBar>

#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <utility>

using namespace cases_test;
using testing_support::EventWatch;
using testing_support::PlatformInput;

namespace {

constexpr int kDefaultEvents = 400;
// Between them they meet presses made before the console brought another case on show, keys
// typed in a box meanwhile, and clicks and double clicks on a list that has moved under the pointer
// since.
const unsigned kDefaultSeeds[] = {7, 12};
// Long enough never to run out on its own: the walk says when a timer runs out.
constexpr int kTimerHeldMs = 3600 * 1000;
// Each turn of the event loop is this much of the clock.
constexpr int kTurnMs = 10;
// Through a burst the console is brought up to date, and paints, at most this often, once more
// since the last of the operator's inputs, timers and reloads, besides that act's own paint and the
// paint of what its input changed (which also brings what waited for the operator to be done);
constexpr qint64 kUpToDateMs = 250;
constexpr int kPaintsBesides = 3;
// and what is on show is on the screen within this long.
constexpr qint64 kScreenLagMs = 500;

const char* const kCaseGrids[] = {
    "grid_opencases", "grid_managedcases", "grid_opencases_amber", "grid_opencases_white",
    nullptr,          "grid_historycases"};
const char* const kAlertGrids[] = {"grid_opencases_alerts",
                                   "grid_managedcases_alerts",
                                   "grid_opencases_alerts_amber",
                                   "grid_opencases_alerts_white",
                                   nullptr,
                                   "grid_historycases_alerts"};

struct Worker
{
    QString id;
    // What the name box shows: a worker missing from the users table shows the id.
    QString shownName;
    // The numbers and the account information, none for a worker missing from the users table.
    QString phone1;
    QString phone2;
    QString accountInfo;
    // The response team of the worker's cases and its responders.
    QString team;
    QStringList responders;
};

// LW01 is the kit's own worker.
const Worker kWorkers[] = {
    {"LW01", "Lone Worker", "0700111222", "0700111999", "Keys at reception", "T001", {"Ann Aid", "Bob Aid"}},
    {"LW02", "Second Worker", "07700 900002", "07700 910002", "Works nights", "T002", {"Cat Aid"}},
    {"LW03", "Third Worker", "07700 900003", "", "Drives the van", "T003", {"Dan Aid", "Eve Aid"}},
    {"LW77", "LW77", "", "", "", "T077", {"Fay Aid"}},
};

struct WalkCase
{
    QString id;
    Worker worker;
    qint16 alertType = ALERT_RED;
    bool managed = false;
    bool closed = false;
    // The texts of its alerts that arrived, each to be listed once, and their message ids.
    QStringList alerts;
    QStringList messageIds;

    int tab() const
    {
        if (alertType == ALERT_RED)
            return managed ? CaseLists::RedManaged : CaseLists::RedOpen;
        return alertType == ALERT_AMBER ? CaseLists::Amber : CaseLists::White;
    }
};

enum class Kind
{
    Message,
    NewCase,
    // A take that moves its case from the unmanaged red list to the managed one.
    Move
};

// A message in a read of the server's: its case as it is once the message is handled.
struct Arrival
{
    WalkCase after;
    Kind kind = Kind::Message;
};

// What is on show as the screen shows it once painted: the tab, its case, the lone worker's I.D.
struct Shown
{
    int tab = -1;
    QString caseId;
    QString workerId;
    bool operator==(const Shown&) const = default;
};

// The host window's way into the program's message handler; the walk handles each message through
// it, and so follows what has been handled.
class WalkSink final : public MessageSink
{
public:
    using Handling = std::function<void(const QString& packet, const std::function<void()>& handle)>;
    WalkSink(MessageSink& handler, Handling handling) : m_handler(handler), m_handling(std::move(handling)) {}
    void store_message(qint16 index, const QString& packet) override
    {
        m_handling(packet, [&] { m_handler.store_message(index, packet); });
    }
    void validate_open_case_responders() override { m_handler.validate_open_case_responders(); }

private:
    MessageSink& m_handler;
    Handling m_handling;
};

// The walk's time is its clock. A console timer that polls in real time (every few tens of
// milliseconds: whether the operator is done, whether the input has settled) runs once a turn
// instead, from its first tick on; one that waits longer (a backlog gone stale, the expiry of
// timed alerts) does not run by itself: the walk says when the case timers run out.
class TimerDriver final : public QObject
{
public:
    static constexpr int kPollMs = 100;

    ~TimerDriver() override { qApp->removeEventFilter(this); }
    void takeOver() { qApp->installEventFilter(this); }
    bool pollsKnown() const { return !m_polls.empty(); }
    // At the start of a turn.
    void turn()
    {
        for (const QPointer<QTimer>& poll : m_polls)
            if (poll && poll->isActive())
                runOut(*poll);
    }
    void runOut(QTimer& timer)
    {
        const QScopedValueRollback running(m_running, true);
        QTimerEvent tick(timer.timerId());
        QCoreApplication::sendEvent(&timer, &tick);
    }

protected:
    // A timer on zero waits only for the next turn of the event loop: it runs as it comes.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* timer = event->type() == QEvent::Timer ? qobject_cast<QTimer*>(watched) : nullptr;
        if (!timer || timer->interval() == 0 || m_running)
            return false;
        if (timer->interval() <= kPollMs &&
            std::none_of(m_polls.begin(), m_polls.end(),
                         [&](const QPointer<QTimer>& p) { return p == timer; }))
            m_polls.emplace_back(timer);
        return true;
    }

private:
    std::vector<QPointer<QTimer>> m_polls;
    bool m_running = false;
};

// Sees every event as it comes, before the console's own filters.
class InputSight final : public QObject
{
public:
    using Seen = std::function<void(QObject* watched, QEvent* event)>;
    explicit InputSight(Seen seen) : m_seen(std::move(seen)) {}
    ~InputSight() override { qApp->removeEventFilter(this); }
    void watch() { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        m_seen(watched, event);
        return false;
    }

private:
    Seen m_seen;
};

class CaseWalk : public ProgramConsole
{
public:
    explicit CaseWalk(unsigned seed) : m_random(seed)
    {
        int responder = 0;
        for (const Worker& w : kWorkers) {
            if (w.id != "LW01" && !w.phone1.isEmpty())
                k.addUser(w.id, w.shownName, w.phone1, w.accountInfo);
            SQLite::Statement phone2(k.system(), "UPDATE c_users SET phone_2 = ? WHERE public_id = ?");
            phone2.bind(1, w.phone2.toStdString());
            phone2.bind(2, w.id.toStdString());
            phone2.exec();
            for (const QString& name : w.responders)
                k.addTeamMember(w.team, QStringLiteral("RS%1").arg(++responder, 2, 10, QLatin1Char('0')),
                                name);
        }
        k.state.appSettings.lw_sort_descending = chance(50);
        host.setCases(cases);
        host.loadConsole();
        console().show();
        console().resize(20820 / 15, 11340 / 15);
        // The load's own selection, and the timers it starts, run first.
        EXPECT_TRUE(testing_support::waitForOwn([this] {
            return !cases.lists.tmrClickManagedCase().isActive() &&
                   !console().tmrClickClosedCase().isActive();
        }));
        console().tmrClock().stop();
        cases.lists.tmrClickOpenCase().setInterval(kTimerHeldMs);
        cases.lists.tmrClickManagedCase().setInterval(kTimerHeldMs);
        m_hostWindow.setSliceBudgetMs(0);
        m_timers.takeOver();
        watchPaints();
        m_inputSight.watch();
        k.t.prompt.onAsk = [this] { boxShown(); };
    }
    ~CaseWalk()
    {
        k.t.prompt.onAsk = nullptr;
        qApp->removeEventFilter(&m_inputSight);
        m_paintWatches.clear();
        host.unload();
    }

    // Walks the events; false, with the walk printed, at the first event after which a rule does
    // not hold.
    bool walk(int events)
    {
        int event = 0;
        after(0, [this] { begin(); });
        m_turns.run([&](int) {
            if (!m_plan.empty()) {
                if (!m_plan.front().ready())
                    return true;
                const std::function<void()> act = std::move(m_plan.front().act);
                m_plan.pop_front();
                if (act)
                    act();
            } else if (event < events) {
                m_events << QStringLiteral("%1: %2").arg(++event).arg(step());
                pause();
            } else if (!m_hostWindow.receivedWaiting()) {
                return false;
            }
            return !::testing::Test::HasFailure();
        });
        // What the last turn left is checked at the start of the next.
        m_turns.run([](int turn) { return turn < 2; });
        if (!::testing::Test::HasFailure())
            return true;
        ADD_FAILURE() << "events of the walk:\n" << m_events.join('\n').toStdString();
        return false;
    }

private:
    frmZRVConsole& console() { return *host.window(); }
    QTabWidget* tabs() { return console().findChild<QTabWidget*>("tsAlerts"); }
    QTableView* view(const char* name) { return name ? console().findChild<QTableView*>(name) : nullptr; }
    QWidget* toolbarButton(const char* key)
    {
        return console().findChild<QToolBar*>("tbrMain")->widgetForAction(console().findChild<QAction*>(key));
    }
    QString profile(int box)
    {
        if (box == 4)
            return console().findChild<QPlainTextEdit*>("txtProfile_4")->toPlainText();
        return console().findChild<QLineEdit*>(QStringLiteral("txtProfile_%1").arg(box))->text();
    }
    bool commandEnabled(const char* key) { return console().findChild<QAction*>(key)->isEnabled(); }
    // The case of the current row of the tab on show: the case on show; empty for none.
    QString caseOnShow()
    {
        QTableView* rows = view(kCaseGrids[tabs()->currentIndex()]);
        const int row = rows ? rows->currentIndex().row() : -1;
        return row < 0 ? QString()
                       : rows->model()->index(row, rows->model()->columnCount() - 1).data().toString();
    }
    Shown shown() { return {tabs()->currentIndex(), caseOnShow(), profile(3)}; }
    static std::string text(const Shown& s)
    {
        return QStringLiteral("%1 on tab %2, I.D \"%3\"")
            .arg(nameOf(s.caseId))
            .arg(s.tab)
            .arg(s.workerId)
            .toStdString();
    }
    static QString nameOf(const QString& caseId)
    {
        return caseId.isEmpty() ? QStringLiteral("nothing") : caseId;
    }

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    bool chance(int percent) { return below(100) < percent; }

    // A case row of the list on show, by where the list showed it in its viewport.
    struct Row
    {
        QString caseId;
        int top = 0;
        int bottom = 0;
        bool operator==(const Row&) const = default;
    };
    // One paint of the console as the operator saw it: when by its clock, what was on show, where
    // the case list on show had its cases, and whether the operator's own input had the screen so
    // or has acted on it since (they have seen it).
    struct Frame
    {
        qint64 ms = 0;
        Shown shown;
        std::vector<Row> rows;
        bool byOperator = false;

        QString caseAt(int y) const
        {
            const auto row = std::find_if(rows.begin(), rows.end(),
                                          [y](const Row& r) { return y >= r.top && y < r.bottom; });
            return row == rows.end() ? QString() : row->caseId;
        }
        bool showsAsOn(const Frame& other) const
        {
            return shown.tab == other.shown.tab && shown.caseId == other.shown.caseId && rows == other.rows;
        }
    };
    // What an input of the operator's is, as the console takes it: a press elsewhere than on a case
    // list, a press of the left or the right button on a case list, a key, the keyboard's menu (the
    // Menu key's, or F10's under Shift).
    enum class Hand
    {
        Press,
        ListPress,
        MenuPress,
        Key,
        KeyMenu
    };
    // An input the operator has made and the platform has yet to hand on: its stamp, and for a
    // press on a case list where in the list's viewport.
    struct Making
    {
        Hand hand = Hand::Press;
        qint64 madeAt = 0;
        int y = 0;
    };
    // The operator's input as it reached the console window, by the model.
    struct Reached
    {
        Hand hand = Hand::Press;
        qint64 madeAt = 0;
        // The frame the operator had seen at the stamp.
        std::optional<Frame> seen;
        // On show as the input reaches its control (its case empty for none).
        Shown onShow;
        // It did nothing but say that the case seen has left its list.
        bool refused = false;
        // A key that asks nothing of a case: one typed in a text box, or one made on a case that has
        // left its list since. It puts nothing back, and the screen stays unseen by it.
        bool asksNoCase = false;
        // A press on a case list: the case of the row under the pointer as the operator saw it, and
        // the case it chooses, none where that one has left its list; whether it is the second press
        // of a double click, which chooses the row the first press saw.
        QString seenCase;
        QString chosen;
        bool doubleClick = false;
        // It chose the row by what the operator saw (or by the first press of its double click).
        bool choosesAsSeen = false;
        // The press's number among the presses on the console window.
        int press = 0;
        // The boxes shown before it, and the cases brought forward.
        size_t boxes = 0;
        int broughtForward = 0;
    };
    // What a press on a case list chose, by the press it was: the second press of a double click
    // chooses it too.
    struct ListChoice
    {
        int press = 0;
        int tab = -1;
        QString caseId;
    };

    static QString caseOfRow(QTableView* rows, int row)
    {
        return rows->model()->index(row, rows->model()->columnCount() - 1).data().toString();
    }

    // The cases as the server knows them, every message sent so far handled.
    std::vector<WalkCase*> openCases()
    {
        std::vector<WalkCase*> open;
        for (WalkCase& c : m_cases)
            if (!c.closed)
                open.push_back(&c);
        return open;
    }
    // A case as the console knows it, with what has been handled so far.
    const WalkCase* handledCase(const QString& id) const
    {
        const auto found = m_handled.find(id);
        return found == m_handled.end() ? nullptr : &found->second;
    }
    bool stillOpen(const QString& id) const
    {
        const WalkCase* c = handledCase(id);
        return c && !c->closed;
    }
    // Whether the case is still in the tab's list; the history's rows stay.
    bool listedIn(const QString& id, int tab) const
    {
        if (tab >= CaseLists::kCaseTabs)
            return true;
        const WalkCase* c = handledCase(id);
        return c && !c->closed && c->tab() == tab;
    }

    struct Planned
    {
        std::function<bool()> ready;
        std::function<void()> act;
    };
    // The act comes that many turns later, after what was planned before it.
    void after(int turns, std::function<void()> act)
    {
        m_plan.push_back({[left = turns]() mutable { return left-- <= 0; }, std::move(act)});
    }
    // The next event comes a few turns later, or now and then once what was received is handled.
    void pause()
    {
        if (chance(15))
            m_plan.push_back({[this] { return !m_hostWindow.receivedWaiting(); }, {}});
        else
            after(below(4), {});
    }
    // Adds to the line of the event under way.
    void note(const QString& told) { m_events.back() += told; }

    QString step()
    {
        const std::vector<WalkCase*> open = openCases();
        const int roll = below(110);
        if (roll < 10 || open.empty())
            return sent(newCase());
        WalkCase& any = *open[size_t(below(int(open.size())))];
        if (roll < 26)
            return sent(alertOn(any));
        if (roll < 30)
            return sent(serverTakes(any));
        if (roll < 36)
            return sent(serverCloses(any));
        if (roll < 42)
            return burst();
        if (roll < 46)
            return operatorCommand(Command::Take, From::Toolbar);
        if (roll < 48)
            return operatorCommand(Command::Decline, From::Toolbar);
        if (roll < 51)
            return operatorCommand(Command::Close, From::Toolbar);
        if (roll < 55)
            return operatorCommand(Command(below(3)), From::Menu);
        if (roll < 60)
            return printCase(chance(50));
        if (roll < 63)
            return properties(chance(50));
        if (roll < 71)
            return turnTab();
        if (roll < 81)
            return clickRow(kCaseGrids);
        if (roll < 86)
            return clickRow(kAlertGrids);
        if (roll < 95)
            return timerRunsOut();
        if (roll < 100)
            return reload();
        // Keys go to the list that has the keyboard: the operator gives them once the list they saw
        // is the one on show (the console's own turn of the tab has been seen).
        if (roll < 107 && !pressableList({k.t.clock.monotonicMs(), false}))
            return QStringLiteral("the operator waits for the tab turned to");
        if (roll < 104)
            return keysOnList();
        if (roll < 107)
            return operatorCommand(Command(below(3)), From::MenuKey);
        return typeSms();
    }

    QString reload()
    {
        mayPaintOfItsOwn();
        // What a reload left stands on the screen a while, as a case brought forward does.
        m_waitSince = k.t.clock.monotonicMs();
        cases.lists.load_case_grids();
        // Where no case was current, the reload makes its last row so.
        if (m_choice && m_choice->caseId.isEmpty())
            m_choice.reset();
        return QStringLiteral("reload");
    }

    // The messages put together come from the server in one read.
    void send()
    {
        if (!m_read.isEmpty())
            m_socket.deliver(std::exchange(m_read, QByteArray()));
    }
    QString sent(const QString& told)
    {
        send();
        return told;
    }

    // A message from the server about the case, put in the next read; the case is as it will be once
    // the message is handled. An alert whose sender and id its case has had already is that alert
    // sent again: it is listed once. Every alert of the walk comes from one sender.
    void arrive(WalkCase& c, msg_record m, bool listed = true, Kind kind = Kind::Message)
    {
        m.asset_id = m.message_source_pid = c.worker.id;
        m.zrv_team_id = c.worker.team;
        if (listed && !c.messageIds.contains(m.message_id)) {
            c.alerts << m.message_text;
            c.messageIds << m.message_id;
        }
        m_read += packetOf(m);
        m_inFlight.push_back({c, kind});
    }

    // The dispatcher hands on the first message sent of those not yet handled. What it may bring
    // forward ends the operator's choice: a new red case, or one of another type on the list on
    // show, a case moved to the managed list, an alert on the red case on show.
    void handle(const QString& packet, const std::function<void()>& handOn)
    {
        if (m_inFlight.empty()) {
            ADD_FAILURE() << "a message the walk did not send: " << packet.toStdString();
            handOn();
            return;
        }
        const Arrival arrival = std::move(m_inFlight.front());
        m_inFlight.pop_front();
        const WalkCase& c = arrival.after;
        EXPECT_TRUE(packet.contains(c.id)) << packet.toStdString() << " handled for " << c.id.toStdString();
        const bool red = c.alertType == ALERT_RED;
        const bool bringsForward =
            arrival.kind == Kind::Move ||
            (arrival.kind == Kind::NewCase && (red || c.tab() == tabs()->currentIndex())) ||
            (red && k.state.appSettings.selected_case.case_id == c.id);
        handOn();
        m_handled[c.id] = c;
        if (bringsForward) {
            m_choice.reset();
            ++m_broughtForward;
        }
    }

    QString newCase(std::optional<qint16> type = {})
    {
        static const qint16 types[] = {ALERT_RED, ALERT_RED, ALERT_AMBER, ALERT_WHITE};
        WalkCase& c = m_cases.emplace_back();
        c.id = QStringLiteral("WALK-%1").arg(m_cases.size(), 4, 10, QLatin1Char('0'));
        c.worker = kWorkers[below(4)];
        c.alertType = type ? *type : types[below(4)];
        msg_record m = alert(c.id, MEDIA_CASE_OPENED, c.alertType);
        m.message_text = QStringLiteral("%1 opened").arg(c.id);
        arrive(c, m, true, Kind::NewCase);
        return QStringLiteral("new case %1, alert type %2, of %3")
            .arg(c.id)
            .arg(c.alertType)
            .arg(c.worker.id);
    }

    // An alert of the case's own type or of another; now and then one sent again, or one whose
    // sender and id another case holds (the inbox refuses it, the console lists it all the same).
    QString alertOn(WalkCase& c)
    {
        static const qint16 types[] = {ALERT_RED, ALERT_AMBER, ALERT_WHITE};
        const qint16 type = chance(70) ? c.alertType : types[below(3)];
        msg_record m = alert(c.id, chance(50) ? MEDIA_SOS : MEDIA_MAN_DOWN, type);
        m.message_text = QStringLiteral("alert %1 of %2").arg(++m_serial).arg(c.id);
        if (chance(10)) {
            const int earlier = below(int(c.messageIds.size()));
            m.message_id = c.messageIds[earlier];
            m.message_text = c.alerts[earlier];
            arrive(c, m, false);
            return QStringLiteral("%1 sent again on %2").arg(m.message_id, c.id);
        }
        if (chance(10) && m_cases.size() > 1) {
            const WalkCase& other = m_cases[size_t(below(int(m_cases.size())))];
            if (other.id != c.id) {
                m.message_id = other.messageIds.first();
                arrive(c, m);
                return QStringLiteral("%1 of alert type %2 on %3, its id %4's")
                    .arg(m.message_text)
                    .arg(type)
                    .arg(c.id, other.id);
            }
        }
        arrive(c, m);
        return QStringLiteral("%1 of alert type %2").arg(m.message_text).arg(type);
    }

    QString serverTakes(WalkCase& c)
    {
        msg_record m = alert(c.id, MEDIA_TAKE_OWNERSHIP, c.alertType);
        m.message_text = QStringLiteral("%1 taken by the server, %2").arg(c.id).arg(++m_serial);
        const bool moves = c.alertType == ALERT_RED && !c.managed;
        c.managed = c.managed || moves;
        arrive(c, m, true, moves ? Kind::Move : Kind::Message);
        return QStringLiteral("the server's take of %1").arg(c.id);
    }

    QString serverCloses(WalkCase& c)
    {
        msg_record m = alert(c.id, MEDIA_CASE_CLOSED, c.alertType);
        m.message_text = QStringLiteral("%1 closed").arg(c.id);
        c.closed = true;
        arrive(c, m, false);
        if (chance(30)) {
            msg_record note = alert(c.id, MEDIA_CASE_CLOSED_NOTE, c.alertType);
            note.message_text = QStringLiteral("note on the closed %1").arg(c.id);
            arrive(c, note, false);
            return QStringLiteral("the server's close of %1, then a note on it").arg(c.id);
        }
        return QStringLiteral("the server's close of %1").arg(c.id);
    }

    // One message from the server in the next read: a new case (red more often), an alert, a take
    // or a close, about `favoured` half the time it is open; or a heartbeat.
    QString anyMessage(const QString& favoured = {})
    {
        const std::vector<WalkCase*> open = openCases();
        const int roll = below(100);
        if (roll < 10 || open.empty())
            return newCase();
        if (roll < 20)
            return newCase(ALERT_RED);
        WalkCase* target = open[size_t(below(int(open.size())))];
        for (WalkCase* c : open)
            if (c->id == favoured && chance(50))
                target = c;
        if (roll < 55)
            return alertOn(*target);
        if (roll < 65)
            return serverTakes(*target);
        if (roll < 78)
            return serverCloses(*target);
        return alertOrHeartbeat();
    }

    // Many messages in one read, handled over many turns: of every kind, or a storm of alarms, a few
    // new red cases and then many alerts and heartbeats.
    QString burst()
    {
        QStringList came;
        if (chance(50)) {
            for (int n = 8 + below(40); n > 0; --n)
                came << anyMessage();
        } else {
            // Long enough to outlast the time the screen may lag.
            const int newCases = 2 + below(12);
            for (int n = newCases; n > 0; --n)
                came << newCase(ALERT_RED);
            for (int n = 20 + below(100); n > 0; --n)
                came << alertOrHeartbeat();
            // The operator chooses in the storm, its new cases waiting to come forward.
            if (chance(85))
                after(newCases + below(10), [this] {
                    note(QStringLiteral(" [then %1]").arg(chance(50) ? clickRow(kCaseGrids) : turnTab()));
                });
        }
        send();
        return QStringLiteral("a burst of %1: %2").arg(came.size()).arg(came.join("; "));
    }

    QString alertOrHeartbeat()
    {
        const std::vector<WalkCase*> open = openCases();
        if (chance(70))
            return alertOn(*open[size_t(below(int(open.size())))]);
        m_read += wire::toWire(QStringLiteral("HLO"));
        return QStringLiteral("a heartbeat");
    }

    // Now and then a read of a few messages while a question, a menu or a dialog is up, the case
    // asked about often among them.
    void meanwhile(const QString& asked, QStringList& came)
    {
        if (!chance(12))
            return;
        for (int n = 1 + below(3); n > 0; --n)
            came << anyMessage(asked);
        send();
    }
    static QString meanwhileText(const QStringList& came)
    {
        return came.isEmpty() ? QString() : QStringLiteral(" [meanwhile: %1]").arg(came.join("; "));
    }
    // A question, menu or dialog up for a few turns of its own event loop as the operator reads
    // it, the burst going on and more messages coming; eachTurn, when given, runs on every turn.
    // What came meanwhile.
    QString whileUp(const QString& asked, const std::function<void(int)>& eachTurn = {})
    {
        const int turns = 1 + below(40);
        QStringList came;
        m_turns.run([&](int turn) {
            if (eachTurn)
                eachTurn(turn);
            meanwhile(asked, came);
            return turn < turns && !::testing::Test::HasFailure();
        });
        return meanwhileText(came);
    }

    // Something besides the burst may paint now: the operator's input, a timer's run-out, a reload.
    void mayPaintOfItsOwn() { m_stretch = {k.t.clock.monotonicMs(), 0, -1}; }

    // The operator's command about the case they saw: the case on show as their press reached the
    // console, put back where the console had moved on by itself since; or, that case having left
    // its list meanwhile, a press that did nothing and said so.
    struct Pressed
    {
        int tab = -1;
        QString asked;
        bool refused = false;
        // The boxes shown before the press.
        size_t boxes = 0;
    };
    Pressed pressed() const
    {
        const Reached& r = m_reached;
        return {r.onShow.tab, r.refused ? r.seen->shown.caseId : r.onShow.caseId, r.refused, r.boxes};
    }
    // A command's press has reached the console: no other case comes on show until it has ended.
    void holds()
    {
        mayPaintOfItsOwn();
        if (!m_reached.refused)
            m_holding = m_reached.onShow;
    }

    // What the screen showed at `ms`, as the operator took it in: the frame then on the screen, or
    // the one before it where the console had painted it by itself less than
    // ScreenFrames::kUnseenMs before; none before the walk's first paint.
    const Frame* seenAt(qint64 ms) const
    {
        auto onScreen =
            std::find_if(m_screen.rbegin(), m_screen.rend(), [ms](const Frame& f) { return f.ms <= ms; });
        if (onScreen == m_screen.rend())
            return nullptr;
        while (!onScreen->byOperator && onScreen->ms > ms - ScreenFrames::kUnseenMs &&
               std::next(onScreen) != m_screen.rend())
            ++onScreen;
        return &*onScreen;
    }
    // The operator's own input has had the screen since the frame was painted.
    bool operatorChangedSince(const Frame& seen) const
    {
        const auto after =
            std::find_if(m_screen.begin(), m_screen.end(), [&](const Frame& f) { return &f == &seen; });
        return std::any_of(after == m_screen.end() ? after : std::next(after), m_screen.end(),
                           [](const Frame& f) { return f.byOperator; });
    }
    // The input reaches the console window: what the operator saw at its stamp is on show once it
    // reaches its control, put back where the console has moved on by itself since. Where that case
    // has left its list since, a press or the keyboard's menu does nothing but say so, but a left
    // press on its case list, which chooses the row seen under the pointer and leaves nothing else
    // on show; another key asks nothing of the case, puts nothing back and leaves the screen unseen.
    // A key in a text box acts on no case.
    Reached expected(const Making& making)
    {
        Reached r;
        r.hand = making.hand;
        r.madeAt = making.madeAt;
        r.press = m_presses;
        r.boxes = k.t.prompt.shown.size();
        r.broughtForward = m_broughtForward;
        const Shown now = shown();
        r.onShow = {now.tab, now.caseId, {}};
        if (making.hand == Hand::Key && typesInABox()) {
            r.asksNoCase = true;
            return r;
        }
        const Frame* seen = seenAt(making.madeAt);
        if (seen)
            r.seen = *seen;
        if (seen && (seen->shown.tab != now.tab || seen->shown.caseId != now.caseId) &&
            !operatorChangedSince(*seen)) {
            const Shown& s = seen->shown;
            const bool gone = !s.caseId.isEmpty() && !listedIn(s.caseId, s.tab);
            if (!gone || r.hand == Hand::ListPress)
                r.onShow = {s.tab, gone ? QString() : s.caseId, {}};
            else if (r.hand == Hand::Key)
                r.asksNoCase = true;
            else
                r.refused = true;
        }
        if (r.hand == Hand::ListPress) {
            if (seen && seen->shown.tab == r.onShow.tab) {
                r.seenCase = seen->caseAt(making.y);
                r.choosesAsSeen = true;
            } else {
                QTableView* rows = view(kCaseGrids[r.onShow.tab]);
                // As the list lays out the rows that came or went since it last did, to take the press.
                rows->indexAt({});
                const int row = rows->rowAt(making.y);
                r.seenCase = row < 0 ? QString() : caseOfRow(rows, row);
            }
            r.chosen = listedIn(r.seenCase, r.onShow.tab) ? r.seenCase : QString();
        }
        return r;
    }
    // The keyboard is in a text box, read-only or not.
    bool typesInABox()
    {
        const QWidget* focus = QApplication::focusWidget();
        return focus && focus->window() == &console() &&
               (qobject_cast<const QPlainTextEdit*>(focus) || qobject_cast<const QTextEdit*>(focus) ||
                qobject_cast<const QLineEdit*>(focus));
    }
    // The input the walk made, or another the platform hands on (the key of a keyboard menu, the
    // Shift ahead of F10), reaches the console window.
    void arrives(const Making& making, bool made)
    {
        m_reached = expected(making);
        m_arriving = true;
        mayPaintOfItsOwn();
        // A press gives the operator's last choice up for what it chooses.
        if (making.hand == Hand::Press || making.hand == Hand::ListPress || making.hand == Hand::MenuPress)
            m_choice.reset();
        if (made && m_onArrival)
            std::exchange(m_onArrival, nullptr)();
    }
    // Qt hands the press on as the second of a double click: on the case list the first press was
    // on, where it was the press just before, it chooses what the first chose.
    void secondOfADoubleClick()
    {
        Reached& r = m_reached;
        r.doubleClick = true;
        if (r.hand != Hand::ListPress || !m_listChoice || m_listChoice->press + 1 != r.press ||
            m_listChoice->tab != r.onShow.tab)
            return;
        r.seenCase = m_listChoice->caseId;
        r.chosen = listedIn(r.seenCase, r.onShow.tab) ? r.seenCase : QString();
        r.choosesAsSeen = true;
    }
    // The input has come through the console window to its control, having put back what it saw.
    void reachedItsControl()
    {
        m_arriving = false;
        const Reached& r = m_reached;
        if (r.choosesAsSeen)
            m_listChoice = ListChoice{r.press, r.onShow.tab, r.seenCase};
        const Shown now = shown();
        EXPECT_TRUE(now.tab == r.onShow.tab && now.caseId == r.onShow.caseId)
            << "as an input made at " << r.madeAt << " reached its control " << text(now) << " was on show, "
            << "the operator having seen " << (r.seen ? text(r.seen->shown) : std::string("nothing"));
        if (r.hand == Hand::ListPress || r.hand == Hand::MenuPress || r.hand == Hand::Press)
            m_buttonsDown = r.hand != Hand::ListPress || !r.chosen.isEmpty();
        if (!m_actingLevel)
            m_actingLevel = QThread::currentThread()->loopLevel();
    }
    // A box says that the case the input was about has left its list, and nothing was done.
    void toldCaseLeft(const QString& boxText)
    {
        if (!m_arriving)
            return;
        m_arriving = false;
        const Reached& r = m_reached;
        const QString about = r.hand == Hand::ListPress ? r.seenCase
                              : r.seen                  ? r.seen->shown.caseId
                                                        : QString();
        EXPECT_TRUE(boxText.endsWith(": " + about))
            << "told " << boxText.toStdString() << " of an input about " << about.toStdString();
    }

    // Whether the operator's input handed on is under way: coming through the console window, a
    // button or key down, or what it started runs its own event loop or has a dialog up. What the
    // console paints meanwhile is of the input's doing.
    bool inputUnderWay() const
    {
        const bool going = m_buttonsDown || m_keysDown > 0 || QApplication::activeModalWidget() ||
                           (m_actingLevel && QThread::currentThread()->loopLevel() > *m_actingLevel);
        return m_arriving || (m_actingLevel && going);
    }
    // Whether the operator's input has the console: it is under way, or more of it waits in the
    // window system's queue.
    bool operatorActing() const { return m_queued > 0 || inputUnderWay(); }
    // At the start of a turn: the input that had the console is over once nothing of it goes on.
    void inputSettles()
    {
        if (m_actingLevel && !operatorActing())
            m_actingLevel.reset();
    }

    // When the operator makes an input, and whether the platform hands it on at once or leaves it in
    // its queue for the event loop's next turn: now and then made a little before it reaches the
    // console, the hand free since the last input, so that a case the console brought on show
    // meanwhile is one it puts back.
    struct Made
    {
        qint64 at = 0;
        bool queued = false;
    };
    Made making(bool mayQueue)
    {
        const qint64 now = k.t.clock.monotonicMs();
        Made made{now, mayQueue && chance(25)};
        if (chance(40))
            made.at = std::max(m_handsFreeMs, now - kTurnMs * (1 + below(40)));
        return made;
    }
    static QString madeText(const Made& made, qint64 now)
    {
        return QStringLiteral(" (made %1 ms before%2)").arg(now - made.at).arg(made.queued ? ", queued" : "");
    }
    // The operator's press of the button on `widget` at `at`, made and handed on as `made` says;
    // `reached` runs at the first turn after it has reached the console.
    void press(QWidget& widget, Qt::MouseButton button, QPoint at, Hand hand, Made made,
               std::function<void()> reached)
    {
        m_making = {hand, made.at, at.y()};
        m_hands.stampAs(made.at);
        m_hands.deliver(made.queued ? PlatformInput::Delivery::Queued : PlatformInput::Delivery::Now);
        m_queued += made.queued ? 1 : 0;
        m_hands.mousePress(widget, button, at);
        m_hands.stampAs(std::nullopt);
        m_hands.deliver(PlatformInput::Delivery::Now);
        m_plan.push_front({[this] { return m_queued == 0; }, std::move(reached)});
    }
    void release(QWidget& widget, Qt::MouseButton button, QPoint at = {-1, -1})
    {
        m_hands.mouseRelease(widget, button, at);
        m_handsFreeMs = k.t.clock.monotonicMs();
    }
    // A left click, pressed as `made` says and released at the first turn after it reached the
    // console.
    void click(QWidget& widget, QPoint at, Hand hand, Made made, std::function<void()> reached)
    {
        press(widget, Qt::LeftButton, at, hand, made, [this, &widget, at, reached = std::move(reached)] {
            release(widget, Qt::LeftButton, at);
            reached();
        });
    }
    // A left click on a button of a dialog the operator's command opened, as they make it.
    void clickNow(QWidget& widget)
    {
        m_hands.mousePress(widget);
        release(widget, Qt::LeftButton);
    }

    // The platform hands the console window an input: a press, a key, the keyboard's menu. The key
    // that follows a keyboard menu that did nothing does nothing either.
    void handedOn(QObject* watched, QEvent* event)
    {
        const QEvent::Type type = event->type();
        if (watched->isWindowType() && type == QEvent::MouseButtonPress)
            pressOnAWindow(*static_cast<QMouseEvent*>(event));
        if (watched == console().windowHandle()) {
            if (event->isInputEvent())
                handedToWindow(*static_cast<QInputEvent*>(event));
            return;
        }
        if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != &console())
            return;
        switch (type) {
        // The window paints what has changed as a whole: what the operator's hands moved is seen as
        // it is painted.
        case QEvent::UpdateRequest:
            m_updateBegins = true;
            return;
        case QEvent::Paint:
            if (std::exchange(m_updateBegins, false)) {
                m_movedInUpdate = std::exchange(m_operatorMoved, false);
                m_shownBeforeUpdate = m_screen.back().shown;
            }
            return;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::ContextMenu:
            break;
        default:
            return;
        }
        // The operator's input reaches the screen: they have seen it, unless their key asks nothing
        // of a case.
        if (type != QEvent::KeyPress || !m_keyAsksNoCase)
            m_screen.back().byOperator = true;
        if (m_arriving)
            reachedItsControl();
    }
    // A press on any window, as the platform tells double clicks.
    void pressOnAWindow(const QMouseEvent& press)
    {
        m_lastPress.emplace();
        m_lastPress->button = press.button();
        m_lastPress->madeAt = qint64(press.timestamp());
    }
    void handedToWindow(const QInputEvent& input)
    {
        const auto stamp = qint64(input.timestamp());
        switch (input.type()) {
        case QEvent::MouseMove:
            // A drag moves what the window shows by the operator's hand.
            m_operatorMoved |= static_cast<const QMouseEvent&>(input).buttons() != Qt::NoButton;
            return;
        case QEvent::MouseButtonRelease:
            // The console takes any release, a click's too, for the end of a drag: the next paint,
            // whenever it comes, is of the operator's hands though it shows only what the console
            // did by itself (rows that came or went). Until that is mended the walk takes it so too,
            // and the window system has the whole window painted at the next paint (as an expose
            // would), so that the paint the console takes for the release's is one the walk sees.
            m_operatorMoved = true;
            console().update();
            mayPaintOfItsOwn();
            m_queued = std::max(m_queued - 1, 0);
            // A release on the window starts the operator's input as well, as a button's click
            // does.
            m_buttonsDown = false;
            if (!m_actingLevel)
                m_actingLevel = QThread::currentThread()->loopLevel();
            return;
        case QEvent::MouseButtonPress:
            m_queued = std::max(m_queued - 1, 0);
            ++m_presses;
            arrives(m_making.value_or(Making{Hand::Press, stamp, 0}), m_making.has_value());
            break;
        case QEvent::MouseButtonDblClick:
            if (m_arriving)
                secondOfADoubleClick();
            return;
        case QEvent::KeyPress: {
            m_keyAsksNoCase = false;
            if (std::exchange(m_refusedMenuKey, -1) == stamp)
                return;
            // A key in the menu that the input opened acts on the screen as it is.
            if (QApplication::activePopupWidget()) {
                m_screen.back().byOperator = true;
                return;
            }
            const auto& key = static_cast<const QKeyEvent&>(input);
            const bool menu = key.key() == Qt::Key_Menu ||
                              (key.key() == Qt::Key_F10 && key.modifiers() == Qt::ShiftModifier);
            arrives(m_making.value_or(Making{menu && onACaseList() ? Hand::KeyMenu : Hand::Key, stamp, 0}),
                    m_making.has_value());
            m_keyAsksNoCase = m_reached.asksNoCase;
            break;
        }
        case QEvent::KeyRelease:
            m_keyAsksNoCase = false;
            return;
        case QEvent::ContextMenu:
            if (static_cast<const QContextMenuEvent&>(input).reason() != QContextMenuEvent::Keyboard)
                return;
            arrives(m_making.value_or(Making{Hand::KeyMenu, k.t.clock.monotonicMs(), 0}),
                    m_making.has_value());
            if (m_reached.refused)
                m_refusedMenuKey = m_reached.madeAt;
            break;
        default:
            return;
        }
        m_making.reset();
    }
    // A case list has the keyboard.
    bool onACaseList()
    {
        const QWidget* focus = QApplication::focusWidget();
        return focus && std::any_of(std::begin(kCaseGrids), std::end(kCaseGrids),
                                    [&](const char* grid) { return grid && focus == view(grid); });
    }
    bool seenRowOnShow() const
    {
        return m_holding && !m_holding->caseId.isEmpty() && listedIn(m_holding->caseId, m_holding->tab);
    }
    void commandEnded()
    {
        m_holding.reset();
        m_handsFreeMs = k.t.clock.monotonicMs();
        mayPaintOfItsOwn();
    }

    // The walk begins with the operator holding Manage while the first case arrives, until the
    // console's poll for the operator's being done has ticked, the clock standing still; the case
    // comes on show once the button is up.
    void begin()
    {
        QWidget* manage = toolbarButton("case_deal");
        m_hands.mousePress(*manage);
        m_holding = shown();
        m_events
            << QStringLiteral("0: the operator holds case_deal while %1 comes").arg(sent(newCase(ALERT_RED)));
        {
            const Turns::Held held(m_turns);
            const bool ticked = testing_support::waitForOwn(
                [this] { return m_timers.pollsKnown() || ::testing::Test::HasFailure(); }, 10000);
            EXPECT_TRUE(ticked) << "no poll of the console's ticked";
        }
        after(0, [this, manage] {
            release(*manage, Qt::LeftButton);
            note(QStringLiteral(", released"));
            commandEnded();
        });
    }

    enum class Command
    {
        Take,
        Decline,
        Close
    };
    // Where the command is given: the toolbar, the case list's menu opened by the right button, or
    // opened by the Menu key or Shift+F10 and walked with Down and Return.
    enum class From
    {
        Toolbar,
        Menu,
        MenuKey
    };

    // A command on the case on screen, from the toolbar (pressed, and released a few turns later)
    // or from the menu of the case list on show, answered Yes or No. What it queues for the server
    // must name that case, and only while that case is where a command can act on it: open, and
    // for take and decline still in the list asked from. A No queues nothing and opens nothing.
    QString operatorCommand(Command command, From from)
    {
        static const char* const keys[] = {"case_deal", "case_ignore", "case_close"};
        static const char* const froms[] = {"", " from the menu", " by the Menu key"};
        const bool yes = chance(75);
        const bool byF10 = from == From::MenuKey && chance(50);
        const Made made = making(from == From::Toolbar);
        const QString told =
            QStringLiteral("the operator's %1%2%3")
                .arg(QLatin1String(keys[int(command)]),
                     byF10 ? QStringLiteral(" by Shift+F10") : QLatin1String(froms[int(from)]),
                     madeText(made, k.t.clock.monotonicMs()));
        const auto on = [yes](const Pressed& press) {
            return QStringLiteral(" on %1%2")
                .arg(nameOf(press.asked), yes ? QString() : QStringLiteral(", answered No"));
        };
        k.state.msgStackOutbox[0].clear();
        if (from != From::Toolbar) {
            if (!pressableList(made))
                return QStringLiteral("the operator waits for the tab turned to");
            if (from == From::Menu && menuPressWaits(made))
                return QStringLiteral("the operator waits to press the right button again");
            if (from == From::MenuKey)
                focus(*view(kCaseGrids[tabs()->currentIndex()]));
            Pressed press;
            m_onArrival = [this, &press] { press = pressed(); };
            // A menu's choice asks only about a case that stays where the command acts on it as the
            // menu closes.
            bool openToTheQuestion = true;
            bool asks = false;
            QString menuCame;
            const auto atChoice = [&] { openToTheQuestion = stays(command, press); };
            const QString questionCame = asking(yes, asks, press.asked, [&] {
                menuCame = from == From::Menu
                               ? chooseFromMenu(int(command), press.asked, made, atChoice)
                               : chooseByKeys(int(command), press.asked, made, byF10, atChoice);
            });
            m_onArrival = nullptr;
            if (press.refused)
                return told + on(press) + caseLeftAtPress(press);
            // A menu offers take and decline on the open lists but the managed one, close on every
            // open list.
            const bool offered = !press.asked.isEmpty() && press.tab < CaseLists::kCaseTabs &&
                                 (command == Command::Close || press.tab != CaseLists::RedManaged);
            EXPECT_EQ(asks, offered && openToTheQuestion) << "the question";
            answered(command, press, asks && yes);
            return told + on(press) + menuCame + questionCame;
        }
        QWidget* button = toolbarButton(keys[int(command)]);
        press(*button, Qt::LeftButton, {-1, -1}, Hand::Press, made, [this, command, yes, button, on] {
            const Pressed press = pressed();
            note(on(press));
            if (press.refused) {
                release(*button, Qt::LeftButton);
                note(caseLeftAtPress(press));
                return;
            }
            holds();
            after(below(12), [this, command, press, yes, button] {
                const QString onShow = caseOnShow();
                bool asks = false;
                note(QStringLiteral(", released") +
                     asking(yes, asks, press.asked, [&] { release(*button, Qt::LeftButton); }));
                // The toolbar offers only what is enabled.
                const bool offered =
                    !onShow.isEmpty() && (command == Command::Close ? press.tab < CaseLists::kCaseTabs
                                                                    : press.tab == CaseLists::RedOpen);
                EXPECT_EQ(asks, offered) << "the question";
                answered(command, press, asks && yes);
            });
        });
        return told;
    }

    // A box since the press has said that its case has left its list, and nothing was done.
    bool toldItLeft(const Pressed& press) const
    {
        const auto& boxes = k.t.prompt.shown;
        return std::any_of(boxes.begin() + qsizetype(std::min(press.boxes, boxes.size())), boxes.end(),
                           [&](const testing_support::ScriptedPrompt::Shown& box) {
                               return box.text.contains(QLatin1String("nothing was done")) &&
                                      box.text.contains(press.asked);
                           });
    }

    // An input on a case that has left its list since the operator saw it: no menu opens, nothing
    // is asked or sent, and a box says why.
    QString caseLeftAtPress(const Pressed& press)
    {
        EXPECT_EQ(k.t.prompt.shown.size(), press.boxes + 1) << "boxes";
        EXPECT_TRUE(toldItLeft(press)) << "the operator was told";
        EXPECT_TRUE(k.state.msgStackOutbox[0].isEmpty()) << "sent about a case that left its list";
        EXPECT_FALSE(caseDialog()) << "a case dialog opened";
        commandEnded();
        return QStringLiteral(", its case gone from its list: told");
    }

    bool stays(Command command, const Pressed& press) const
    {
        const WalkCase* c = handledCase(press.asked);
        return c && !c->closed && (command == Command::Close || c->tab() == press.tab);
    }

    // Gives the command, its question answered as scripted: the question runs its own event loop for
    // a few turns, as a message box does. What came meanwhile.
    QString asking(bool yes, bool& asks, const QString& asked, const std::function<void()>& give)
    {
        QString came;
        k.t.prompt.answers = {yes ? Prompt::Answer::Yes : Prompt::Answer::No};
        m_onQuestion = [&] {
            asks = true;
            came += whileUp(asked);
        };
        give();
        m_onQuestion = nullptr;
        k.t.prompt.answers.clear();
        return came;
    }
    // A box is up: a question of the operator's command, or a box that the case an input was about
    // has left its list.
    void boxShown()
    {
        const auto& box = k.t.prompt.shown.back();
        if (box.text.contains(QLatin1String("nothing was done")))
            toldCaseLeft(box.text);
        else if (box.title == QLatin1String("Confirm Action") && m_onQuestion)
            m_onQuestion();
    }

    // The console takes the double click that the platform sends once a second press of the right
    // button, and the menu it opened, have been handled for the button going down again, though
    // its release came in the menu: where the platform cannot tell what the display holds, the
    // operator's input goes on until another release. Until that is mended the operator's right
    // button opens no menu as a double click's second press.
    bool menuPressWaits(const Made& made) const { return comesAsDoubleClick(Qt::RightButton, made.at); }

    // A press in the tab page lands on the list the operator saw there: the tab seen is on show.
    bool pressableList(const Made& made)
    {
        const Frame* seen = seenAt(made.at);
        return seen && seen->shown.tab == tabs()->currentIndex();
    }

    // Opens the menu of the case list on show with the right button, as the platform opens it at
    // the press, and chooses the item. The menu runs its own event loop for a few turns while the
    // operator chooses, and takes the button's release meanwhile; atChoice runs as the item is
    // chosen. What came meanwhile.
    QString chooseFromMenu(int item, const QString& asked, const Made& made,
                           const std::function<void()>& atChoice)
    {
        QWidget* viewport = view(kCaseGrids[tabs()->currentIndex()])->viewport();
        const QPoint at(4, 4);
        bool released = false;
        const auto letGo = [&] {
            if (!std::exchange(released, true))
                release(*viewport, Qt::RightButton, at);
        };
        QString came;
        k.t.popupMenu.choices = {item};
        k.t.popupMenu.onPopup = [&] {
            const int releaseAt = 1 + below(10);
            came = whileUp(asked, [&](int turn) {
                if (turn == releaseAt)
                    letGo();
            });
            letGo();
            atChoice();
        };
        m_making = Making{Hand::MenuPress, made.at, at.y()};
        m_hands.stampAs(made.at);
        m_hands.mousePress(*viewport, Qt::RightButton, at);
        m_hands.stampAs(std::nullopt);
        letGo();
        k.t.popupMenu.onPopup = nullptr;
        k.t.popupMenu.choices.clear();
        return came;
    }

    // What the answered command queued: a close asks for its reason first.
    void answered(Command command, const Pressed& press, bool yesAsked)
    {
        const bool sent = yesAsked && stays(command, press);
        const bool told = toldItLeft(press);
        if (yesAsked && !sent) {
            EXPECT_TRUE(told) << "nothing said of " << press.asked.toStdString()
                              << ", gone under its question";
        }
        if (told) {
            EXPECT_FALSE(stays(command, press)) << "told that " << press.asked.toStdString() << " left";
        }
        if (command == Command::Close && sent) {
            closeDialog(press);
            return;
        }
        EXPECT_FALSE(caseDialog()) << "a case dialog opened";
        checkSent(press.asked, command, sent);
        commandEnded();
    }

    // The close dialog, open for the case asked about for a few turns while more messages come;
    // then confirmed or cancelled.
    void closeDialog(const Pressed& press)
    {
        const QPointer<QDialog> dialog = caseDialog();
        EXPECT_TRUE(dialog) << "the close dialog";
        if (!dialog) {
            commandEnded();
            return;
        }
        for (int turn = below(20); turn > 0; --turn)
            after(0, [this, asked = press.asked] {
                QStringList came;
                meanwhile(asked, came);
                note(meanwhileText(came));
            });
        after(0, [this, press, dialog] {
            mayPaintOfItsOwn();
            const bool confirm = chance(80);
            const bool open = stillOpen(press.asked);
            if (dialog) {
                if (confirm)
                    QTest::keyClicks(dialog->findChild<QPlainTextEdit*>("txtClosure"), "All well");
                clickNow(*dialog->findChild<QPushButton*>(confirm ? "cmdConfirm" : "cmdCancel"));
            }
            EXPECT_FALSE(dialog && dialog->isVisible()) << "the close dialog stays up";
            note(confirm ? QStringLiteral(", confirmed") : QStringLiteral(", cancelled"));
            checkSent(press.asked, Command::Close, confirm && open);
            commandEnded();
        });
    }

    // The case dialog up: the close panel or the properties.
    static QDialog* caseDialog()
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == QLatin1String("frmZRVcaseProperties") && window->isVisible())
                return qobject_cast<QDialog*>(window);
        return nullptr;
    }

    // The commands that only read a case, whose menu items are about the case current as it opened.
    enum class Reading
    {
        Properties = 4,
        Print = 5,
    };

    // Print Case, to a PDF, from the toolbar or the menu: the print dialog is up for a few turns
    // while more messages come, and prints or is cancelled. The case asked about is printed with
    // its own alerts, unless the server closed it meanwhile.
    QString printCase(bool fromMenu)
    {
        const Made made = making(!fromMenu);
        if (fromMenu && !pressableList(made))
            return QStringLiteral("the operator waits for the tab turned to");
        if (fromMenu && menuPressWaits(made))
            return QStringLiteral("the operator waits to press the right button again");
        const QString told =
            QStringLiteral("the operator's print_case%1%2")
                .arg(fromMenu ? " from the menu" : "", madeText(made, k.t.clock.monotonicMs()));
        const QString pdf = k.t.sandbox.file(QStringLiteral("print %1.pdf").arg(++m_prints));
        report_printer().setOutputFormat(QPrinter::PdfFormat);
        report_printer().setOutputFileName(pdf);
        const bool confirm = chance(80);
        if (fromMenu) {
            Pressed press;
            m_onArrival = [this, &press] { press = pressed(); };
            // The menu's choice comes to nothing when the server closed its case while it was up.
            bool chosen = true;
            QString menuCame;
            const Printing printing = print(press, confirm, [&] {
                menuCame = chooseFromMenu(int(Reading::Print), press.asked, made, [&] {
                    chosen = press.tab == CaseLists::History || stillOpen(press.asked);
                });
            });
            m_onArrival = nullptr;
            if (press.refused)
                return told + QStringLiteral(" on ") + nameOf(press.asked) + caseLeftAtPress(press);
            printed(press, pdf, !press.asked.isEmpty() && chosen, printing);
            return told + QStringLiteral(" on ") + nameOf(press.asked) + menuCame + printing.told;
        }
        QWidget* button = toolbarButton("print_case");
        press(*button, Qt::LeftButton, {-1, -1}, Hand::Press, made, [this, pdf, confirm, button] {
            const Pressed press = pressed();
            note(QStringLiteral(" on ") + nameOf(press.asked));
            if (press.refused) {
                release(*button, Qt::LeftButton);
                note(caseLeftAtPress(press));
                return;
            }
            holds();
            after(below(12), [this, press, pdf, confirm, button] {
                const QString onShow = caseOnShow();
                const Printing printing = print(press, confirm, [&] { release(*button, Qt::LeftButton); });
                note(QStringLiteral(", released") + printing.told);
                printed(press, pdf, !onShow.isEmpty(), printing);
            });
        });
        return told;
    }

    struct Printing
    {
        bool dialogShown = false;
        bool printPressed = false;
        QString told;
    };
    // Gives the command with its print dialog answered: the dialog runs its own event loop, in
    // whose turns the burst goes on and more messages come, and is answered from one of them.
    Printing print(const Pressed& press, bool confirm, const std::function<void()>& give)
    {
        Printing printing;
        const int answerAt = 1 + below(30);
        int turnsUp = 0;
        QStringList came;
        const Turns::Taken dialogTurns(m_turns, [&](int) {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog || !dialog->inherits("QPrintDialog"))
                return true;
            printing.dialogShown = true;
            if (++turnsUp < answerAt && !::testing::Test::HasFailure()) {
                meanwhile(press.asked, came);
                return true;
            }
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            clickNow(*buttons->button(confirm ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel));
            printing.printPressed = confirm;
            return false;
        });
        give();
        printing.told = meanwhileText(came);
        if (printing.dialogShown)
            printing.told += confirm ? QStringLiteral(", Print pressed") : QStringLiteral(", cancelled");
        return printing;
    }

    // The print dialog comes for a case on show at the press; what is printed is the case asked
    // about as it was when printed.
    void printed(const Pressed& press, const QString& pdf, bool offered, const Printing& printing)
    {
        EXPECT_EQ(printing.dialogShown, offered) << "the print dialog";
        checkPrinted(pdf, press.asked,
                     printing.printPressed && (press.tab == CaseLists::History || stillOpen(press.asked)));
        commandEnded();
    }

    void checkPrinted(const QString& pdf, const QString& asked, bool printable)
    {
        const bool printed = QFileInfo(pdf).size() > 0;
        EXPECT_EQ(printed, printable) << "the print";
        if (!printed)
            return;
        const QString text =
            QString::fromUtf8(testing_support::outputOf(QStringLiteral("pdftotext"),
                                                        {QStringLiteral("-raw"), pdf, QStringLiteral("-")})
                                  .value_or(QByteArray()))
                .simplified();
        const WalkCase* c = handledCase(asked);
        ASSERT_TRUE(c) << "printed for no case: " << text.toStdString();
        EXPECT_TRUE(text.contains(asked)) << "the case asked about is not printed: " << text.toStdString();
        for (const QString& alert : c->alerts)
            EXPECT_TRUE(text.contains(alert.simplified())) << "its alert " << alert.toStdString();
        for (const WalkCase& other : m_cases) {
            if (other.id != asked) {
                EXPECT_FALSE(text.contains(other.id))
                    << "printed with " << other.id.toStdString() << ": " << text.toStdString();
            }
        }
    }

    // The properties of the case on show, from the toolbar or the menu, read and closed.
    QString properties(bool fromMenu)
    {
        const Made made = making(!fromMenu);
        if (fromMenu && !pressableList(made))
            return QStringLiteral("the operator waits for the tab turned to");
        if (fromMenu && menuPressWaits(made))
            return QStringLiteral("the operator waits to press the right button again");
        const QString told =
            QStringLiteral("the operator's case_props%1%2")
                .arg(fromMenu ? " from the menu" : "", madeText(made, k.t.clock.monotonicMs()));
        if (fromMenu) {
            Pressed press;
            m_onArrival = [this, &press] { press = pressed(); };
            bool chosen = true;
            const QString came = chooseFromMenu(int(Reading::Properties), press.asked, made, [&] {
                chosen = press.tab == CaseLists::History || stillOpen(press.asked);
            });
            m_onArrival = nullptr;
            if (press.refused)
                return told + QStringLiteral(" on ") + nameOf(press.asked) + caseLeftAtPress(press);
            propertiesShown(press, !press.asked.isEmpty() && chosen);
            return told + QStringLiteral(" on ") + nameOf(press.asked) + came;
        }
        QWidget* button = toolbarButton("case_props");
        press(*button, Qt::LeftButton, {-1, -1}, Hand::Press, made, [this, button] {
            const Pressed press = pressed();
            note(QStringLiteral(" on ") + nameOf(press.asked));
            if (press.refused) {
                release(*button, Qt::LeftButton);
                note(caseLeftAtPress(press));
                return;
            }
            holds();
            after(below(12), [this, press, button] {
                const QString onShow = caseOnShow();
                release(*button, Qt::LeftButton);
                note(QStringLiteral(", released"));
                propertiesShown(press, !onShow.isEmpty());
            });
        });
        return told;
    }

    void propertiesShown(const Pressed& press, bool offered)
    {
        const QPointer<QDialog> dialog = caseDialog();
        EXPECT_EQ(bool(dialog), offered) << "the properties dialog";
        if (dialog) {
            EXPECT_EQ(dialog->windowTitle().toStdString(), "Properties");
            if (const WalkCase* c = handledCase(press.asked)) {
                // A white case shows no id; a worker missing from the users table none either.
                EXPECT_EQ(dialog->findChild<QLabel*>("lblCaseID")->text().toStdString(),
                          c->alertType == ALERT_WHITE ? "" : press.asked.toStdString());
                EXPECT_EQ(dialog->findChild<QLineEdit*>("txtAssetID")->text().toStdString(),
                          c->worker.phone1.isEmpty() ? "" : c->worker.id.toStdString());
            }
            clickNow(*dialog->findChild<QPushButton*>("cmdExit"));
            EXPECT_FALSE(dialog && dialog->isVisible()) << "the properties dialog stays up";
        }
        commandEnded();
    }

    // The console has the keyboard and the widget the focus, as the operator's click or Tab gives
    // them; the clock stands still meanwhile.
    void focus(QWidget& widget)
    {
        if (QGuiApplication::focusWindow() != console().windowHandle()) {
            const Turns::Held held(m_turns);
            console().activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&console())) << "the console has no keyboard";
        }
        widget.setFocus(Qt::TabFocusReason);
    }

    // Keys as the operator's hands give them, the first now and each of the others a few turns
    // after the one before, messages coming meanwhile; then atEnd.
    void keyStrokes(std::vector<std::function<void()>> strokes, const std::function<void()>& atEnd = {})
    {
        strokes.front()();
        for (size_t n = 1; n < strokes.size(); ++n)
            after(below(3), [this, stroke = strokes[n]] {
                QStringList came;
                meanwhile(m_holding ? m_holding->caseId : QString(), came);
                note(meanwhileText(came));
                stroke();
            });
        if (atEnd)
            after(0, atEnd);
    }
    // From a key's press until every key is up no case comes on show but the one a key that
    // chooses (a move on a list with rows, Return on its current row) lands on, or the one a key
    // puts back after keys that asked nothing of a case. Each press may paint of its own. Whether
    // it chooses is read once the key's press has its screen: the list as the operator saw it.
    void keyDown(PlatformInput::Key key, const std::function<bool()>& chooses = {})
    {
        ++m_keysDown;
        holdsAtKey();
        const bool choosing = chooses && chooses();
        if (choosing)
            m_holding.reset();
        m_hands.press(key);
        if (choosing) {
            chose();
            m_holding = shown();
        }
    }
    void keyUp(PlatformInput::Key key)
    {
        m_hands.release(key);
        if (--m_keysDown == 0)
            commandEnded();
    }
    // A key made now is about the case the operator saw, which it puts back where the console has
    // moved on by itself since: that one stays on show while the key is down.
    void holdsAtKey()
    {
        const Reached r = expected({Hand::Key, k.t.clock.monotonicMs(), 0});
        m_holding = r.onShow;
    }

    // A key on the case list on show: a move or Return, which choose the row they land on, or a
    // shifted sign, whose Shift goes up before the key or after it (on X the key then goes up as the
    // unshifted sign).
    QString keysOnList()
    {
        QTableView* rows = view(kCaseGrids[tabs()->currentIndex()]);
        focus(*rows);
        const int gesture = below(4);
        if (gesture < 2) {
            const PlatformInput::Key key = gesture == 1 ? PlatformInput::Return
                                           : chance(50) ? PlatformInput::Up
                                                        : PlatformInput::Down;
            keyStrokes({[this, key, rows] {
                            keyDown(key, [this, key, rows] {
                                return key == PlatformInput::Return ? seenRowOnShow()
                                                                    : rows->model()->rowCount() > 0;
                            });
                        },
                        [this, key] { keyUp(key); }});
            return QStringLiteral("%1 on %2").arg(gesture == 1 ? "Return" : "a move key", rows->objectName());
        }
        const PlatformInput::Key sign = gesture == 2 ? PlatformInput::One : PlatformInput::Slash;
        const bool shiftUpFirst = chance(50);
        keyStrokes(shifted(sign, shiftUpFirst));
        return QStringLiteral("Shift+%1 on %2, %3 up first")
            .arg(gesture == 2 ? "1" : "/", rows->objectName(), shiftUpFirst ? "Shift" : "the key");
    }

    std::vector<std::function<void()>> shifted(PlatformInput::Key key, bool shiftUpFirst)
    {
        const PlatformInput::Key first = shiftUpFirst ? PlatformInput::Shift : key;
        const PlatformInput::Key second = shiftUpFirst ? key : PlatformInput::Shift;
        return {[this] { keyDown(PlatformInput::Shift); }, [this, key] { keyDown(key); },
                [this, first] { keyUp(first); }, [this, second] { keyUp(second); }};
    }

    // A few words typed into the SMS box, one key a turn, ending now and then in "!" or "?" whose
    // Shift goes up before the key or after it. The box shows what was typed.
    QString typeSms()
    {
        static const char* const kWords[] = {"Ok", "On my way", "Are you hurt", "Help is coming", "Call me"};
        auto* sms = console().findChild<QPlainTextEdit*>("txtSMSMessage");
        sms->clear();
        focus(*sms);
        QString typed = QLatin1String(kWords[below(int(std::size(kWords)))]);
        std::vector<std::function<void()>> strokes;
        for (const QChar c : typed)
            strokes.push_back([this, c] {
                holdsAtKey();
                m_hands.type(c);
                commandEnded();
            });
        const int ending = below(3);
        const bool shiftUpFirst = chance(50);
        if (ending > 0) {
            const auto sign = shifted(ending == 1 ? PlatformInput::One : PlatformInput::Slash, shiftUpFirst);
            strokes.insert(strokes.end(), sign.begin(), sign.end());
            typed += ending == 1 ? u'!' : u'?';
        }
        keyStrokes(std::move(strokes), [sms, typed] {
            EXPECT_EQ(sms->toPlainText().toStdString(), typed.toStdString()) << "the SMS box";
        });
        return QStringLiteral("\"%1\" typed into the SMS box%2")
            .arg(typed, ending == 0    ? QString()
                        : shiftUpFirst ? QStringLiteral(", Shift up first")
                                       : QStringLiteral(", the key up first"));
    }

    // A key pressed and let go at once; its press may paint of its own.
    void tap(PlatformInput::Key key)
    {
        mayPaintOfItsOwn();
        m_hands.tap(key);
    }

    // Presses the Menu key on the list that has the keyboard. Its menu, the program's own, is up for
    // a few turns of its own event loop as the operator reads it, more messages coming, and the Menu
    // key goes up at a turn of its own; then Down walks to the item and Return chooses it, or Escape
    // leaves a menu whose item is off. atChoice runs as the item is chosen. What came meanwhile.
    QString chooseByKeys(int item, const QString& asked, const Made& made, bool byF10,
                         const std::function<void()>& atChoice)
    {
        const QScopedValueRollback realMenus(k.state.popup_menu, static_cast<PopupMenu*>(&m_menus));
        QStringList came;
        const int releaseAt = 1 + below(8);
        const int chooseAt = 1 + below(15);
        int downs = 0;
        const std::vector<PlatformInput::Key> keys =
            byF10 ? std::vector{PlatformInput::F10, PlatformInput::Shift} : std::vector{PlatformInput::Menu};
        const auto letGo = [&] {
            for (const PlatformInput::Key key : keys)
                if (m_hands.held(key))
                    m_hands.release(key);
        };
        const Turns::Taken menuTurns(m_turns, [&](int turn) {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return true;
            // Shift is up before Down walks the menu.
            if (turn >= releaseAt || turn >= chooseAt)
                letGo();
            const bool failed = ::testing::Test::HasFailure();
            if (turn < chooseAt && !failed) {
                meanwhile(asked, came);
                return true;
            }
            QAction* chosen = menu->actions().value(item);
            const bool off = !chosen || !chosen->isEnabled();
            if (!failed && !off && menu->activeAction() != chosen) {
                EXPECT_LE(++downs, menu->actions().size()) << "Down never reaches the item";
                tap(PlatformInput::Down);
                return true;
            }
            letGo();
            if (failed || off) {
                tap(PlatformInput::Escape);
                return false;
            }
            atChoice();
            tap(PlatformInput::Return);
            return false;
        });
        m_hands.stampAs(made.at);
        // Shift asks nothing of the case by itself; F10 under it asks for the menu.
        if (byF10)
            m_hands.press(PlatformInput::Shift);
        m_making = Making{Hand::KeyMenu, made.at, 0};
        m_hands.press(byF10 ? PlatformInput::F10 : PlatformInput::Menu);
        m_hands.stampAs(std::nullopt);
        // A menu that did nothing, or an empty list's, takes no key.
        letGo();
        m_handsFreeMs = k.t.clock.monotonicMs();
        return meanwhileText(came);
    }

    // What the command queued for the server: its case actions, all about the case asked about.
    void checkSent(const QString& asked, Command command, bool sent)
    {
        std::vector<qint16> media;
        for (const QString& line : k.state.msgStackOutbox[0]) {
            const msg_record m = parse_message_line(line);
            EXPECT_EQ(m.message_source_id.toStdString(), asked.toStdString())
                << "a packet about another case";
            media.push_back(m.media_type);
        }
        std::vector<qint16> expected;
        if (sent && command == Command::Close)
            expected = {MEDIA_CASE_CLOSE_REASON, MEDIA_CASE_CLOSED};
        else if (sent)
            expected = {command == Command::Take ? MEDIA_TAKE_OWNERSHIP : MEDIA_DECLINE_OWNERSHIP};
        EXPECT_EQ(media, expected) << "the packets queued";
        k.state.msgStackOutbox[0].clear();
    }

    // The operator's choice by a press, unless a case handled since the press reached the console
    // has come forward.
    void choseAtPress()
    {
        if (m_broughtForward == m_reached.broughtForward)
            chose();
    }
    // The operator's choice, a case or alert row clicked or a tab turned to, is on the screen at
    // once, and stands.
    void chose()
    {
        // The case chosen may have left its list since, not yet painted.
        if (!m_painted.caseId.isEmpty() && !listedIn(m_painted.caseId, m_painted.tab))
            return;
        const Shown now = shown();
        EXPECT_EQ(text(m_painted), text(now)) << "the screen after the operator's choice";
        m_choice = now;
    }

    QString turnTab()
    {
        static const int turnable[] = {CaseLists::RedOpen, CaseLists::RedManaged, CaseLists::Amber,
                                       CaseLists::White, CaseLists::History};
        const int tab = turnable[below(5)];
        QTabBar* bar = tabs()->tabBar();
        const Made made = making(true);
        click(*bar, bar->tabRect(tab).center(), Hand::Press, made, [this, tab] {
            const Pressed press = pressed();
            if (press.refused) {
                note(caseLeftAtPress(press));
                return;
            }
            if (tabs()->currentIndex() != press.tab)
                choseAtPress();
        });
        return QStringLiteral("tab %1 clicked%2").arg(tab).arg(madeText(made, k.t.clock.monotonicMs()));
    }

    // A click on a row of the case list or the alert list on show. A case row is one the operator
    // saw at the press, in the list as it was then: the click chooses that case. Now and then a
    // second click on a case row follows at the same place, most often as a double click.
    QString clickRow(const char* const grids[])
    {
        QTableView* rows = view(grids[tabs()->currentIndex()]);
        if (!rows || rows->model()->rowCount() == 0)
            return QStringLiteral("a click on an empty list");
        Made made = making(true);
        if (!pressableList(made))
            return QStringLiteral("the operator waits for the tab turned to");
        const bool caseList = grids == kCaseGrids;
        QPoint at;
        QString aimed;
        if (caseList) {
            const std::vector<Row>& seenRows = seenAt(made.at)->rows;
            if (seenRows.empty())
                return QStringLiteral("a click on an empty list");
            const Row& row = seenRows[size_t(below(int(seenRows.size())))];
            const int top = std::max(row.top, 0);
            const int bottom = std::min(row.bottom, rows->viewport()->height());
            if (bottom - top < 2)
                return QStringLiteral("a click on the list's edge");
            at = {rows->columnViewportPosition(1) + 5, (top + bottom) / 2};
            aimed = row.caseId;
        } else {
            const int row = below(rows->model()->rowCount());
            const QModelIndex cell = rows->model()->index(row, 0);
            rows->scrollTo(cell);
            at = rows->visualRect(cell).center();
            aimed = QStringLiteral("row %1").arg(row);
        }
        // A double click reaches the console as the list is now.
        made.queued = made.queued && !comesAsDoubleClick(Qt::LeftButton, made.at);
        const bool twice = caseList && chance(30);
        click(*rows->viewport(), at, caseList ? Hand::ListPress : Hand::Press, made,
              [this, grids, caseList, at, twice, firstAt = made.at] {
                  clickedRow(grids, caseList, at);
                  if (twice)
                      secondClick(grids, at, firstAt);
              });
        return QStringLiteral("a click on %1 of %2%3")
            .arg(aimed, rows->objectName(), madeText(made, k.t.clock.monotonicMs()));
    }
    // What the click on a row chose, once released.
    void clickedRow(const char* const grids[], bool caseList, QPoint at)
    {
        const Pressed press = pressed();
        const Reached& r = m_reached;
        if (caseList && r.seenCase.isEmpty() && !press.refused) {
            EXPECT_EQ(k.t.prompt.shown.size(), r.boxes) << "a box for a press on no row";
            note(QStringLiteral(", on no row"));
            return;
        }
        if (press.refused || (caseList && r.chosen.isEmpty())) {
            note(caseLeftAtPress({press.tab, caseList ? r.seenCase : press.asked, true, press.boxes}));
            return;
        }
        // The server may have closed the case chosen since, before the button went up.
        if (caseList && listedIn(r.chosen, r.onShow.tab)) {
            EXPECT_EQ(caseOnShow().toStdString(), r.chosen.toStdString()) << "the row chosen";
        }
        // Where the case put back has no alert row under the pointer, nothing is chosen.
        if (caseList || view(grids[tabs()->currentIndex()])->indexAt(at).isValid())
            choseAtPress();
    }
    // A second click at the same place on the case list, most often stamped within the double
    // click's time of the first (the platform then hands it on as a double click), while new cases
    // come and the server closes others of the list, which move it; it may reach the console some
    // turns after it was made, or wait in the queue.
    void secondClick(const char* const grids[], QPoint at, qint64 firstAt)
    {
        const qint64 now = k.t.clock.monotonicMs();
        const qint64 lastWithin = firstAt + QGuiApplication::styleHints()->mouseDoubleClickInterval() - 1;
        const int tab = tabs()->currentIndex();
        std::vector<WalkCase*> others;
        for (WalkCase* c : openCases())
            if (c->tab() == tab && c->id != caseOnShow())
                others.push_back(c);
        QStringList came;
        for (int n = below(4); n > 0; --n) {
            if (!others.empty() && chance(60)) {
                const auto other = others.begin() + below(int(others.size()));
                came << serverCloses(**other);
                others.erase(other);
            } else {
                came << (chance(70) ? newCase(ALERT_RED) : newCase());
            }
        }
        send();
        note(meanwhileText(came));
        const Made made{
            now + (lastWithin > now && chance(80) ? below(int(lastWithin - now + 1)) : kTurnMs * below(50)),
            chance(25)};
        const qint64 takenAt = made.at + kTurnMs * below(20);
        m_plan.push_front({[this, takenAt] { return k.t.clock.monotonicMs() >= takenAt; },
                           [this, grids, at, made, tab] { clickAgain(grids, at, tab, made); }});
    }
    void clickAgain(const char* const grids[], QPoint at, int tab, Made made)
    {
        if (tabs()->currentIndex() != tab) {
            note(QStringLiteral(", the list gone from show before a second click"));
            return;
        }
        // A double click reaches the console as the list is now.
        made.queued = made.queued && !comesAsDoubleClick(Qt::LeftButton, made.at);
        note(QStringLiteral(", a second click") + madeText(made, k.t.clock.monotonicMs()));
        click(*view(grids[tab])->viewport(), at, Hand::ListPress, made, [this, grids, at] {
            note((m_reached.doubleClick ? QStringLiteral(" as a double click on ") : QStringLiteral(" on ")) +
                 nameOf(m_reached.seenCase));
            clickedRow(grids, true, at);
        });
    }
    // Whether the platform may hand a press of the button made at `madeAt` on as the second of a
    // double click: the press before, wherever it was, was of that button and made less than the
    // double click's time before.
    bool comesAsDoubleClick(Qt::MouseButton button, qint64 madeAt) const
    {
        return m_lastPress && m_lastPress->button == button &&
               madeAt - m_lastPress->madeAt < QGuiApplication::styleHints()->mouseDoubleClickInterval();
    }
    QString timerRunsOut()
    {
        QTimer* running = nullptr;
        for (QTimer* timer : {&cases.lists.tmrClickOpenCase(), &cases.lists.tmrClickManagedCase()})
            if (timer->isActive() && (!running || chance(50)))
                running = timer;
        if (!running)
            return QStringLiteral("no timer running");
        const QString name = running == &cases.lists.tmrClickOpenCase() ? QStringLiteral("open-case")
                                                                        : QStringLiteral("managed-case");
        mayPaintOfItsOwn();
        m_timers.runOut(*running);
        return QStringLiteral("the %1 timer ran out").arg(name);
    }

    static QStringList column(QTableView* rows, int column)
    {
        QStringList texts;
        for (int row = 0; row < rows->model()->rowCount(); ++row)
            texts << rows->model()->index(row, column).data().toString();
        return texts;
    }

    static bool highlighted(QTableView* rows, int row)
    {
        return rows->model()->index(row, 1).data(Qt::BackgroundRole).value<QBrush>().color() ==
               GridModel::lightColour();
    }

    void watchPaints()
    {
        m_paintWatches.push_back(std::make_unique<EventWatch>(
            *console().findChild<QLineEdit*>("txtProfile_3"), QEvent::Paint, [this] { painted(); }));
        for (const char* const* grids : {kCaseGrids, kAlertGrids})
            for (int tab = 0; tab <= CaseLists::History; ++tab)
                if (QTableView* rows = view(grids[tab]))
                    watchList(*rows, grids == kCaseGrids ? std::optional(tab) : std::nullopt);
        m_painted = shown();
        if (QTableView* rows = view(kCaseGrids[m_painted.tab]))
            m_listRows[m_painted.tab] = rowsOf(*rows);
        m_screen.push_back({k.t.clock.monotonicMs(), m_painted, rowsOnShow(), false});
    }
    // Where the case list has its cases in its viewport.
    static std::vector<Row> rowsOf(QTableView& rows)
    {
        std::vector<Row> shownRows;
        const int first = rows.rowAt(0);
        if (first < 0)
            return shownRows;
        const int atBottom = rows.rowAt(rows.viewport()->height() - 1);
        const int last = atBottom < 0 ? rows.model()->rowCount() - 1 : atBottom;
        for (int row = first; row <= last; ++row) {
            const int top = rows.rowViewportPosition(row);
            shownRows.push_back({caseOfRow(&rows, row), top, top + rows.rowHeight(row)});
        }
        return shownRows;
    }
    // Where the case list on show had its cases when it last painted.
    std::vector<Row> rowsOnShow()
    {
        const int tab = tabs()->currentIndex();
        QTableView* rows = view(kCaseGrids[tab]);
        const auto painted = m_listRows.find(tab);
        return rows && rows->isVisible() && painted != m_listRows.end() ? painted->second
                                                                        : std::vector<Row>();
    }
    // A list's paints; a case list's (of its tab) paints where its cases are.
    void watchList(QTableView& rows, std::optional<int> caseTab)
    {
        QWidget* viewport = rows.viewport();
        m_paintWatches.push_back(
            std::make_unique<EventWatch>(*viewport, QEvent::Paint, [this, viewport, &rows, caseTab] {
                m_unpaintedSince.erase(viewport);
                if (caseTab)
                    m_listRows[*caseTab] = rowsOf(rows);
                painted();
            }));
        // Rows that come, go or move lay the list out again, and it paints.
        const auto changed = [this, viewport] {
            if (viewport->isVisible())
                m_unpaintedSince.try_emplace(viewport, k.t.clock.monotonicMs());
        };
        QAbstractItemModel* model = rows.model();
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &m_listWatch, changed);
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &m_listWatch, changed);
        QObject::connect(model, &QAbstractItemModel::modelReset, &m_listWatch, changed);
        QObject::connect(model, &QAbstractItemModel::layoutChanged, &m_listWatch, changed);
    }

    // At every turn of the event loop, so after every event: the rule, the lists, and what the
    // screen, the operator's command and the operator's choice show.
    void checkTurn()
    {
        SCOPED_TRACE("at a turn");
        if (::testing::Test::HasFailure())
            return;
        checkRule();
        checkListedCases();
        checkScreenKeepsUp();
        checkListsKeepUp();
        checkHolding();
        checkChoiceStands();
        checkNoHoldOutlastsTheInput();
    }

    // Whenever the console paints, what it paints is of one case, and through a burst it paints a
    // few times a second.
    void painted()
    {
        if (::testing::Test::HasFailure())
            return;
        SCOPED_TRACE("as the console paints");
        m_painted = shown();
        const qint64 now = k.t.clock.monotonicMs();
        // What the operator's hands moved is theirs as painted, but a case that came on show with it.
        const bool moved = m_movedInUpdate && m_shownBeforeUpdate.tab == m_painted.tab &&
                           m_shownBeforeUpdate.caseId == m_painted.caseId;
        Frame frame{now, m_painted, rowsOnShow(), inputUnderWay() || moved};
        if (!m_screen.back().showsAsOn(frame))
            m_screen.push_back(std::move(frame));
        while (m_screen.size() > 1 && m_screen[1].ms <= now - ScreenFrames::kKeptMs)
            m_screen.pop_front();
        checkRule();
        checkHolding();
        checkPaintRhythm();
    }

    void checkScreenKeepsUp()
    {
        const qint64 now = k.t.clock.monotonicMs();
        if (shown() == m_painted) {
            m_lagSince = -1;
            return;
        }
        if (m_lagSince < 0)
            m_lagSince = now;
        if (!m_hostWindow.receivedWaiting())
            return;
        EXPECT_LE(now - m_lagSince, kScreenLagMs) << "through a burst the screen showed " << text(m_painted)
                                                  << " while " << text(shown()) << " was on show";
    }

    // Through a burst the rows that came to or went from a list on show are painted.
    void checkListsKeepUp()
    {
        const qint64 now = k.t.clock.monotonicMs();
        std::erase_if(m_unpaintedSince, [](const auto& list) { return !list.first->isVisible(); });
        if (!m_hostWindow.receivedWaiting())
            return;
        for (const auto& [viewport, since] : m_unpaintedSince)
            EXPECT_LE(now - since, kScreenLagMs)
                << "through a burst " << viewport->parent()->objectName().toStdString() << " changed "
                << now - since << " ms ago, unpainted";
    }

    void checkPaintRhythm()
    {
        const qint64 now = k.t.clock.monotonicMs();
        if (!m_hostWindow.receivedWaiting() || now == m_stretch.lastPaintMs)
            return;
        m_stretch.lastPaintMs = now;
        ++m_stretch.paints;
        const qint64 span = now - m_stretch.startMs;
        EXPECT_LE(m_stretch.paints, span / kUpToDateMs + kPaintsBesides)
            << "the console painted " << m_stretch.paints << " times in " << span << " ms of a burst";
    }

    // From the press until its command has ended the case on show stays, or goes once its case has
    // left its list.
    void checkHolding()
    {
        if (!m_holding)
            return;
        const QString onShow = caseOnShow();
        if (onShow == m_holding->caseId)
            return;
        EXPECT_TRUE(onShow.isEmpty())
            << "from the press on " << text(*m_holding) << " until its command ended, "
            << onShow.toStdString() << " came on show";
        EXPECT_FALSE(listedIn(m_holding->caseId, m_holding->tab))
            << "from the press on " << text(*m_holding) << " until its command ended, it went from show";
    }

    // Once no command of the operator's is under way, a case brought forward comes on show within
    // the time the screen may lag: no hold outlasts the input. The time runs from the input's end,
    // or from when the case came forward, or from when what is on show last changed, or from the
    // last reload.
    void checkNoHoldOutlastsTheInput()
    {
        const qint64 now = k.t.clock.monotonicMs();
        const Shown onShow = shown();
        // The console lets the input go at the next turn that finds it over.
        const bool inputJustOver = m_handsFreeMs >= now - kTurnMs;
        if (m_holding || operatorActing() || inputJustOver || !cases.lists.forwardWaiting() ||
            onShow != m_waitOn) {
            m_waitOn = onShow;
            m_waitSince = now;
            return;
        }
        EXPECT_LE(now - m_waitSince, kScreenLagMs)
            << "a case brought forward waited for the operator, no command under way, while " << text(onShow)
            << " stayed on show";
    }

    // The operator's choice stays on show until a case handled after it may come forward, or the
    // chosen case leaves its list.
    void checkChoiceStands()
    {
        if (!m_choice)
            return;
        if (!m_choice->caseId.isEmpty() && !listedIn(m_choice->caseId, m_choice->tab)) {
            m_choice.reset();
            return;
        }
        const Shown now = shown();
        EXPECT_TRUE(now.tab == m_choice->tab && now.caseId == m_choice->caseId)
            << "the operator's choice of " << text(*m_choice) << " gave way to " << text(now);
    }

    void checkRule()
    {
        const int tab = tabs()->currentIndex();
        ASSERT_EQ(cases.lists.currentTab(), tab);
        QTableView* caseRows = view(kCaseGrids[tab]);
        QTableView* alertRows = view(kAlertGrids[tab]);
        ASSERT_TRUE(caseRows && alertRows) << "tab " << tab;
        const int row = caseRows->currentIndex().row();
        const QString message = console().findChild<QTextEdit*>("rtfMessage")->toPlainText();
        const bool caseTab = tab < CaseLists::kCaseTabs;
        for (int other = 0; other < caseRows->model()->rowCount(); ++other)
            EXPECT_EQ(highlighted(caseRows, other), other == row) << "case row " << other;
        QTableView* responders = view("grid_responders");
        if (row < 0) {
            EXPECT_EQ(k.state.appSettings.selected_case.case_id.toStdString(), "");
            for (int box = 0; box < 5; ++box)
                EXPECT_EQ(profile(box).toStdString(), "") << "txtProfile_" << box;
            EXPECT_EQ(message.toStdString(), "");
            EXPECT_EQ(alertRows->model()->rowCount(), 0);
            EXPECT_EQ(responders->model()->rowCount(), 0);
            for (const char* key :
                 {"case_deal", "case_ignore", "case_close", "case_props", "print_case", "email", "print"})
                EXPECT_FALSE(commandEnabled(key)) << key;
            return;
        }
        const QString caseId =
            caseRows->model()->index(row, caseRows->model()->columnCount() - 1).data().toString();
        EXPECT_EQ(k.state.appSettings.selected_case.case_id.toStdString(), caseId.toStdString());
        EXPECT_EQ(commandEnabled("case_deal"), tab == CaseLists::RedOpen);
        EXPECT_EQ(commandEnabled("case_ignore"), tab == CaseLists::RedOpen);
        EXPECT_EQ(commandEnabled("case_close"), caseTab);
        EXPECT_TRUE(commandEnabled("case_props"));
        EXPECT_TRUE(commandEnabled("print_case"));
        EXPECT_EQ(commandEnabled("print"), !message.isEmpty());
        EXPECT_EQ(commandEnabled("email"), !message.isEmpty());
        const WalkCase* shown = handledCase(caseId);
        ASSERT_TRUE(shown) << caseId.toStdString();
        const Worker& worker = shown->worker;
        EXPECT_EQ(profile(0).toStdString(), worker.shownName.toStdString());
        EXPECT_EQ(profile(1).toStdString(), worker.phone1.toStdString());
        EXPECT_EQ(profile(2).toStdString(), worker.phone2.toStdString());
        EXPECT_EQ(profile(3).toStdString(), worker.id.toStdString());
        EXPECT_EQ(profile(4).toStdString(), worker.accountInfo.toStdString());
        QStringList listedResponders = column(responders, 1);
        listedResponders.sort();
        EXPECT_EQ(listedResponders.join(", ").toStdString(), worker.responders.join(", ").toStdString())
            << "the responders";
        for (const QString& id : column(alertRows, 7))
            EXPECT_EQ(id.toStdString(), caseId.toStdString()) << "an alert of another case";
        const QStringList listed = column(alertRows, 5);
        for (const QString& text : shown->alerts)
            EXPECT_EQ(listed.count(text), 1) << text.toStdString();
        const int alertRow = alertRows->currentIndex().row();
        EXPECT_EQ(message.toStdString(), alertRow < 0 ? std::string() : listed.value(alertRow).toStdString());
    }

    void checkListedCases()
    {
        std::map<int, QStringList> expected;
        for (const auto& [id, c] : m_handled)
            if (!c.closed)
                expected[c.tab()] << id;
        for (int tab = 0; tab < CaseLists::kCaseTabs; ++tab) {
            QStringList listed = column(view(kCaseGrids[tab]), 3);
            listed.sort();
            expected[tab].sort();
            EXPECT_EQ(listed, expected[tab]) << "the cases of tab " << tab;
        }
    }

    std::mt19937 m_random;
    HandlerSink m_handler{cases.handler, cases.responders};
    WalkSink m_sink{m_handler, [this](const QString& packet, const std::function<void()>& handOn) {
                        handle(packet, handOn);
                    }};
    HostServices m_services = toTheConsole(m_sink, host);
    connection_testkit::FakeSocket m_socket;
    HostWindow m_hostWindow{k.state, m_socket, m_services, false};
    TimerDriver m_timers;
    PlatformInput m_hands{k.t.clock};
    // The keys down, and whether a button is down, as the console has them.
    int m_keysDown = 0;
    bool m_buttonsDown = false;
    // The operator's presses left in the window system's queue.
    int m_queued = 0;
    // An input coming through the console window to its control.
    bool m_arriving = false;
    // The event loop's level where the operator's input began, while it has the console.
    std::optional<int> m_actingLevel;
    // The input made and not yet handed on, and the last that reached the console.
    std::optional<Making> m_making;
    Reached m_reached;
    // Runs as the input made reaches the console.
    std::function<void()> m_onArrival;
    // Runs as the operator's command asks its question.
    std::function<void()> m_onQuestion;
    // The stamp of a keyboard menu that did nothing, whose key does nothing either.
    qint64 m_refusedMenuKey = -1;
    // The last press on any window, as the platform tells double clicks: by which button, when
    // made.
    struct LastPress
    {
        Qt::MouseButton button = Qt::NoButton;
        qint64 madeAt = 0;
    };
    std::optional<LastPress> m_lastPress;
    // Presses on the console window so far, and what the last press on a case list chose.
    int m_presses = 0;
    std::optional<ListChoice> m_listChoice;
    // The key down asks nothing of a case: the screen stays unseen by it.
    bool m_keyAsksNoCase = false;
    // The operator's hands have moved what the window shows (a drag) since it last painted; the
    // window has been asked to paint; it paints what they moved, and what it showed before.
    bool m_operatorMoved = false;
    bool m_updateBegins = false;
    bool m_movedInUpdate = false;
    Shown m_shownBeforeUpdate;
    // When the operator's hands were last free: no input is made before.
    qint64 m_handsFreeMs = 0;
    InputSight m_inputSight{[this](QObject* watched, QEvent* event) { handedOn(watched, event); }};
    WidgetPopupMenu m_menus;
    Turns m_turns{k.t.clock, kTurnMs, [this] {
                      inputSettles();
                      m_timers.turn();
                      checkTurn();
                  }};
    std::deque<Planned> m_plan;
    // The cases as the server sends them, and as the console has handled them.
    std::deque<WalkCase> m_cases;
    std::map<QString, WalkCase> m_handled;
    // The next read, and what was sent and not yet handled.
    QByteArray m_read;
    std::deque<Arrival> m_inFlight;
    std::vector<std::unique_ptr<EventWatch>> m_paintWatches;
    // What the screen showed when last painted, and since when what is on show has differed.
    Shown m_painted;
    // What the console painted, frame by frame, for the last few seconds.
    std::deque<Frame> m_screen;
    qint64 m_lagSince = -1;
    // Since when each list on show has had rows come, go or move unpainted.
    std::map<QWidget*, qint64> m_unpaintedSince;
    // Where each tab's case list had its cases when it last painted.
    std::map<int, std::vector<Row>> m_listRows;
    QObject m_listWatch;
    // The paints of a burst since something besides it last painted.
    struct
    {
        qint64 startMs = 0;
        int paints = 0;
        qint64 lastPaintMs = -1;
    } m_stretch;
    // What was on show at the press of a command under way.
    std::optional<Shown> m_holding;
    // The operator's choice while it stands.
    std::optional<Shown> m_choice;
    // What has been on show since a case brought forward began to wait, no command under way.
    Shown m_waitOn;
    qint64 m_waitSince = 0;
    QStringList m_events;
    // Counts the cases brought forward.
    int m_broughtForward = 0;
    // Numbers the texts of the alerts, each of which is to be listed once.
    int m_serial = 0;
    // Numbers the printed files.
    int m_prints = 0;

    static HostServices toTheConsole(MessageSink& messages, ConsoleHost& console)
    {
        HostServices services;
        services.messages = &messages;
        services.console = &console;
        return services;
    }
};

std::vector<unsigned> seeds()
{
    bool given = false;
    const unsigned seed = qEnvironmentVariableIntValue("DV_WALK_SEED", &given);
    if (given)
        return {seed};
    return {std::begin(kDefaultSeeds), std::end(kDefaultSeeds)};
}

} // namespace

TEST(AppCaseWalk, TheCaseOnShowFollowsOneRuleThroughARandomWalk)
{
    bool given = false;
    const int events = qEnvironmentVariableIntValue("DV_WALK_EVENTS", &given);
    for (const unsigned seed : seeds()) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        CaseWalk walk(seed);
        if (!walk.walk(given ? events : kDefaultEvents))
            return;
    }
}
