#pragma once

// The burst's console on a real X display, the Xvfb fixture's, with the operator's input given on
// the display (by xdotool) as their hands give it.
#include "burstonshow.h"
#include "support/widgetsupport.h"

#include <QProcess>
#include <QStringList>
#include <QThread>
#include <QToolBar>

#include <functional>

// What runs by the real clock comes within a few ticks of its timers; this bounds a machine busy
// enough to hold them up for seconds.
constexpr int kRealWaitMs = 10000;

// The burst's console on the display: the X server stamps the operator's input by the real clock,
// and the console's clock runs at its pace. The operator's clicks on Manage go through the display.
class BurstOnDisplay : public BurstOnShow
{
protected:
    BurstOnDisplay() : BurstOnShow(Turns::kRealPace) {}

    // Gives the display input through xdotool; the event loop stands while it runs.
    bool xdotool(const QStringList& arguments)
    {
        return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
    }
    // The pointer over the centre of a widget, through the display.
    bool pointAt(const QWidget& widget)
    {
        const QPoint at = widget.mapToGlobal(widget.rect().center());
        return xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
    }

    // Runs turns until `ms` of the clock has passed.
    void runFor(qint64 ms)
    {
        const qint64 until = p.k.t.clock.monotonicMs() + ms;
        runTurns([&](int) { return p.k.t.clock.monotonicMs() < until; });
    }
    // Runs turns, for up to kRealWaitMs, until the condition holds.
    bool runUntil(const std::function<bool()>& condition)
    {
        const qint64 until = p.k.t.clock.monotonicMs() + kRealWaitMs;
        runTurns([&](int) { return !condition() && p.k.t.clock.monotonicMs() < until; });
        return condition();
    }
    // Types the text on the display, a key each 170 ms as a typist does, while the event loop runs.
    void typeOnDisplay(const QString& text)
    {
        QProcess typist;
        typist.start(QStringLiteral("xdotool"), {"type", "--delay", "170", text});
        ASSERT_TRUE(typist.waitForStarted());
        runTurns([&](int) { return typist.state() != QProcess::NotRunning; });
        EXPECT_EQ(typist.exitCode(), 0);
    }
    // What the I.D box paints while `act` runs.
    QStringList idPaintsWhile(const std::function<void()>& act)
    {
        QStringList painted;
        const testing_support::EventWatch watch(*idBox, QEvent::Paint, [&] { painted << idBox->text(); });
        act();
        return painted;
    }

    // How long a case is on the screen before a click, and how long a busy console stands after
    // it: room each way for the console's reading of when the click was made, which is as close as
    // the least delay it has seen between the display's stamp on an input and its arrival.
    static constexpr int kStandsMs = 500;

    // Manage clicked on the display, its question answered Yes: the case the take names.
    // `whileTheClickWaits` runs before the console reads the click.
    QString takenByManage(const std::function<void()>& whileTheClickWaits = {})
    {
        p.k.state.msgStackOutbox[0].clear();
        p.k.t.prompt.answers = {Prompt::Answer::Yes};
        EXPECT_TRUE(xdotool({"click", "1"}));
        if (whileTheClickWaits)
            whileTheClickWaits();
        runUntil([&] { return !taken().isEmpty(); });
        return taken();
    }
    // Case n comes on show, and the operator clicks Manage a second after: the take names case n,
    // and no other case is put back on show meanwhile.
    void aClickASecondAfterTakes(int n)
    {
        deliver(n, n + 1);
        runBurst();
        ASSERT_TRUE(comesOnShow(caseOf(n)));
        runFor(1000);
        QString took;
        const QStringList painted = idPaintsWhile([&] { took = takenByManage(); });
        EXPECT_EQ(took, caseOf(n)) << "clicked a second after it came";
        EXPECT_EQ(painted.filter(worker(n)), painted) << "on show since the click";
    }
    // The operator clicks Manage with case n on the screen; the console, busy, reads the click
    // only once it has brought case n+1 on show, and `shownMs` after: the take names case n.
    void aClickBeforeTheNextTakes(int n, qint64 shownMs = 0)
    {
        deliver(n, n + 1);
        runBurst();
        ASSERT_TRUE(comesOnShow(caseOf(n)));
        runFor(kStandsMs);
        const QString took = takenByManage([&] {
            QThread::msleep(kStandsMs);
            deliver(n + 1, n + 2);
            EXPECT_TRUE(whileInputWaits([&] {
                return idPainted == worker(n + 1) && p.k.t.clock.monotonicMs() - idPaintedAt >= shownMs;
            }));
        });
        EXPECT_EQ(took, caseOf(n)) << "clicked before the next came, read " << shownMs << " ms after it";
    }
    // Runs the event loop with the display's input left waiting in Qt's queue of X events, as a
    // console too busy to read it does, until `done` holds.
    bool whileInputWaits(const std::function<bool()>& done)
    {
        const qint64 until = p.k.t.clock.monotonicMs() + kRealWaitMs;
        while (!done() && p.k.t.clock.monotonicMs() < until) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            QThread::msleep(kTurnMs);
        }
        return done();
    }

    // Manage, on the console's toolbar.
    QWidget* manage = console.findChild<QToolBar*>("tbrMain")->widgetForAction(take);
};
