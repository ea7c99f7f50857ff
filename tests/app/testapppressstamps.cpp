// The operator's input as the window system stamps it, made before the console brought another case
// on show and handed on after it, as a console busy with a burst or held up by a busy machine takes
// it: what the input acts on is what was on the screen when it was made.
#include "app/prompts.h"
#include "burstonshow.h"
#include "console/caseselection.h"
#include "console/screenframes.h"
#include "support/platforminput.h"
#include "support/widgetsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace cases_test;
using testing_support::EventWatch;
using testing_support::PlatformInput;

namespace {

class PressStamps : public BurstOnShow
{
protected:
    PressStamps()
    {
        // The pointer's moves let the console read the window system's clock (its stamp 0 is none).
        // Qt leaves out a move to where the pointer is already, as the test before may have left
        // it: of two moves to two places, one at least is a move.
        runFor(kTurnMs);
        hands.mouseMove(*idBox, {0, 0});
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
    // Cases [n, n + count) come, and the newest comes on show and stays on the screen long enough
    // to be seen.
    void seen(int n, int count = 1)
    {
        deliver(n, n + count);
        runBurst();
        ASSERT_TRUE(comesOnShow(caseOf(n + count - 1)));
        runFor(2 * ScreenFrames::kUnseenMs);
        ASSERT_EQ(idPainted, worker(n + count - 1));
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

// A key in a text box, read-only or not, made before the console brought the next case on show and
// handed on after it: it acts in its box and on no case, so the new case stays on show, while the
// key is down and after it, and the case before never comes back on the screen.
TEST_F(PressStamps, AKeyInATextBoxReadOnlyOrNotPutsNothingBack)
{
    auto* name = console.findChild<QLineEdit*>("txtProfile_0");
    auto* details = console.findChild<QPlainTextEdit*>("txtProfile_4");
    auto* sms = console.findChild<QPlainTextEdit*>("txtSMSMessage");
    ASSERT_TRUE(name && details && sms);
    const struct
    {
        const char* key;
        QWidget* box;
        PlatformInput::Key press;
        // What the key did in its box, where it shows.
        std::function<bool()> didItsWork;
    } keys[] = {
        {"Home in the lone worker's name, read-only", name, PlatformInput::Home,
         [&] { return name->cursorPosition() == 0; }},
        {"Down in the lone worker's details, read-only", details, PlatformInput::Down, {}},
        {"/ in the SMS box", sms, PlatformInput::Slash, [&] { return sms->toPlainText() == "/"; }},
    };
    int next = 0;
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        typeInto(*k.box);
        seen(next);
        const qint64 newShown = broughtOnShow(next + 1);
        ASSERT_NE(name->cursorPosition(), 0) << "the name box shows its end";
        runFor(50);
        QStringList painted;
        const EventWatch idPaints(*idBox, QEvent::Paint, [&] { painted << idBox->text(); });
        hands.stampAs(newShown - 50);
        inTurn([&] { hands.press(k.press); });
        EXPECT_EQ(highlighted(), caseOf(next + 1)) << "at the key";
        runFor(100);
        inTurn([&] { hands.release(k.press); });
        hands.stampAs(std::nullopt);
        runFor(100);
        EXPECT_EQ(highlighted(), caseOf(next + 1)) << "after the key";
        EXPECT_FALSE(painted.contains(worker(next))) << "painted: " << painted.join(u' ').toStdString();
        if (k.didItsWork)
            EXPECT_TRUE(k.didItsWork());
        expectOneCase("after the key");
        next += 2;
    }
}

// A click on the case list made before a burst's cases scrolled it: the row chosen is the one that
// was under the pointer on the screen then, not the one the list has brought there since, and the
// list shows the rows it showed then. The second press of a double click, made once the list had
// moved on the screen, chooses the row the first press saw.
TEST_F(PressStamps, AClickOnTheListChoosesTheRowUnderThePointerWhenItWasMade)
{
    constexpr int kCases = 40;
    int next = 0;
    // A second press soon after the first comes again as a double click.
    for (const int presses : {1, 2}) {
        SCOPED_TRACE(presses == 1 ? "a click" : "a double click");
        seen(next, kCases);
        ASSERT_GT(redView->rowAt(0), 0) << "the list is scrolled to its newest case";
        // Mid-list, so that the list, brought back to the row, shows another under the pointer.
        const int row = redView->rowAt(redView->viewport()->height() / 2);
        const QPoint at(redView->columnViewportPosition(1) + 5,
                        redView->rowViewportPosition(row) + redView->rowHeight(row) / 2);
        const QString pointedAt = red.caseId(row);
        const QString topSeen = red.caseId(redView->rowAt(0));
        const qint64 madeAt = p.k.t.clock.monotonicMs();
        // When the list painted another row under the pointer.
        std::optional<qint64> movedAt;
        const EventWatch listPaints(*redView->viewport(), QEvent::Paint, [&] {
            if (!movedAt && red.caseId(redView->rowAt(at.y())) != pointedAt)
                movedAt = p.k.t.clock.monotonicMs();
        });
        runFor(kTurnMs);
        next += kCases;
        deliver(next, next + 20);
        runBurst();
        ASSERT_TRUE(comesOnShow(caseOf(next + 19)));
        next += 20;
        ASSERT_TRUE(movedAt) << "the list has scrolled under the pointer";
        // The second press made once the list had moved on the screen long enough to be seen, within
        // a double click's time.
        const qint64 secondAt = *movedAt + ScreenFrames::kUnseenMs + kTurnMs;
        ASSERT_LT(secondAt - madeAt, QGuiApplication::styleHints()->mouseDoubleClickInterval());
        for (int press = 0; press < presses; ++press) {
            hands.stampAs(press == 0 ? madeAt : secondAt);
            inTurn([&] { hands.mousePress(*redView->viewport(), Qt::LeftButton, at); });
            inTurn([&] { hands.mouseRelease(*redView->viewport(), Qt::LeftButton, at); });
            EXPECT_EQ(red.caseId(redView->rowAt(0)), topSeen) << "the list shows what it showed";
        }
        hands.stampAs(std::nullopt);
        EXPECT_EQ(highlighted(), pointedAt);
        expectOneCase("after the click");
        runFor(500);
        EXPECT_EQ(highlighted(), pointedAt) << "the operator's choice stands";
    }
}

// A double click on a row, as a new case comes between its presses (on show, or waiting for the
// operator's hands to be done): the second press chooses the row again, as the first did, over it.
TEST_F(PressStamps, TheSecondPressOfADoubleClickChoosesItsRowOverACaseComeMeanwhile)
{
    for (const bool buttonHeld : {false, true}) {
        SCOPED_TRACE(buttonHeld ? "the case waits" : "the case is on show");
        const int first = buttonHeld ? 20 : 0;
        seen(first, 10);
        const int row = redView->rowAt(redView->viewport()->height() / 2);
        const QPoint at(redView->columnViewportPosition(1) + 5,
                        redView->rowViewportPosition(row) + redView->rowHeight(row) / 2);
        const QString pointedAt = red.caseId(row);
        const qint64 firstAt = p.k.t.clock.monotonicMs();
        inTurn([&] { hands.mousePress(*redView->viewport(), Qt::LeftButton, at); });
        if (!buttonHeld)
            inTurn([&] { hands.mouseRelease(*redView->viewport(), Qt::LeftButton, at); });
        ASSERT_EQ(highlighted(), pointedAt);
        deliver(first + 10, first + 11);
        runBurst();
        if (buttonHeld) {
            ASSERT_EQ(highlighted(), pointedAt) << "the new case waits for the button";
            inTurn([&] { hands.mouseRelease(*redView->viewport(), Qt::LeftButton, at); });
        }
        ASSERT_TRUE(comesOnShow(caseOf(first + 10)));
        ASSERT_LT(p.k.t.clock.monotonicMs() - firstAt,
                  QGuiApplication::styleHints()->mouseDoubleClickInterval());
        inTurn([&] { hands.mousePress(*redView->viewport(), Qt::LeftButton, at); });
        inTurn([&] { hands.mouseRelease(*redView->viewport(), Qt::LeftButton, at); });
        EXPECT_EQ(highlighted(), pointedAt);
        runFor(500);
        EXPECT_EQ(highlighted(), pointedAt) << "the operator's choice stands";
        expectOneCase("after the double click");
    }
}

// The operator's own scroll of the list with the wheel is seen at once: a click made right after it
// chooses the row that the scroll brought under the pointer.
TEST_F(PressStamps, AClickRightAfterTheOperatorsScrollChoosesTheRowItBroughtThere)
{
    constexpr int kCases = 40;
    seen(0, kCases);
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

// Manage pressed, a click on the list and Shift+F10 on the list, on a case that the server closed
// after the input was made and before the console took it: nothing is sent, asked, chosen or opened,
// and a box and the log say that the case has left its list.
TEST_F(PressStamps, AnInputOnACaseThatLeftItsListSinceDoesNothingAndSaysSo)
{
    WidgetPopupMenu menus;
    p.k.state.popup_menu = &menus;
    p.k.t.prompt.answers.clear();
    // A menu that opens is seen and closed again.
    bool menuOpened = false;
    QTimer menuWatch;
    QObject::connect(&menuWatch, &QTimer::timeout, [&] {
        if (QWidget* menu = QApplication::activePopupWidget()) {
            menuOpened = true;
            menu->close();
        }
    });
    menuWatch.start(20);
    QPoint onItsRow;
    const struct
    {
        const char* input;
        // Whether the case seen on show leaves, or the one clicked.
        bool theOneOnShowLeaves;
        std::function<void()> give;
    } inputs[] = {
        {"Manage", true,
         [&] {
             inTurn([&] { hands.mousePress(*manage()); });
             inTurn([&] { hands.mouseRelease(*manage()); });
         }},
        {"a click on its row", false,
         [&] {
             inTurn([&] { hands.mousePress(*redView->viewport(), Qt::LeftButton, onItsRow); });
             inTurn([&] { hands.mouseRelease(*redView->viewport(), Qt::LeftButton, onItsRow); });
         }},
        {"Shift+F10 on the list", true,
         [&] {
             typeInto(*redView);
             inTurn([&] {
                 hands.press(PlatformInput::Shift);
                 hands.tap(PlatformInput::F10);
                 hands.release(PlatformInput::Shift);
             });
         }},
    };
    int next = 0;
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.input);
        seen(next);
        seen(next + 1);
        const int row = red.findCase(caseOf(next));
        onItsRow = QPoint(redView->columnViewportPosition(1) + 5,
                          redView->rowViewportPosition(row) + redView->rowHeight(row) / 2);
        const qint64 madeAt = p.k.t.clock.monotonicMs();
        runFor(kTurnMs);
        const QString leftIt = input.theOneOnShowLeaves ? caseOf(next + 1) : caseOf(next);
        socket.deliver(packetOf(alert(leftIt, MEDIA_CASE_CLOSED, ALERT_RED)));
        runBurst();
        runFor(50);
        ASSERT_LT(red.findCase(leftIt), 0) << "the server closed it";
        const QString onShow = highlighted();
        p.k.state.msgStackOutbox[0].clear();
        p.k.t.prompt.shown.clear();
        hands.stampAs(madeAt);
        input.give();
        hands.stampAs(std::nullopt);
        EXPECT_FALSE(std::exchange(menuOpened, false)) << "a menu opened";
        EXPECT_TRUE(p.k.state.msgStackOutbox[0].isEmpty()) << "sent";
        ASSERT_EQ(p.k.t.prompt.shown.size(), 1u);
        EXPECT_EQ(
            p.k.t.prompt.shown.front().text.toStdString(),
            ("This case has been closed or moved to another list meanwhile, nothing was done: " + leftIt)
                .toStdString());
        EXPECT_TRUE(p.k.t.logTexts().contains(
            QStringLiteral("operator_input() Case %1 has left its list, nothing done").arg(leftIt)));
        if (!input.theOneOnShowLeaves)
            EXPECT_EQ(highlighted(), onShow) << "a row was chosen";
        next += 2;
    }
}

// A double click on the alert list, made on a case that has left its list since: each press does
// nothing and says so, and the double click that Qt makes of the second press chooses no row.
TEST_F(PressStamps, ADoubleClickMadeOnACaseThatLeftItsListChoosesNothing)
{
    p.k.t.prompt.answers.clear();
    seen(0);
    const qint64 madeAt = p.k.t.clock.monotonicMs();
    runFor(kTurnMs);
    socket.deliver(packetOf(alert(caseOf(0), MEDIA_CASE_CLOSED, ALERT_RED)));
    runBurst();
    seen(1);
    socket.deliver(packetOf(alert(caseOf(1), MEDIA_PLAIN, ALERT_RED)));
    runBurst();
    runFor(50);
    auto* alertView = console.findChild<QTableView*>("grid_opencases_alerts");
    ASSERT_EQ(alerts.entries(), 2);
    const int current = alertView->currentIndex().row();
    const QPoint at = alertView->visualRect(alerts.index(current == 0 ? 1 : 0, 1)).center();
    p.k.t.prompt.shown.clear();
    hands.stampAs(madeAt);
    for (int press = 0; press < 2; ++press) {
        inTurn([&] { hands.mousePress(*alertView->viewport(), Qt::LeftButton, at); });
        inTurn([&] { hands.mouseRelease(*alertView->viewport(), Qt::LeftButton, at); });
    }
    hands.stampAs(std::nullopt);
    EXPECT_EQ(p.k.t.prompt.shown.size(), 2u) << "each press says so";
    EXPECT_EQ(alertView->currentIndex().row(), current) << "an alert row was chosen";
    EXPECT_EQ(highlighted(), caseOf(1));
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

// The display's clock as the console reads it, across 25 days without input (more than half the
// stamps' wrap) and on a display whose clock runs 100 ppm slow, over a day of the operator's pointer
// moves: Manage made before the new case was painted acts on the case before it, and Manage made a
// second after it acts on the new case.
TEST_F(PressStamps, StampsAreReadByTheDisplaysClockAfterLongGapsAndDrift)
{
    constexpr qint64 kMinute = 60 * 1000;
    constexpr qint64 kDay = 24 * 60 * kMinute;
    const struct
    {
        const char* display;
        qint64 gapMs;
        qint64 slowPpm;
    } displays[] = {
        {"25 days without input", 25 * kDay, 0},
        {"a clock 100 ppm slow, over a day", kDay, 100},
    };
    int next = 0;
    for (const auto& display : displays) {
        SCOPED_TRACE(display.display);
        const qint64 start = p.k.t.clock.monotonicMs();
        const auto displayAt = [&](qint64 ms) { return ms - (ms - start) * display.slowPpm / 1000000; };
        // The pointer moves once a minute while the display drifts, and as the operator comes back.
        const qint64 step = display.slowPpm ? kMinute : display.gapMs;
        for (qint64 gone = 0; gone < display.gapMs; gone += step) {
            p.k.t.clock.advanceMs(step);
            hands.stampAs(displayAt(p.k.t.clock.monotonicMs()));
            inTurn([&] { hands.mouseMove(*idBox); });
        }
        for (const auto& [madeAfterMs, onTheOneBefore] : {std::pair{-50, true}, std::pair{1000, false}}) {
            seen(next);
            const qint64 newShown = broughtOnShow(next + 1);
            runFor(std::max(madeAfterMs, 0) + 50);
            hands.stampAs(displayAt(newShown + madeAfterMs));
            p.k.state.msgStackOutbox[0].clear();
            p.k.t.prompt.answers = {Prompt::Answer::Yes};
            inTurn([&] { hands.mousePress(*manage()); });
            inTurn([&] { hands.mouseRelease(*manage()); });
            EXPECT_EQ(taken(), caseOf(onTheOneBefore ? next : next + 1))
                << "made " << madeAfterMs << " ms after";
            next += 2;
        }
    }
    hands.stampAs(std::nullopt);
}

// Manage made before a burst's newest cases scrolled the list: while its question is up, the list
// shows the rows it showed when Manage was made, the case seen on its row where it was.
TEST_F(PressStamps, ThePutBackShowsTheListAsItWasSeen)
{
    constexpr int kCases = 40;
    seen(0, kCases);
    const QString topSeen = red.caseId(redView->rowAt(0));
    const int rowSeenAt = redView->rowViewportPosition(red.findCase(caseOf(kCases - 1)));
    const qint64 madeAt = p.k.t.clock.monotonicMs();
    runFor(kTurnMs);
    deliver(kCases, kCases + 20);
    runBurst();
    ASSERT_TRUE(comesOnShow(caseOf(kCases + 19)));
    ASSERT_NE(red.caseId(redView->rowAt(0)), topSeen) << "the burst scrolled the list";
    QString topAsked;
    int rowAskedAt = -1;
    p.k.t.prompt.onAsk = [&] {
        topAsked = red.caseId(redView->rowAt(0));
        rowAskedAt = redView->rowViewportPosition(red.findCase(caseOf(kCases - 1)));
    };
    p.k.state.msgStackOutbox[0].clear();
    hands.stampAs(madeAt);
    inTurn([&] { hands.mousePress(*manage()); });
    inTurn([&] { hands.mouseRelease(*manage()); });
    hands.stampAs(std::nullopt);
    EXPECT_EQ(taken(), caseOf(kCases - 1));
    EXPECT_EQ(topAsked, topSeen);
    EXPECT_EQ(rowAskedAt, rowSeenAt);
}

// Manage made 50 ms after the console brought a case on show, and held in Qt's queue while the
// console lists and paints more of a burst: that paint was the console's own, so Manage acts on the
// case on show before the one it had hardly painted.
TEST_F(PressStamps, APaintWhileThePressWaitsInQtsQueueIsTheConsolesOwn)
{
    constexpr int kCases = 200;
    QString before;
    QString onShow;
    QString named;
    const EventWatch painting(*idBox, QEvent::Paint, [&] {
        if (idBox->text() != onShow)
            before = std::exchange(onShow, idBox->text());
    });
    hands.deliver(PlatformInput::Delivery::Queued);
    const QMetaObject::Connection pressing = QObject::connect(&red, &QAbstractItemModel::rowsInserted, [&] {
        // The slice before brought a case on show and painted it, after another had been seen.
        if (!named.isEmpty() || before.isEmpty() || p.k.t.clock.monotonicMs() - idPaintedAt > kTurnMs)
            return;
        named = before;
        hands.stampAs(idPaintedAt + 50);
        hands.mousePress(*manage());
        // The rest of the slice is up to date, and paints what it listed before the press is taken.
        p.k.t.clock.advanceMs(CaseSelection::kForwardIntervalMs);
    });
    deliver(0, kCases);
    int pressedAt = 0;
    runBurst([&](int turn) {
        if (pressedAt == 0 && !named.isEmpty())
            pressedAt = turn;
        else if (pressedAt > 0 && turn == pressedAt + 5) {
            hands.stampAs(std::nullopt);
            hands.mouseRelease(*manage());
        }
    });
    QObject::disconnect(pressing);
    ASSERT_FALSE(named.isEmpty());
    EXPECT_EQ(taken(), caseOf(named.mid(1).toInt()));
}

// The operator drags the list's scroll bar, and the paint of where the drag left it comes once the
// release has been taken: a click made right after that paint chooses the row the drag brought under
// the pointer.
TEST_F(PressStamps, AClickRightAfterTheOperatorsDragChoosesTheRowItBroughtThere)
{
    constexpr int kCases = 40;
    seen(0, kCases);
    QScrollBar& bar = *redView->verticalScrollBar();
    QStyleOptionSlider slider;
    slider.initFrom(&bar);
    slider.orientation = bar.orientation();
    slider.minimum = bar.minimum();
    slider.maximum = bar.maximum();
    slider.sliderPosition = bar.sliderPosition();
    slider.sliderValue = bar.value();
    slider.pageStep = bar.pageStep();
    const QPoint grip =
        bar.style()->subControlRect(QStyle::CC_ScrollBar, &slider, QStyle::SC_ScrollBarSlider, &bar).center();
    const QPoint at(redView->columnViewportPosition(1) + 5, redView->viewport()->height() / 2);
    const QString before = red.caseId(redView->rowAt(at.y()));
    std::optional<qint64> paintedAt;
    const EventWatch listPaints(*redView->viewport(), QEvent::Paint, [&] {
        if (!paintedAt && red.caseId(redView->rowAt(at.y())) != before)
            paintedAt = p.k.t.clock.monotonicMs();
    });
    // The drag's last move comes with its release, as a busy console takes them on a display: the
    // window paints where it left the list at its next update, once the release has been taken.
    inTurn([&] {
        console.setUpdatesEnabled(false);
        hands.mousePress(bar, Qt::LeftButton, grip);
        for (int step = 1; step <= 4; ++step)
            hands.mouseMove(bar, grip - QPoint(0, step * bar.height() / 10));
        hands.mouseRelease(bar, Qt::LeftButton, grip - QPoint(0, 4 * bar.height() / 10));
        console.setUpdatesEnabled(true);
    });
    runFor(kTurnMs);
    ASSERT_TRUE(paintedAt) << "the drag scrolled the list";
    const QString pointedAt = red.caseId(redView->rowAt(at.y()));
    hands.stampAs(*paintedAt + ScreenFrames::kUnseenMs / 3);
    inTurn([&] { hands.mousePress(*redView->viewport(), Qt::LeftButton, at); });
    inTurn([&] { hands.mouseRelease(*redView->viewport(), Qt::LeftButton, at); });
    hands.stampAs(std::nullopt);
    EXPECT_EQ(highlighted(), pointedAt);
}

// Shift made before the console brought a burst's case on show, and taken while a newer case of the
// burst waits to come on show: the case seen comes back while Shift is down, and once it is up the
// newest case comes on show, not the one the put-back set aside.
TEST_F(PressStamps, APutBackKeepsANewerCaseWaitingToComeOnShow)
{
    seen(0);
    typeInto(*redView);
    deliver(1, 4, 20);
    std::optional<qint64> firstPaintedAt;
    int pressedAt = 0;
    runBurst([&](int turn) {
        if (!firstPaintedAt && idPainted == worker(1))
            firstPaintedAt = idPaintedAt;
        // Once the burst's newest case is listed, and waits while the window paints its slices
        // no more than a few times a second.
        if (pressedAt == 0 && red.findCase(caseOf(3)) >= 0) {
            ASSERT_TRUE(firstPaintedAt);
            ASSERT_NE(highlighted(), caseOf(3)) << "on show already";
            pressedAt = turn;
            hands.stampAs(*firstPaintedAt - 50);
            hands.press(PlatformInput::Shift);
            hands.stampAs(std::nullopt);
            EXPECT_EQ(highlighted(), caseOf(0)) << "the case seen is back at the key";
        }
    });
    ASSERT_GT(pressedAt, 0);
    runFor(300);
    EXPECT_EQ(highlighted(), caseOf(0)) << "while the key is down";
    inTurn([&] { hands.release(PlatformInput::Shift); });
    EXPECT_TRUE(comesOnShow(caseOf(3))) << "on show: " << highlighted().toStdString();
}
