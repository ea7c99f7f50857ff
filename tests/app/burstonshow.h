#pragma once

// The program's console over the host window's dispatcher, for a burst of new red cases and the
// operator's input in it.
#include "app/handlersink.h"
#include "connection/hostwindow.h"
#include "connectiontestkit.h"
#include "console/screenframes.h"
#include "console/ui/consolewindow.h"
#include "eventturns.h"
#include "programconsole.h"
#include "redburst.h"
#include "support/widgetsupport.h"

#include <QAction>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QThread>

#include <functional>
#include <gtest/gtest.h>
#include <memory>

// The program's console over the host window's dispatcher, one packet a slice as a machine too
// busy for more gives them, and the real event loop, each of whose turns is kTurnMs of the clock,
// or at the real pace at least kTurnMs of real time. Each case of a burst has a lone worker of its
// own, whose id the I.D box shows.
class BurstOnShow : public ::testing::Test
{
protected:
    static constexpr int kTurnMs = 10;
    static inline const QString kPrefix = QStringLiteral("BURST");

    explicit BurstOnShow(int turnMs = kTurnMs)
        : turns(p.k.t.clock, turnMs, [turnMs] {
              if (turnMs == Turns::kRealPace)
                  QThread::msleep(kTurnMs);
          })
    {
        console.show();
        host.setSliceBudgetMs(0);
        // The load's own re-selection is not the burst's.
        p.cases.lists.tmrClickManagedCase().stop();
        p.k.t.prompt.answers = {Prompt::Answer::Yes};
    }
    ~BurstOnShow() override
    {
        idPaints.reset();
        p.host.unload();
    }

    static QString worker(int n) { return QStringLiteral("W%1").arg(n, 3, 10, QLatin1Char('0')); }
    static QString caseOf(int n) { return kPrefix + QString::number(n); }

    // New red cases [from, to), each of its own lone worker, in one read of the socket, with the
    // heartbeats given after them.
    void deliver(int from, int to, int heartbeats = 0)
    {
        for (int n = from; n < to; ++n)
            p.k.addUser(worker(n), QStringLiteral("Worker %1").arg(n));
        QByteArray packets = cases_test::newRedCases(kPrefix, from, to, &worker);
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

    // Runs turns for up to 500 ms of the clock, until the case is highlighted.
    bool comesOnShow(const QString& caseId)
    {
        const qint64 until = p.k.t.clock.monotonicMs() + 500;
        runTurns([&](int) { return highlighted() != caseId && p.k.t.clock.monotonicMs() < until; });
        return highlighted() == caseId;
    }
    // The console is the active window, its keys going to the widget.
    void typeInto(QWidget& widget)
    {
        console.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&console));
        widget.setFocus();
    }
    // Case `next` comes on show, the operator types into `widget`, and three cases come after:
    // the newest of them comes on show. Counts `next` on past them.
    void newestComesOnShowAfterTyping(QWidget& widget, const std::function<void()>& type, int& next)
    {
        deliver(next, next + 1);
        runBurst();
        ASSERT_TRUE(comesOnShow(caseOf(next)));
        typeInto(widget);
        type();
        deliver(next + 1, next + 4);
        runBurst();
        EXPECT_TRUE(comesOnShow(caseOf(next + 3))) << "on show: " << highlighted().toStdString();
        next += 4;
    }

    // Runs each step of the operator's hands in a turn of the event loop of its own, as input comes.
    void eachInATurn(const std::vector<std::function<void()>>& steps)
    {
        runTurns([&](int turn) {
            steps[size_t(turn - 1)]();
            return turn < int(steps.size());
        });
    }
    // What the I.D box last painted has been on the screen long enough to have been seen.
    bool idSeen() const { return p.k.t.clock.monotonicMs() - idPaintedAt > ScreenFrames::kUnseenMs; }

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
    Turns turns;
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
    // What the I.D box last painted, and when by the clock.
    QString idPainted;
    qint64 idPaintedAt = 0;
    // Let go of before the console, whose I.D box it watches, is unloaded.
    std::unique_ptr<testing_support::EventWatch> idPaints =
        std::make_unique<testing_support::EventWatch>(*idBox, QEvent::Paint, [this] {
            idPainted = idBox->text();
            idPaintedAt = p.k.t.clock.monotonicMs();
        });
};
