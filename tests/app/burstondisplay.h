#pragma once

// The burst's console on a real X display, the Xvfb fixture's, with the operator's input given on
// the display (by xdotool) as their hands give it.
#include "burstonshow.h"
#include "support/widgetsupport.h"

#include <QProcess>
#include <QStringList>

#include <functional>

// What runs by the real clock comes within a few ticks of its timers; this bounds a machine busy
// enough to hold them up for seconds.
constexpr int kRealWaitMs = 10000;

// The burst's console on the display: the X server stamps the operator's input by the real clock,
// and the console's clock runs at its pace.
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
};
