// The operator's input as the window system stamps it, made before the console brought another case
// on show and handed on after it, as a console busy with a burst or held up by a busy machine takes
// it: what the input acts on is what was on the screen when it was made.
#include "app/prompts.h"
#include "burstonshow.h"
#include "console/screenframes.h"
#include "support/platforminput.h"
#include "support/widgetsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace cases_test;
using testing_support::PlatformInput;

namespace {

class PressStamps : public BurstOnShow
{
protected:
    PressStamps()
    {
        // The pointer's moves let the console read the window system's clock (its stamp 0 is none).
        runFor(kTurnMs);
        hands.mouseMove(*idBox);
    }

    // The operator's hands act in a turn of the event loop, as input comes.
    void inTurn(const std::function<void()>& act)
    {
        runTurns([&](int) {
            act();
            return false;
        });
    }
    // Runs turns until `ms` of the clock has passed.
    void runFor(qint64 ms)
    {
        const qint64 until = p.k.t.clock.monotonicMs() + ms;
        runTurns([&](int) { return p.k.t.clock.monotonicMs() < until; });
    }
    // Case n comes on show, and stays on the screen long enough to be seen.
    void seen(int n)
    {
        deliver(n, n + 1);
        runBurst();
        ASSERT_TRUE(comesOnShow(caseOf(n)));
        runFor(2 * ScreenFrames::kUnseenMs);
        ASSERT_EQ(idPainted, worker(n));
    }
    // Case n comes on show and is painted; the moment it was.
    qint64 broughtOnShow(int n)
    {
        deliver(n, n + 1);
        runBurst();
        EXPECT_TRUE(comesOnShow(caseOf(n)));
        EXPECT_EQ(idPainted, worker(n));
        return idPaintedAt;
    }
    QWidget* manage() const { return console.findChild<QToolBar*>("tbrMain")->widgetForAction(take); }

    PlatformInput hands{p.k.t.clock};
};

// The operator's command, given by their hands, as the question it asks is answered Yes: the lone
// worker whose I.D the console showed while the question was up, and the case the take named.
struct Taking
{
    QString idWhileAsked;
    QString taken;
};

} // namespace

// Manage pressed, the Menu key's command and Shift held down, each made before the console brought
// the next case on show (or less than a glance after it) and handed on after it: the case on the
// screen when it was made comes back on show at once and stays until the input is over, and the take
// names it; made once the new case had been seen, the input acts on the new case. Once the input is
// over, the newest case comes on show.
TEST_F(PressStamps, AnInputActsOnTheCaseOnTheScreenWhenItWasMade)
{
    WidgetPopupMenu menus;
    p.k.state.popup_menu = &menus;
    typeInto(*redView);
    Taking taking;
    p.k.t.prompt.onAsk = [&] {
        taking.idWhileAsked = idBox->text();
        runFor(100);
        EXPECT_EQ(idBox->text(), taking.idWhileAsked) << "while the question is up";
        expectOneCase("while the question is up");
    };
    const auto byManage = [&] {
        inTurn([&] { hands.mousePress(*manage()); });
        inTurn([&] { hands.mouseRelease(*manage()); });
    };
    // The menu's own loop takes the turns while it is up: Down and Return come in them.
    const auto byMenuKey = [&] {
        inTurn([&] {
            QMetaObject::invokeMethod(
                &console,
                [&] {
                    runFor(50);
                    hands.tap(PlatformInput::Down);
                    hands.tap(PlatformInput::Return);
                },
                Qt::QueuedConnection);
            hands.tap(PlatformInput::Menu);
        });
    };
    const struct
    {
        const char* input;
        std::function<void()> give;
        // The stamp, from the moment the new case was painted; and whether the case before it is
        // the one acted on.
        qint64 madeAfterMs;
        bool onTheOneBefore;
    } inputs[] = {
        {"Manage made before", byManage, -50, true},
        {"Manage made a moment after", byManage, ScreenFrames::kUnseenMs - 50, true},
        {"Manage made once it was seen", byManage, ScreenFrames::kUnseenMs + 50, false},
        {"the Menu key made before", byMenuKey, -50, true},
        {"Shift made before", {}, -50, true},
    };
    int next = 0;
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.input);
        seen(next);
        const qint64 newShown = broughtOnShow(next + 1);
        const int actedOn = input.onTheOneBefore ? next : next + 1;
        runFor(std::max<qint64>(input.madeAfterMs, 0) + 50);
        hands.stampAs(newShown + input.madeAfterMs);
        if (input.give) {
            taking = {};
            p.k.state.msgStackOutbox[0].clear();
            p.k.t.prompt.answers = {Prompt::Answer::Yes};
            input.give();
            EXPECT_EQ(taking.idWhileAsked, worker(actedOn));
            EXPECT_EQ(taken(), caseOf(actedOn));
        } else {
            inTurn([&] { hands.press(PlatformInput::Shift); });
            EXPECT_EQ(highlighted(), caseOf(actedOn)) << "at the key";
            deliver(next + 2, next + 3);
            runBurst();
            runFor(500);
            EXPECT_EQ(highlighted(), caseOf(actedOn)) << "while the key is down";
            inTurn([&] { hands.release(PlatformInput::Shift); });
            ++next;
        }
        hands.stampAs(std::nullopt);
        EXPECT_TRUE(comesOnShow(caseOf(next + 1))) << "the newest case comes on show once the input is over";
        next += 2;
    }
}

// A click on the case list made before a burst's cases scrolled it: the row chosen is the one that
// was under the pointer on the screen then, not the one the list has brought there since.
TEST_F(PressStamps, AClickOnTheListChoosesTheRowUnderThePointerWhenItWasMade)
{
    constexpr int kCases = 40;
    int next = 0;
    // A second press soon after the first comes again as a double click.
    for (const int presses : {1, 2}) {
        SCOPED_TRACE(presses == 1 ? "a click" : "a double click");
        deliver(next, next + kCases);
        runBurst();
        ASSERT_TRUE(comesOnShow(caseOf(next + kCases - 1)));
        runFor(2 * ScreenFrames::kUnseenMs);
        ASSERT_GT(redView->rowAt(0), 0) << "the list is scrolled to its newest case";
        // Mid-list, so that the list, brought back to the row, shows another under the pointer.
        const int row = redView->rowAt(redView->viewport()->height() / 2);
        const QPoint at(redView->columnViewportPosition(1) + 5,
                        redView->rowViewportPosition(row) + redView->rowHeight(row) / 2);
        const QString pointedAt = red.caseId(row);
        const qint64 madeAt = p.k.t.clock.monotonicMs();
        runFor(kTurnMs);
        next += kCases;
        deliver(next, next + 20);
        runBurst();
        ASSERT_TRUE(comesOnShow(caseOf(next + 19)));
        next += 20;
        ASSERT_NE(red.caseId(redView->rowAt(at.y())), pointedAt) << "the list has scrolled under the pointer";
        for (int press = 0; press < presses; ++press) {
            hands.stampAs(madeAt + press * kTurnMs);
            inTurn([&] { hands.mousePress(*redView->viewport(), Qt::LeftButton, at); });
            inTurn([&] { hands.mouseRelease(*redView->viewport(), Qt::LeftButton, at); });
        }
        hands.stampAs(std::nullopt);
        EXPECT_EQ(highlighted(), pointedAt);
        expectOneCase("after the click");
        runFor(500);
        EXPECT_EQ(highlighted(), pointedAt) << "the operator's choice stands";
    }
}

// The operator's own scroll of the list with the wheel is seen at once: a click made right after it
// chooses the row that the scroll brought under the pointer.
TEST_F(PressStamps, AClickRightAfterTheOperatorsScrollChoosesTheRowItBroughtThere)
{
    constexpr int kCases = 40;
    deliver(0, kCases);
    runBurst();
    ASSERT_TRUE(comesOnShow(caseOf(kCases - 1)));
    runFor(2 * ScreenFrames::kUnseenMs);
    const QPoint at(redView->columnViewportPosition(1) + 5, redView->rowHeight(0));
    const QString before = red.caseId(redView->rowAt(at.y()));
    QWheelEvent up(at, redView->viewport()->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    inTurn([&] { QApplication::sendEvent(redView->viewport(), &up); });
    runFor(kTurnMs);
    const QString pointedAt = red.caseId(redView->rowAt(at.y()));
    ASSERT_NE(pointedAt, before) << "the wheel scrolled the list";
    inTurn([&] { hands.mousePress(*redView->viewport(), Qt::LeftButton, at); });
    inTurn([&] { hands.mouseRelease(*redView->viewport(), Qt::LeftButton, at); });
    EXPECT_EQ(highlighted(), pointedAt);
}

// Manage pressed, and a click on the list, on a case that the server closed after the input was made
// and before the console took it: nothing is sent, asked or chosen, and a box and the log say that
// the case has left its list.
TEST_F(PressStamps, AnInputOnACaseThatLeftItsListSinceDoesNothingAndSaysSo)
{
    p.k.t.prompt.answers.clear();
    // A press soon after the one before comes on as a double click.
    const struct
    {
        const char* input;
        bool onTheList;
        int presses;
    } inputs[] = {{"Manage", false, 1}, {"a click on its row", true, 1}};
    int next = 0;
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.input);
        seen(next);
        seen(next + 1);
        const int row = red.findCase(caseOf(next));
        const QPoint at(redView->columnViewportPosition(1) + 5,
                        redView->rowViewportPosition(row) + redView->rowHeight(row) / 2);
        const qint64 madeAt = p.k.t.clock.monotonicMs();
        runFor(kTurnMs);
        const QString leftIt = input.onTheList ? caseOf(next) : caseOf(next + 1);
        socket.deliver(packetOf(alert(leftIt, MEDIA_CASE_CLOSED, ALERT_RED)));
        runBurst();
        runFor(50);
        ASSERT_LT(red.findCase(leftIt), 0) << "the server closed it";
        const QString onShow = highlighted();
        p.k.state.msgStackOutbox[0].clear();
        p.k.t.prompt.shown.clear();
        QWidget& pressed = input.onTheList ? *redView->viewport() : *manage();
        const QPoint where = input.onTheList ? at : pressed.rect().center();
        for (int press = 0; press < input.presses; ++press) {
            hands.stampAs(madeAt + press * kTurnMs);
            inTurn([&] { hands.mousePress(pressed, Qt::LeftButton, where); });
            inTurn([&] { hands.mouseRelease(pressed, Qt::LeftButton, where); });
        }
        hands.stampAs(std::nullopt);
        EXPECT_TRUE(p.k.state.msgStackOutbox[0].isEmpty()) << "sent";
        ASSERT_EQ(p.k.t.prompt.shown.size(), size_t(input.presses));
        for (const auto& box : p.k.t.prompt.shown) {
            EXPECT_EQ(
                box.text.toStdString(),
                ("This case has been closed or moved to another list meanwhile, nothing was done: " + leftIt)
                    .toStdString());
        }
        EXPECT_TRUE(p.k.t.logTexts().contains(
            QStringLiteral("operator_input() Case %1 has left its list, nothing done").arg(leftIt)));
        if (input.onTheList)
            EXPECT_EQ(highlighted(), onShow) << "a row was chosen";
        next += 2;
    }
}

// The box that says so, as the desktop shows it: the operator reads it and closes it with its OK,
// and nothing has been done.
TEST_F(PressStamps, TheBoxThatTheCaseHasLeftClosesWithItsOk)
{
    WidgetPrompt boxes;
    p.k.state.prompt = &boxes;
    seen(0);
    seen(1);
    const qint64 madeAt = p.k.t.clock.monotonicMs();
    runFor(kTurnMs);
    socket.deliver(packetOf(alert(caseOf(1), MEDIA_CASE_CLOSED, ALERT_RED)));
    runBurst();
    ASSERT_LT(red.findCase(caseOf(1)), 0) << "the server closed it";
    p.k.state.msgStackOutbox[0].clear();
    QString boxText;
    QTimer operatorHand;
    operatorHand.setInterval(10);
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        operatorHand.stop();
        boxText = box->text();
        testing_support::saveScreenshot(*box, QStringLiteral("msgbox_case_left"));
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    operatorHand.start();
    hands.stampAs(madeAt);
    inTurn([&] { hands.mousePress(*manage()); });
    inTurn([&] { hands.mouseRelease(*manage()); });
    hands.stampAs(std::nullopt);
    EXPECT_EQ(boxText.toStdString(),
              "This case has been closed or moved to another list meanwhile, nothing was done: " +
                  caseOf(1).toStdString());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the box is still up";
    EXPECT_TRUE(p.k.state.msgStackOutbox[0].isEmpty()) << "sent";
}
