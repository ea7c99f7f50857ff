// A burst of new red cases through the program's own wiring, one packet a slice as a machine too
// busy for more gives them: what the console paints of it, what the operator's command in it acts
// on, and the operator's choice in it. Its own process: a test's program exit ends every event
// loop started after it.
#include "app/prompts.h"
#include "burstonshow.h"
#include "console/caseselection.h"
#include "console/screenframes.h"
#include "support/ownclock.h"
#include "support/platforminput.h"
#include "support/widgetsupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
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
using testing_support::PlatformInput;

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
    EXPECT_TRUE(testing_support::waitForOwn([&] { return listPaints > before; }, 5000))
        << "the list paints after it";
}

// Manage pressed mid-burst and released a while later, its question up while more cases come:
// the case taken is the one whose lone worker the I.D box showed at the press, and it stays on
// show until the question is answered; then the burst's cases come on show again.
TEST_F(BurstOnShow, ManagePressedMidBurstTakesTheCaseOnScreenAtThePress)
{
    ASSERT_TRUE(redView && idBox && take);
    constexpr int kCases = 200;
    deliver(0, kCases);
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
            atPress = idPainted;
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
    EXPECT_TRUE(comesOnShow(caseOf(kCases - 1)))
        << "the burst's last case comes on show once the operator is done";
    expectOneCase("after the burst");
}

// A burst handled while Manage is held down: the newest case comes on show as the command ends,
// in the same few turns of the event loop, not at some later look of the console's.
TEST_F(BurstOnShow, TheNewestCaseComesOnShowAsTheCommandEnds)
{
    ASSERT_TRUE(take);
    constexpr int kCases = 20;
    deliver(0, 1);
    runBurst();
    ASSERT_TRUE(comesOnShow(caseOf(0)));
    QWidget* manage = console.findChild<QToolBar*>("tbrMain")->widgetForAction(take);
    p.k.t.prompt.answers = {Prompt::Answer::No};
    runTurns([&](int) {
        QTest::mousePress(manage, Qt::LeftButton);
        return false;
    });
    deliver(1, kCases);
    runBurst();
    ASSERT_EQ(highlighted(), caseOf(0)) << "on show while Manage is held";
    runTurns([&](int) {
        QTest::mouseRelease(manage, Qt::LeftButton);
        return false;
    });
    EXPECT_TRUE(comesOnShow(caseOf(kCases - 1))) << "on show: " << highlighted().toStdString();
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

    // The operator's key lets the burst's held paints go, what it changed waiting to be painted; the
    // reload in the next turn holds them all the same. With only heartbeats coming, nothing is
    // brought on show as the key ends: the paint the key asked for still waits, and comes after the
    // reload's turn but before the reload's own look at what is on show.
    QWidget* message = console.findChild<QWidget*>("rtfMessage");
    auto* sms = console.findChild<QPlainTextEdit*>("txtSMSMessage");
    ASSERT_TRUE(message && sms);
    typeInto(*sms);
    PlatformInput keys(p.k.t.clock);
    const struct
    {
        const char* what;
        int newCases;
        std::function<void()> press;
    } keysBefore[] = {
        {"a key on the message while new cases come", 3 * kCases,
         [&] { QTest::keyClick(message, Qt::Key_Down); }},
        {"a key typed into the SMS box while heartbeats come", 0, [&] { keys.tap(PlatformInput::One); }},
    };
    for (const auto& key : keysBefore) {
        SCOPED_TRACE(key.what);
        deliver(kCases, kCases + key.newCases, 40);
        runBurst([&](int turn) {
            if (turn == 5)
                key.press();
            else if (turn == 6)
                reload();
        });
    }
    EXPECT_EQ(sms->toPlainText(), "1") << "the key was typed";
}

// A shifted key let go after Shift, as a quick typist does, comes back under another code ("?" is
// let go as "/"): once every key is up, new cases come on show again, typed on the case list or in
// the SMS box, whichever key went up first.
TEST_F(BurstOnShow, NewCasesComeOnShowOnceAShiftedKeyIsUp)
{
    auto* sms = console.findChild<QPlainTextEdit*>("txtSMSMessage");
    ASSERT_TRUE(redView && sms);
    const struct
    {
        const char* where;
        QWidget* focus;
        PlatformInput::Key key;
    } places[] = {{"the case list", redView, PlatformInput::One}, {"the SMS box", sms, PlatformInput::Slash}};
    int next = 0;
    for (const auto& place : places) {
        for (const bool shiftUpFirst : {true, false}) {
            SCOPED_TRACE(std::string(place.where) +
                         (shiftUpFirst ? ", Shift up first" : ", the key up first"));
            // Typed as the event loop takes input, each key in a turn of its own.
            PlatformInput keys(p.k.t.clock);
            newestComesOnShowAfterTyping(
                *place.focus,
                [&] {
                    eachInATurn({
                        [&] { keys.press(PlatformInput::Shift); },
                        [&] { keys.press(place.key); },
                        [&] { keys.release(shiftUpFirst ? PlatformInput::Shift : place.key); },
                        [&] { keys.release(shiftUpFirst ? place.key : PlatformInput::Shift); },
                    });
                },
                next);
        }
    }
    EXPECT_EQ(sms->toPlainText(), "??");
}

// A key made up by a program, without a physical key, let go under another code than it went down
// under ("?" let go as "/", Shift having gone up first): any release without a physical key lets it
// go, and new cases come on show.
TEST_F(BurstOnShow, AMadeUpKeyLetGoUnderAnotherCodeHoldsNothing)
{
    ASSERT_TRUE(redView);
    int next = 0;
    newestComesOnShowAfterTyping(
        *redView,
        [&] {
            eachInATurn({
                [&] { QTest::keyPress(redView, Qt::Key_Shift); },
                [&] { QTest::keyPress(redView, Qt::Key_Question, Qt::ShiftModifier); },
                [&] { QTest::keyRelease(redView, Qt::Key_Shift, Qt::ShiftModifier); },
                [&] { QTest::keyRelease(redView, Qt::Key_Slash); },
            });
        },
        next);
}

// A box the program raises by itself while a key of the operator's is down (as a message from the
// server raises one) is not the operator's: once the key is up, new cases come on show, though the
// box, and the event loop it runs, are still up.
TEST_F(BurstOnShow, ABoxOfTheProgramsOwnHoldsNothingOnceTheKeyIsUp)
{
    WidgetPrompt boxes;
    p.k.state.prompt = &boxes;
    int next = 0;
    deliver(next, next + 1);
    runBurst();
    ASSERT_TRUE(comesOnShow(caseOf(next)));
    typeInto(*redView);
    PlatformInput keys(p.k.t.clock);
    bool boxUp = false;
    bool came = false;
    // Under the box, in its own event loop: Shift goes up, and three cases come.
    const auto underTheBox = [&] {
        boxUp = QApplication::activeModalWidget() != nullptr;
        runTurns([&](int turn) {
            keys.release(PlatformInput::Shift);
            return turn < 3;
        });
        deliver(next + 1, next + 4);
        runBurst();
        came = comesOnShow(caseOf(next + 3));
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    };
    runTurns([&](int turn) {
        if (turn == 1) {
            keys.press(PlatformInput::Shift);
            return true;
        }
        QMetaObject::invokeMethod(&console, underTheBox, Qt::QueuedConnection);
        p.k.state.prompt->inform(Prompt::Icon::Information, QStringLiteral("Wendrel Dovrane"),
                                 QStringLiteral("A message of the server's"));
        return false;
    });
    EXPECT_TRUE(boxUp);
    EXPECT_TRUE(came) << "on show under the box: " << highlighted().toStdString();
}

// The keyboard's menu on the case list, by the Menu key as X gives it (the keyboard's context menu
// event first, the key's press after it, which the menu takes) or by Shift+F10. Down and Return
// choose "I am dealing with this case", and the question is answered Yes, while the burst goes on
// under the menu and behind the question: the case taken is the one whose lone worker the I.D box
// showed before the key (long enough to be seen), on show throughout.
TEST_F(BurstOnShow, TheMenuKeysCommandTakesTheCaseOnScreenAtTheKey)
{
    WidgetPopupMenu menus;
    p.k.state.popup_menu = &menus;
    typeInto(*redView);
    constexpr int kCases = 200;
    QString atKey;
    const auto stillOnShow = [&](const char* when) {
        EXPECT_EQ(idBox->text(), atKey) << when;
        expectOneCase(when);
    };
    bool asked = false;
    p.k.t.prompt.onAsk = [&] {
        asked = true;
        runTurns([&](int turn) {
            stillOnShow("while the question is up");
            return turn < 40;
        });
    };
    PlatformInput keys(p.k.t.clock);
    bool menuShown = false;
    // The menu's own loop takes the turns while it is up: the operator's keys come in them.
    const auto onTheMenu = [&] {
        runTurns([&](int turn) {
            menuShown = menuShown || QApplication::activePopupWidget();
            stillOnShow("while the menu is up");
            if (turn == 30)
                keys.tap(PlatformInput::Down);
            else if (turn == 31)
                keys.tap(PlatformInput::Return);
            return turn < 40;
        });
    };
    const struct
    {
        const char* way;
        std::function<void()> ask;
    } ways[] = {{"the Menu key", [&] { keys.tap(PlatformInput::Menu); }},
                {"Shift+F10", [&] {
                     keys.press(PlatformInput::Shift);
                     keys.tap(PlatformInput::F10);
                     keys.release(PlatformInput::Shift);
                 }}};
    int from = 0;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        p.k.state.msgStackOutbox[0].clear();
        p.k.t.prompt.answers = {Prompt::Answer::Yes};
        atKey.clear();
        asked = menuShown = false;
        deliver(from, from + kCases);
        int handledAtKey = 0;
        runBurst([&](int turn) {
            if (turn < 60 || !atKey.isEmpty() || !idSeen())
                return;
            atKey = idPainted;
            ASSERT_FALSE(atKey.isEmpty());
            handledAtKey = red.entries();
            QMetaObject::invokeMethod(&console, onTheMenu, Qt::QueuedConnection);
            way.ask();
        });
        EXPECT_TRUE(menuShown);
        ASSERT_TRUE(asked);
        EXPECT_GT(red.entries(), handledAtKey) << "cases were listed while the menu was up";
        EXPECT_EQ(taken(), caseOf(atKey.mid(1).toInt()));
        from += kCases;
        EXPECT_TRUE(comesOnShow(caseOf(from - 1)))
            << "the burst's last case comes on show once the operator is done";
    }
}

// Manage pressed while a slice of a burst is handled, the press queued by the window system behind
// that slice, which is due to bring the next case on show: the press is handled first, with the
// case on show that was painted (long enough) before it, and the take names that case.
TEST_F(BurstOnShow, APressQueuedBehindASliceIsHandledBeforeTheNextCaseComesOnShow)
{
    ASSERT_TRUE(redView && idBox && take);
    constexpr int kCases = 200;
    constexpr int kListedAtPress = 60;
    deliver(0, kCases);
    QWidget* manage = console.findChild<QToolBar*>("tbrMain")->widgetForAction(take);
    QString atPress;
    QString onShowAsPressed;
    const EventWatch pressed(*manage, QEvent::MouseButtonPress, [&] { onShowAsPressed = idBox->text(); });
    bool asked = false;
    p.k.t.prompt.onAsk = [&] { asked = true; };
    PlatformInput input(p.k.t.clock, PlatformInput::Delivery::Queued);
    // As the slice lists a case: the rest of the slice runs before the event loop takes the press.
    const QMetaObject::Connection pressing = QObject::connect(&red, &QAbstractItemModel::rowsInserted, [&] {
        if (red.entries() < kListedAtPress || !atPress.isEmpty() || !idSeen())
            return;
        atPress = idPainted;
        input.mousePress(*manage);
        p.k.t.clock.advanceMs(CaseSelection::kForwardIntervalMs);
    });
    int pressedAt = 0;
    runBurst([&](int turn) {
        if (pressedAt == 0 && !atPress.isEmpty())
            pressedAt = turn;
        else if (pressedAt > 0 && turn == pressedAt + 20)
            input.mouseRelease(*manage);
    });
    QObject::disconnect(pressing);
    ASSERT_FALSE(atPress.isEmpty());
    EXPECT_EQ(onShowAsPressed, atPress);
    ASSERT_TRUE(asked);
    EXPECT_EQ(taken(), caseOf(atPress.mid(1).toInt()));
}
