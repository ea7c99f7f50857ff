// A burst of new red cases through the program's own wiring, one packet a slice as a machine too
// busy for more gives them: what the console paints of it, what the operator's command in it acts
// on, and the operator's choice in it. Its own process: a test's program exit ends every event
// loop started after it.
#include "app/handlersink.h"
#include "connection/hostwindow.h"
#include "connectiontestkit.h"
#include "console/caseselection.h"
#include "console/ui/consolewindow.h"
#include "eventturns.h"
#include "programconsole.h"
#include "redburst.h"
#include "support/widgetsupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolBar>

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace cases_test;
using testing_support::EventWatch;

namespace {

// The program's console over the host window's dispatcher, one packet a slice as a machine too
// busy for more gives them, and the real event loop, each of whose turns is kTurnMs of the clock.
// Each case of a burst has a lone worker of its own, whose id the I.D box shows.
class BurstOnShow : public ::testing::Test
{
protected:
    static constexpr int kTurnMs = 10;
    static inline const QString kPrefix = QStringLiteral("BURST");

    BurstOnShow()
    {
        console.show();
        host.setSliceBudgetMs(0);
        // The load's own re-selection is not the burst's.
        p.cases.lists.tmrClickManagedCase().stop();
        p.k.t.prompt.answers = {Prompt::Answer::Yes};
    }
    ~BurstOnShow() override { p.host.unload(); }

    static QString worker(int n) { return QStringLiteral("W%1").arg(n, 3, 10, QLatin1Char('0')); }
    static QString caseOf(int n) { return kPrefix + QString::number(n); }

    // New red cases [from, to), each of its own lone worker, in one read of the socket, with the
    // heartbeats given after them.
    void deliver(int from, int to, int heartbeats = 0)
    {
        for (int n = from; n < to; ++n)
            p.k.addUser(worker(n), QStringLiteral("Worker %1").arg(n));
        QByteArray packets = newRedCases(kPrefix, from, to, &worker);
        for (int n = 0; n < heartbeats; ++n)
            packets += wire::toWire(QStringLiteral("HLO"));
        socket.deliver(packets);
    }

    // Runs an event loop of its own, as the program's loop or a message box's, each turn kTurnMs
    // of the clock, while `another` (given the turn's number) says so; the number of turns.
    int runTurns(const std::function<bool(int)>& another)
    {
        return turns.run([&](int turn) { return another(turn) && turn < 10000; });
    }
    // Runs turns until what was received is handled, calling eachTurn on every turn.
    int runBurst(const std::function<void(int)>& eachTurn = {})
    {
        return runTurns([&](int turn) {
            if (eachTurn)
                eachTurn(turn);
            return host.receivedWaiting();
        });
    }

    // The case whose row is highlighted in the red list on show, none when no row is.
    QString highlighted() const
    {
        const QModelIndex current = redView->selectionModel()->currentIndex();
        return current.isValid() ? red.caseId(current.row()) : QString();
    }
    // What the operator sees is of one case: the highlighted row, the lone worker's I.D, every
    // alert row and the case commands.
    void expectOneCase(const char* when)
    {
        const QString caseId = highlighted();
        EXPECT_EQ(idBox->text(), caseId.isEmpty() ? QString() : worker(caseId.mid(kPrefix.size()).toInt()))
            << when << ", highlighted " << caseId.toStdString();
        EXPECT_EQ(red.highlightedRow(), redView->selectionModel()->currentIndex().row()) << when;
        for (int row = 0; row < alerts.entries(); ++row)
            EXPECT_EQ(alerts.caseId(row), caseId) << when << ", alert row " << row;
        EXPECT_EQ(take->isEnabled(), !caseId.isEmpty()) << when;
    }
    void clickRow(int row)
    {
        redView->scrollTo(red.index(row, 1));
        QTest::mouseClick(redView->viewport(), Qt::LeftButton, {},
                          redView->visualRect(red.index(row, 1)).center());
    }
    // The take sent to the server, the case it names, empty when none was sent.
    QString taken() const
    {
        const QStringList& sent = p.k.state.msgStackOutbox[0];
        return sent.size() == 1 ? parse_message_line(sent[0]).message_source_id : QString();
    }

    frmZRVConsole& loaded()
    {
        p.host.setCases(p.cases);
        p.host.loadConsole();
        return *p.host.window();
    }

    ProgramConsole p;
    Turns turns{p.k.t.clock, kTurnMs};
    frmZRVConsole& console = loaded();
    HostServices toTheConsole()
    {
        HostServices services;
        services.messages = &sink;
        services.console = &p.host;
        return services;
    }

    HandlerSink sink{p.cases.handler, p.cases.responders};
    HostServices services = toTheConsole();
    connection_testkit::FakeSocket socket;
    HostWindow host{p.k.state, socket, services, false};
    GridModel& red = p.cases.lists.caseGrid(CaseLists::RedOpen);
    GridModel& alerts = p.cases.lists.alertGrid(CaseLists::RedOpen);
    QTableView* redView = console.findChild<QTableView*>("grid_opencases");
    QLineEdit* idBox = console.findChild<QLineEdit*>("txtProfile_3");
    QAction* take = console.findChild<QAction*>("case_deal");
};

} // namespace

// Whenever the red list or the I.D box paints in a burst, what it shows is of one case; the
// console paints a few times a second, at least every 500 ms of the burst, and at once on the
// operator's click; the burst ends with its last case on show.
TEST_F(BurstOnShow, TheConsolePaintsWhatIsOnShowAFewTimesASecond)
{
    ASSERT_TRUE(redView && idBox && take);
    constexpr int kCases = 200;
    deliver(0, kCases);
    std::vector<qint64> paintedAt;
    const auto painted = [&](const char* what) {
        paintedAt.push_back(p.k.t.clock.monotonicMs());
        expectOneCase(what);
    };
    int listPaints = 0;
    const EventWatch idPainting(*idBox, QEvent::Paint, [&] { painted("as the I.D paints"); });
    const EventWatch listPainting(*redView->viewport(), QEvent::Paint, [&] {
        ++listPaints;
        painted("as the list paints");
    });
    const int turns = runBurst([&](int turn) {
        expectOneCase("after a turn");
        if (turn != kCases / 2)
            return;
        // The operator's click in the burst is answered on the screen at once.
        const int before = listPaints;
        clickRow(0);
        EXPECT_GT(listPaints, before) << "the click painted";
        EXPECT_EQ(idBox->text(), worker(0));
    });
    QCoreApplication::processEvents();
    expectOneCase("after the burst");

    ASSERT_FALSE(paintedAt.empty());
    paintedAt.push_back(turns * kTurnMs);
    qint64 longest = paintedAt.front();
    for (size_t n = 1; n < paintedAt.size(); ++n)
        longest = std::max(longest, paintedAt[n] - paintedAt[n - 1]);
    EXPECT_LE(longest, 500) << "the longest the screen stood unchanged, in " << turns << " turns";
    // Up to date, and painted, a few times a second, besides the operator's click.
    const int upToDate = turns * kTurnMs / CaseSelection::kForwardIntervalMs + 2;
    const qsizetype shown = p.k.t.logTexts().filter(QStringLiteral(" loaded successfully")).size();
    EXPECT_LE(shown, upToDate + 1) << "in " << turns << " turns";
    EXPECT_LE(listPaints, upToDate + 2) << "in " << turns << " turns";

    ASSERT_EQ(red.entries(), kCases);
    EXPECT_EQ(highlighted(), caseOf(kCases - 1));
    // The last case's own first message is its alert row.
    ASSERT_EQ(alerts.entries(), 1);
    EXPECT_EQ(alerts.iconKey(0, 4), "caseopened");
    // The console paints again after the burst.
    const int before = listPaints;
    red.setBackground(red.currentRow(), 1, 1, GridModel::Background::White);
    EXPECT_TRUE(QTest::qWaitFor([&] { return listPaints > before; }, 5000)) << "the list paints after it";
}

// Manage pressed mid-burst and released a while later, its question up while more cases come:
// the case taken is the one whose lone worker the I.D box showed at the press, and it stays on
// show until the question is answered; then the burst's cases come on show again.
TEST_F(BurstOnShow, ManagePressedMidBurstTakesTheCaseOnScreenAtThePress)
{
    ASSERT_TRUE(redView && idBox && take);
    constexpr int kCases = 200;
    deliver(0, kCases);
    QString paintedId;
    const EventWatch idPainting(*idBox, QEvent::Paint, [&] { paintedId = idBox->text(); });
    QWidget* manage = console.findChild<QToolBar*>("tbrMain")->widgetForAction(take);
    QString atPress;
    const auto stillOnShow = [&](const char* when) {
        EXPECT_EQ(idBox->text(), atPress) << when;
        EXPECT_EQ(p.k.state.appSettings.selected_case.case_id, caseOf(atPress.mid(1).toInt())) << when;
        expectOneCase(when);
    };
    // The question runs the event loop, as a message box does, while the burst goes on.
    bool asked = false;
    p.k.t.prompt.onAsk = [&] {
        asked = true;
        runTurns([&](int turn) {
            stillOnShow("while the question is up");
            return turn < 40;
        });
    };
    int handledAtRelease = 0;
    runBurst([&](int turn) {
        if (turn == 60) {
            atPress = paintedId;
            ASSERT_FALSE(atPress.isEmpty());
            QTest::mousePress(manage, Qt::LeftButton);
        } else if (turn > 60 && turn < 100) {
            stillOnShow("while Manage is held");
        } else if (turn == 100) {
            handledAtRelease = red.entries();
            QTest::mouseRelease(manage, Qt::LeftButton);
        }
    });
    ASSERT_TRUE(asked);
    EXPECT_GT(red.entries(), handledAtRelease) << "cases were listed while the question was up";
    EXPECT_EQ(taken(), caseOf(atPress.mid(1).toInt()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitFor([&] { return highlighted() == caseOf(kCases - 1); }, 5000))
        << "the burst's last case comes on show once the operator is done";
    expectOneCase("after the burst");
}

// The operator's choice in a burst stands over the cases that waited to come on show from before
// it, after the burst and after the new case's timer; a case that comes after it comes forward.
TEST_F(BurstOnShow, TheOperatorsChoiceStandsOverTheCasesBeforeIt)
{
    constexpr int kCases = 20;
    int first = 0;
    QString onShow;
    QTableView* alertView = console.findChild<QTableView*>("grid_opencases_alerts");
    ASSERT_TRUE(alertView);
    const struct
    {
        const char* choice;
        std::function<void()> make;
        std::function<void()> check;
    } choices[] = {
        {"a click on the first case", [&] { clickRow(red.findCase(caseOf(first))); },
         [&] {
             EXPECT_EQ(highlighted(), caseOf(first));
             expectOneCase("the case chosen");
         }},
        {"a click on an alert of the case on show",
         [&] {
             onShow = highlighted();
             ASSERT_NE(onShow, caseOf(first + kCases - 1)) << "the newest case waits to come on show";
             ASSERT_GT(alerts.entries(), 0);
             QTest::mouseClick(alertView->viewport(), Qt::LeftButton, {},
                               alertView->visualRect(alerts.index(0, 0)).center());
         },
         [&] {
             EXPECT_EQ(highlighted(), onShow);
             expectOneCase("the case whose alert was chosen");
         }},
        {"a turn to the amber list",
         [&] {
             QTabBar* bar = console.findChild<QTabWidget*>("tsAlerts")->tabBar();
             QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(CaseLists::Amber).center());
         },
         [&] {
             EXPECT_EQ(p.cases.lists.currentTab(), int(CaseLists::Amber));
             EXPECT_TRUE(idBox->text().isEmpty());
         }},
    };
    int next = 0;
    for (const auto& c : choices) {
        SCOPED_TRACE(c.choice);
        first = next;
        deliver(first, first + kCases, 40);
        next += kCases;
        bool chosen = false;
        runBurst([&](int) {
            if (!chosen && red.findCase(caseOf(first + kCases - 1)) >= 0) {
                chosen = true;
                c.make();
            }
        });
        ASSERT_TRUE(chosen);
        QCoreApplication::processEvents();
        c.check();
        p.cases.lists.tmrClickOpenCase().start(0);
        QTest::qWait(50);
        c.check();
    }
    // A case after the choice comes forward: the red list comes up with it.
    deliver(next, next + 1);
    runBurst();
    QCoreApplication::processEvents();
    EXPECT_EQ(p.cases.lists.currentTab(), int(CaseLists::RedOpen));
    EXPECT_EQ(highlighted(), caseOf(next));
}

// A reload of the lists is painted as one case: the case on show keeps its highlight until it is
// looked at again, with something else waiting to be painted in the same turn, with the burst's
// paint coming before the turn in which it is looked at, or with the operator's key just before
// it waiting to be painted. Where no case was current the reload makes the last one so, and in a
// burst that case is on the screen before the operator can act on it.
TEST_F(BurstOnShow, AReloadIsPaintedAsOneCase)
{
    ASSERT_TRUE(redView && idBox && take);
    constexpr int kCases = 10;
    deliver(0, kCases);
    runBurst();
    QCoreApplication::processEvents();
    ASSERT_EQ(highlighted(), caseOf(kCases - 1));
    QString paintedId = idBox->text();
    const EventWatch idPainting(*idBox, QEvent::Paint, [&] {
        paintedId = idBox->text();
        expectOneCase("as the I.D paints");
    });
    const EventWatch listPainting(*redView->viewport(), QEvent::Paint,
                                  [&] { expectOneCase("as the list paints"); });
    const auto reload = [&] { p.cases.lists.load_case_grids(); };

    redView->viewport()->update();
    QMetaObject::invokeMethod(&console, reload, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(highlighted(), caseOf(kCases - 1));
    expectOneCase("after the reload");

    // The server closes the case on show, heartbeats behind it: none is current while they wait.
    msg_record closed = alert(caseOf(kCases - 1), MEDIA_CASE_CLOSED, ALERT_RED);
    closed.asset_id = closed.message_source_pid = worker(kCases - 1);
    QByteArray packets = packetOf(closed);
    for (int n = 0; n < 40; ++n)
        packets += wire::toWire(QStringLiteral("HLO"));
    socket.deliver(packets);
    runBurst([&](int turn) {
        if (turn == 3) {
            ASSERT_TRUE(highlighted().isEmpty());
            reload();
        } else if (turn > 3 && !highlighted().isEmpty()) {
            EXPECT_EQ(idBox->text(), paintedId) << "on show at turn " << turn << ", on the screen";
        }
    });
    EXPECT_EQ(highlighted(), caseOf(kCases - 2));

    // A reload at any turn of a burst, the burst's next paint coming before the reload's own turn
    // or after it.
    for (int at = 1; at <= CaseSelection::kForwardIntervalMs / kTurnMs + 2; ++at) {
        SCOPED_TRACE("a reload at turn " + std::to_string(at));
        deliver(0, 0, 40);
        runBurst([&](int turn) {
            if (turn == at)
                reload();
        });
    }

    // The key lets the burst's held paints go; the reload in the next turn holds them all the same.
    QWidget* message = console.findChild<QWidget*>("rtfMessage");
    ASSERT_TRUE(message);
    deliver(kCases, 4 * kCases);
    runBurst([&](int turn) {
        if (turn == 5)
            QTest::keyClick(message, Qt::Key_Down);
        else if (turn == 6)
            reload();
    });
}
