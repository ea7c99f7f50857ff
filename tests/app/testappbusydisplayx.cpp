// The burst's console on a real X display that another client holds up, as a display busy with
// other work is: it stamps the operator's input as they make it, but draws what the console handed
// it only later.
#include "burstondisplay.h"
#include "support/ownclock.h"
#include "support/widgetsupport.h"

#include <QProcess>
#include <QTableView>

#include <functional>

namespace {

// The fixture's display_holdup.py, another client of the display: given an input, it holds the
// display up for every other client, presses the input kPressAfterMs later, and lets the display
// go kLetGoAfterMs after that, then lets the input up.
class DisplayHoldUp
{
public:
    static constexpr int kPressAfterMs = 400;
    static constexpr int kLetGoAfterMs = 300;

    DisplayHoldUp()
    {
        m_process.start(QStringLiteral(DV_TEST_SCRIPTS "/display_holdup.py"),
                        {QString::number(kPressAfterMs), QString::number(kLetGoAfterMs)});
    }
    ~DisplayHoldUp()
    {
        m_process.closeWriteChannel();
        m_process.waitForFinished(testing_support::kProgramStepMs);
    }

    bool ready() { return nextLine() == "ready"; }
    // Holds the display up for the input, named as the fixture names it; returns once it is held.
    bool hold(const char* input)
    {
        m_process.write(QByteArray(input) + '\n');
        return m_process.waitForBytesWritten(testing_support::kProgramStepMs) && nextLine() == "held";
    }
    // The display is let go and the input is up.
    bool done() { return nextLine() == "done"; }

private:
    QByteArray nextLine()
    {
        while (!m_process.canReadLine() && m_process.waitForReadyRead(testing_support::kProgramStepMs)) {
        }
        return m_process.readLine().trimmed();
    }

    QProcess m_process;
};

class HeldUpDisplay : public BurstOnDisplay
{
protected:
    DisplayHoldUp holdUp;
};

} // namespace

// A case has been on the screen a second when the console hands the display the next one, and the
// display, held up by another client, draws it only after the operator has right-clicked the
// highlighted row, clicked Manage, or asked for the list's menu by the Menu key or Shift+F10: the
// case on show while the question is up and the one taken (by the menu's "I am dealing with this
// case", or Manage) are the case the display showed at the input, though the console had handed it
// the next well before; the next comes on show once the question is answered.
TEST_F(HeldUpDisplay, InputMadeBeforeTheDisplayDrewTheNextCaseActsOnTheCaseItShowed)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ASSERT_TRUE(holdUp.ready())
        << "display_holdup.py needs python3 and the display's XTEST (Debian libxtst6)";
    ASSERT_TRUE(manage);
    const auto onItsRow = [&](int n) {
        const QPoint at = redView->viewport()->mapToGlobal(
            redView->visualRect(red.index(red.findCase(caseOf(n)), 1)).center());
        return xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
    };
    const auto inTheList = [&](int) {
        typeInto(*redView);
        return redView->hasFocus();
    };
    const struct
    {
        const char* way;
        const char* input;
        // Readies the operator's hand for the input on case n.
        std::function<bool(int)> ready;
    } ways[] = {{"the right button on the highlighted row", "button3", onItsRow},
                {"Manage", "button1", [&](int) { return pointAt(*manage); }},
                {"the Menu key", "Menu", inTheList},
                {"Shift+F10", "Shift_L+F10", inTheList}};
    int next = 0;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        deliver(next, next + 1);
        runBurst();
        ASSERT_TRUE(comesOnShow(caseOf(next)));
        runFor(1000);
        ASSERT_TRUE(way.ready(next));
        p.k.state.msgStackOutbox[0].clear();
        p.k.t.popupMenu.choices = {0};
        p.k.t.prompt.answers = {Prompt::Answer::Yes};
        QString onShowWhileAsked;
        p.k.t.prompt.onAsk = [&] { onShowWhileAsked = idBox->text(); };
        // Held up from the moment the console paints the next case, before it hands it over.
        bool held = false;
        const testing_support::EventWatch holding(*idBox, QEvent::Paint, [&] {
            if (!held && idBox->text() == worker(next + 1))
                held = holdUp.hold(way.input);
        });
        deliver(next + 1, next + 2);
        ASSERT_TRUE(runUntil([&] { return held; })) << "the next case was never painted";
        EXPECT_TRUE(runUntil([&] { return !taken().isEmpty(); }));
        EXPECT_EQ(taken(), caseOf(next));
        EXPECT_EQ(onShowWhileAsked, worker(next));
        EXPECT_TRUE(holdUp.done());
        EXPECT_TRUE(runUntil([&] { return highlighted() == caseOf(next + 1); }))
            << "on show: " << highlighted().toStdString();
        p.k.t.prompt.onAsk = {};
        next += 2;
    }
}
