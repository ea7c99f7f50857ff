// The burst's console on a real X display, the Xvfb fixture's, with the operator's keys typed on
// the display (by xdotool) as the typist's hands do.
#include "app/prompts.h"
#include "burstondisplay.h"
#include "console/caseselection.h"
#include "console/screenframes.h"
#include "support/ownclock.h"
#include "support/platforminput.h"
#include "support/widgetsupport.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

namespace {

// Where a case list paints its cases, each as its case and the top of its row in the viewport, "BURST7@-4
// BURST8@36", as it last painted them.
class PaintedRows
{
public:
    PaintedRows(QTableView& list, const GridModel& grid)
        : m_list(list), m_grid(grid), m_watch(*list.viewport(), QEvent::Paint, [this] { m_last = rowsNow(); })
    {
    }
    const QString& last() const { return m_last; }
    QString rowsNow() const
    {
        QStringList rows;
        const int first = m_list.rowAt(0);
        const int atBottom = m_list.rowAt(m_list.viewport()->height() - 1);
        const int last = atBottom < 0 ? m_grid.entries() - 1 : atBottom;
        for (int row = first; first >= 0 && row <= last; ++row)
            rows << QStringLiteral("%1@%2").arg(m_grid.caseId(row)).arg(m_list.rowViewportPosition(row));
        return rows.join(u' ');
    }

private:
    QTableView& m_list;
    const GridModel& m_grid;
    QString m_last;
    testing_support::EventWatch m_watch;
};

// The burst's console on the display, its red list filled by batches of cases.
class RowsOnDisplay : public BurstOnDisplay
{
protected:
    // Forty new cases come, the newest on show at the red list's end, and the operator turns the wheel
    // up on the list by `wheelUp` notches: the first of the cases. Counts `next` on past them.
    int listed(int& next, int wheelUp)
    {
        constexpr int kCases = 40;
        const int first = next;
        deliver(first, first + kCases);
        runBurst();
        EXPECT_TRUE(comesOnShow(caseOf(first + kCases - 1)));
        next += kCases;
        if (wheelUp > 0) {
            EXPECT_TRUE(pointAt(*redView->viewport()));
            EXPECT_TRUE(xdotool({"click", "--repeat", QString::number(wheelUp), "4"}));
        }
        return first;
    }
};

} // namespace

// A shifted key let go after Shift comes back under another code: once every key is up, new cases
// come on show again, typed on the case list or in the SMS box.
TEST_F(BurstOnDisplay, NewCasesComeOnShowOnceAShiftedKeyTypedOnTheDisplayIsUp)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    auto* sms = console.findChild<QPlainTextEdit*>("txtSMSMessage");
    ASSERT_TRUE(redView && sms);
    const struct
    {
        const char* where;
        QWidget* focus;
        const char* key;
    } places[] = {{"the case list", redView, "1"}, {"the SMS box", sms, "slash"}};
    int next = 0;
    for (const auto& place : places) {
        SCOPED_TRACE(place.where);
        newestComesOnShowAfterTyping(
            *place.focus,
            [&] {
                ASSERT_TRUE(
                    xdotool({"keydown", "shift", "keydown", place.key, "keyup", "shift", "keyup", place.key}))
                    << "xdotool (Debian xdotool) is needed";
            },
            next);
    }
    EXPECT_EQ(sms->toPlainText(), "?");
}

// A key whose release never reaches the console (another program grabbed the keyboard, say) holds
// no longer than the display has it down: handed to Qt as pressed, though it is up on the display,
// it lets new cases come on show at the input's settle ticks, which run by the real clock.
TEST_F(BurstOnDisplay, AKeyUpOnTheDisplayHoldsNothingThoughItsReleaseNeverCame)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    typeInto(*redView);
    deliver(0, 1);
    runBurst();
    ASSERT_TRUE(comesOnShow(caseOf(0)));
    testing_support::PlatformInput keys(p.k.t.clock);
    runTurns([&](int) {
        keys.press(testing_support::PlatformInput::Down);
        return false;
    });
    deliver(1, 4);
    runBurst();
    EXPECT_TRUE(testing_support::waitForOwn([&] { return highlighted() == caseOf(3); }, kRealWaitMs))
        << "on show: " << highlighted().toStdString();
}

// The Menu key typed on the display opens the case list's menu: X's platform hands over the
// keyboard's context menu event ahead of the key. Down and Return choose "I am dealing with this
// case" and the question is answered Yes while the burst goes on: the case taken is the one on
// show at the key, and it stays on show until the question is answered.
TEST_F(BurstOnDisplay, TheMenuKeyTypedOnTheDisplayTakesTheCaseOnShowAtTheKey)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    WidgetPopupMenu menus;
    p.k.state.popup_menu = &menus;
    typeInto(*redView);
    constexpr int kCases = 200;
    deliver(0, kCases);
    QString atKey;
    bool asked = false;
    p.k.t.prompt.onAsk = [&] {
        asked = true;
        runTurns([&](int turn) {
            EXPECT_EQ(idBox->text(), atKey) << "while the question is up";
            return turn < 40;
        });
    };
    bool menuShown = false;
    const auto onTheMenu = [&] {
        runTurns([&](int turn) {
            menuShown = menuShown || QApplication::activePopupWidget();
            EXPECT_EQ(idBox->text(), atKey) << "while the menu is up";
            if (turn == 30)
                EXPECT_TRUE(xdotool({"key", "Down", "Return"}));
            return turn < 40 && !asked;
        });
    };
    int handledAtKey = 0;
    runBurst([&](int turn) {
        // The key comes once what is on show has been seen.
        if (turn < 60 || !atKey.isEmpty() || !idSeen())
            return;
        atKey = idBox->text();
        handledAtKey = red.entries();
        QMetaObject::invokeMethod(&console, onTheMenu, Qt::QueuedConnection);
        ASSERT_TRUE(xdotool({"key", "Menu"}));
    });
    EXPECT_TRUE(menuShown);
    ASSERT_TRUE(asked);
    EXPECT_GT(red.entries(), handledAtKey) << "cases were listed while the menu was up";
    EXPECT_EQ(taken(), caseOf(atKey.mid(1).toInt()));
}

// The server closes the case whose menu is up, opened on the display by the right button, the Menu
// key or Shift+F10, and the case was the last unmanaged red one: the tray, as the program runs it,
// puts its icon back, which closes the menu. A box and the log say, once, that the case has left
// its list and nothing was done.
TEST_F(BurstOnDisplay, AMenuWhoseCaseTheServerClosesSaysSo)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    WidgetPopupMenu menus;
    p.k.state.popup_menu = &menus;
    p.k.t.prompt.answers.clear();
    // The tray as the program runs it, the server connected.
    p.host.setHostWindow({[] { return true; }});
    p.host.loadTray();
    const struct
    {
        const char* way;
        QStringList input;
    } ways[] = {{"the right button", {"click", "3"}},
                {"the Menu key", {"key", "Menu"}},
                {"Shift+F10", {"key", "shift+F10"}}};
    int next = 0;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        const QString caseId = caseOf(next);
        deliver(next, next + 1);
        runBurst();
        ASSERT_TRUE(comesOnShow(caseId));
        // Seen a second before the input: far more than a busy machine misreads the input's stamp
        // by, so that the input is about this case.
        runFor(1000);
        typeInto(*redView);
        // The pointer over the case's row, as the operator's hand is.
        const QPoint onItsRow = redView->viewport()->mapToGlobal(
            redView->visualRect(red.index(red.findCase(caseId), 1)).center());
        p.k.t.prompt.shown.clear();
        p.k.state.msgStackOutbox[0].clear();
        ASSERT_TRUE(
            xdotool(QStringList{"mousemove", QString::number(onItsRow.x()), QString::number(onItsRow.y())} +
                    way.input));
        // Once the menu has been up a while, its input over, the server closes its case.
        std::optional<qint64> upSince;
        bool closeSent = false;
        bool gone = false;
        const qint64 until = p.k.t.clock.monotonicMs() + kRealWaitMs;
        runTurns([&](int) {
            QWidget* menu = QApplication::activePopupWidget();
            const qint64 now = p.k.t.clock.monotonicMs();
            if (menu && menu->objectName() == QLatin1String("mnu_open_cases") && !closeSent) {
                upSince = upSince.value_or(now);
                if (now - *upSince >= 100) {
                    socket.deliver(
                        cases_test::packetOf(cases_test::alert(caseId, MEDIA_CASE_CLOSED, ALERT_RED)));
                    closeSent = true;
                }
            }
            gone = closeSent && !menu;
            if (!gone && now > until && menu)
                menu->close();
            return !gone && now <= until;
        });
        ASSERT_TRUE(closeSent) << "the menu never came up";
        EXPECT_TRUE(gone) << "the menu is still up";
        EXPECT_LT(red.findCase(caseId), 0) << "the server closed it";
        QStringList boxes;
        for (const testing_support::ScriptedPrompt::Shown& box : p.k.t.prompt.shown)
            boxes << box.text;
        EXPECT_EQ(boxes.join(u'\n').toStdString(),
                  "This case has been closed or moved to another list meanwhile, nothing was done: " +
                      caseId.toStdString());
        EXPECT_EQ(p.k.t.logTexts()
                      .filter(QStringLiteral("Case %1 has left its list").arg(caseId))
                      .join(u'\n')
                      .toStdString(),
                  QStringLiteral("mnu_open_cases() Case %1 has left its list, nothing done")
                      .arg(caseId)
                      .toStdString());
        EXPECT_TRUE(p.k.state.msgStackOutbox[0].isEmpty()) << "sent";
        ++next;
    }
}

// Manage clicked on the display while a slice of a burst is handled, held up long on a busy
// machine, past the time the burst brings its next case forward: the X server stamps the click as
// it is made, and Qt reads it while the slice runs; the slice brings no other case on show while
// the click waits to be handed on, and the take names the case that was on the screen at the click,
// on show while the question is up.
TEST_F(BurstOnDisplay, ManageClickedWhileASliceIsHeldUpTakesTheCaseOnTheScreenAtTheClick)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ASSERT_TRUE(manage && pointAt(*manage));
    constexpr int kCases = 200;
    deliver(0, kCases);
    QString atClick;
    bool asked = false;
    p.k.t.prompt.onAsk = [&] {
        asked = true;
        runTurns([&](int turn) {
            EXPECT_EQ(idBox->text(), atClick) << "while the question is up";
            return turn < 20;
        });
    };
    // What the I.D box painted from the click to its question, besides the case at the click.
    QStringList paintedAfter;
    const testing_support::EventWatch painting(*idBox, QEvent::Paint, [&] {
        if (!atClick.isEmpty() && !asked && idBox->text() != atClick)
            paintedAfter << idBox->text();
    });
    // As the slice lists a case, what is on show having been seen.
    const QMetaObject::Connection clicking = QObject::connect(&red, &QAbstractItemModel::rowsInserted, [&] {
        if (red.entries() < 60 || !atClick.isEmpty() || !idSeen())
            return;
        atClick = idPainted;
        EXPECT_TRUE(xdotool({"click", "1"}));
        QThread::msleep(2 * CaseSelection::kForwardIntervalMs);
    });
    runBurst();
    QObject::disconnect(clicking);
    ASSERT_TRUE(asked);
    EXPECT_EQ(taken(), caseOf(atClick.mid(1).toInt()));
    EXPECT_TRUE(paintedAfter.isEmpty())
        << "painted after the click: " << paintedAfter.join(u' ').toStdString();
}

// Keys and buttons held down in another program's window hold nothing: with Shift held in it while
// the console is the active window, and with a button held on it where it lies over the console,
// new cases come on show.
TEST_F(BurstOnDisplay, KeysAndButtonsHeldInAnotherProgramHoldNothing)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const QRect frame = console.frameGeometry();
    QProcess other;
    other.start(QStringLiteral("xmessage"),
                {"-name", "another", "-geometry",
                 QStringLiteral("+%1+%2").arg(frame.x() + 40).arg(frame.y() + 40), "another program"});
    ASSERT_TRUE(other.waitForStarted()) << "xmessage (Debian x11-utils) is needed";
    const auto otherWindow = [&] {
        QProcess search;
        search.start(QStringLiteral("xdotool"), {"search", "--sync", "--classname", "another"});
        search.waitForFinished(kRealWaitMs);
        return QString::fromLatin1(search.readAllStandardOutput()).split(u'\n').value(0).trimmed();
    };
    const QString window = otherWindow();
    ASSERT_FALSE(window.isEmpty());
    int next = 0;
    const struct
    {
        const char* what;
        QStringList down;
        QStringList up;
    } holds[] = {{"Shift held in it", {"keydown", "shift"}, {"keyup", "shift"}},
                 {"a button held on it", {"mousedown", "1"}, {"mouseup", "1"}}};
    for (const auto& hold : holds) {
        SCOPED_TRACE(hold.what);
        // The console came up over it with the case before.
        ASSERT_TRUE(xdotool({"windowraise", window, "windowfocus", "--sync", window}));
        ASSERT_TRUE(xdotool({"mousemove", "--window", window, "10", "10"}));
        ASSERT_TRUE(xdotool(hold.down));
        ASSERT_TRUE(xdotool({"windowfocus", "--sync", QString::number(console.winId())}));
        EXPECT_TRUE(QTest::qWaitForWindowActive(&console));
        deliver(next, next + 1);
        runBurst();
        EXPECT_TRUE(comesOnShow(caseOf(next))) << "on show: " << highlighted().toStdString();
        EXPECT_TRUE(xdotool(hold.up));
        ++next;
    }
    other.kill();
    other.waitForFinished();
}

// Twenty keys typed on the display 170 ms apart, into the SMS box and into a case note, a new red
// case arriving after the tenth, or with the first into a case note just opened (its raise of the
// console comes before anything is typed there): every key is in the box it was typed into, the
// case on show changes at most twice while the operator types, and the new case is on show once
// they stop.
TEST_F(BurstOnDisplay, KeysTypedAsANewCaseComesStayInTheirBoxAndTheCaseOnShowStaysPut)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    auto* sms = console.findChild<QPlainTextEdit*>("txtSMSMessage");
    auto* alertList = console.findChild<QTableView*>("grid_opencases_alerts");
    ASSERT_TRUE(sms && alertList);
    // The note's dialog, opened from the case's alert list with the menu's "Add a case note".
    const auto noteBox = [&]() -> QPlainTextEdit* {
        p.k.t.popupMenu.choices = {0};
        if (!pointAt(*alertList->viewport()) || !xdotool({"click", "3"}))
            return nullptr;
        QWidget* dialog = nullptr;
        runUntil([&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (window->objectName() == QLatin1String("frmZRVcaseProperties") && window->isVisible())
                    dialog = window;
            }
            return dialog != nullptr;
        });
        auto* note = dialog ? dialog->findChild<QPlainTextEdit*>("txtReply") : nullptr;
        if (!note || !xdotool({"windowfocus", "--sync", QString::number(dialog->winId())}))
            return nullptr;
        runUntil([&] { return note->hasFocus(); });
        return note;
    };
    const struct
    {
        const char* where;
        std::function<QPlainTextEdit*()> box;
        // The keys typed before the new case comes.
        int before;
    } boxes[] = {{"the SMS box",
                  [&] {
                      typeInto(*sms);
                      return sms;
                  },
                  10},
                 {"a case note", noteBox, 10},
                 {"a case note just opened", noteBox, 0}};
    const QString keys = QStringLiteral("abcdefghijklmnopqrst");
    int next = 0;
    for (const auto& into : boxes) {
        SCOPED_TRACE(into.where);
        deliver(next, next + 1);
        runBurst();
        ASSERT_TRUE(comesOnShow(caseOf(next)));
        QPlainTextEdit* box = into.box();
        ASSERT_TRUE(box && box->hasFocus());
        runFor(2 * ScreenFrames::kUnseenMs);
        const QString before = idPainted;
        ASSERT_EQ(before, worker(next));
        const QStringList painted = idPaintsWhile([&] {
            if (into.before > 0)
                typeOnDisplay(keys.left(into.before));
            deliver(next + 1, next + 2);
            typeOnDisplay(keys.mid(into.before));
        });
        int changes = 0;
        for (qsizetype i = 0; i < painted.size(); ++i)
            changes += painted[i] != (i == 0 ? before : painted[i - 1]);
        EXPECT_EQ(box->toPlainText(), keys);
        EXPECT_LE(changes, 2) << "painted: " << painted.join(u' ').toStdString();
        EXPECT_TRUE(runUntil([&] { return highlighted() == caseOf(next + 1); }))
            << "on show: " << highlighted().toStdString();
        if (box->window() != &console)
            box->window()->close();
        next += 2;
    }
}

// Manage clicked on the display, the console taking the click only once the red list has moved
// under it (scrolled on by a burst's newer cases, or moved up by a case above its rows that left):
// while the question is up, the list paints the rows it painted at the click, each where it stood,
// its top row cut as it was (at the list's end) or whole as it was (scrolled up by the operator's
// wheel), and keeps them there while more cases come below or a case listed above them leaves.
TEST_F(RowsOnDisplay, UnderTheQuestionTheListShowsItsRowsWhereTheyStoodAtTheClick)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ASSERT_TRUE(manage && pointAt(*manage));
    const PaintedRows painted(*redView, red);
    int next = 0;
    const auto caseLeaves = [&](int n) {
        socket.deliver(cases_test::packetOf(cases_test::alert(caseOf(n), MEDIA_CASE_CLOSED, ALERT_RED)));
    };
    const struct
    {
        const char* list;
        // Notches of the wheel turned up on the list at its end.
        int wheelUp;
        // While the click waits, the burst's next cases come; or else a case listed above leaves.
        bool burst;
        const char* meanwhile;
        // Given the first case of the list's batch, while the question is up.
        std::function<void(int)> whileAsked;
    } cases[] = {
        {"at its end", 0, true, "nothing", {}},
        {"scrolled up", 2, true, "nothing", {}},
        {"at its end", 0, true, "more cases come", [&](int) { deliver(next + 20, next + 30); }},
        {"at its end", 0, true, "a case above leaves", caseLeaves},
        {"scrolled up", 2, true, "a case above leaves", caseLeaves},
        {"scrolled up", 2, false, "nothing", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("the list ") + c.list + (c.burst ? ", scrolled on" : ", a case above left") +
                     " while the click waits, " + c.meanwhile + " while asked");
        const int first = listed(next, c.wheelUp);
        if (c.wheelUp > 0)
            ASSERT_TRUE(pointAt(*manage));
        runFor(kStandsMs);
        const int topRow = redView->rowAt(0);
        ASSERT_GT(topRow, red.findCase(caseOf(first))) << "a case of the batch is listed above the rows";
        EXPECT_EQ(redView->rowViewportPosition(topRow) < 0, c.wheelUp == 0) << "the top row cut";
        const QString atClick = painted.rowsNow();
        const QString onShow = highlighted();
        QString asked;
        p.k.t.prompt.onAsk = [&] {
            runTurns([&](int turn) {
                if (turn == 2 && c.whileAsked)
                    c.whileAsked(first);
                return turn < 30;
            });
            asked = painted.last();
        };
        const QString took = takenByManage([&] {
            QThread::msleep(kStandsMs);
            if (c.burst) {
                deliver(next, next + 20);
                EXPECT_TRUE(whileInputWaits([&] { return idPainted == worker(next + 19); }));
            } else {
                caseLeaves(first);
                EXPECT_TRUE(whileInputWaits([&] { return painted.last() != atClick; }));
            }
            EXPECT_NE(painted.last(), atClick) << "the list moved under the click";
        });
        next += 30;
        EXPECT_EQ(took, onShow);
        EXPECT_EQ(asked.toStdString(), atClick.toStdString());
        p.k.t.prompt.onAsk = {};
    }
}

// A double click on a row of the red list made on the display as a burst's cases come, taken only
// once the console has scrolled the list on: both presses choose the row that was under the pointer,
// and a while later (past the moment a list brings a pressed row that shows only in part into view)
// that row is still under the pointer and the list shows its rows where they stood at the click:
// the newest row at the list's end, a row in its middle, its top row, cut, and the bottom row, cut,
// of the list scrolled up by the operator's wheel. Where a case between the row and the case on
// show leaves as the burst comes, the rows from the top to the row stand where they stood.
TEST_F(RowsOnDisplay, ADoubleClickedRowStaysUnderThePointer)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const PaintedRows painted(*redView, red);
    const struct
    {
        const char* row;
        // The row, from the list's top row.
        int fromTop;
        // Notches of the wheel turned up on the list at its end.
        int wheelUp;
        // The rows from the row down to a case that leaves as the burst comes, 0 for none.
        int leavesBelow = 0;
    } rows[] = {{"the newest", 8, 0},
                {"a middle row", 4, 0},
                {"the top row", 0, 0},
                {"the bottom row", 8, 2},
                {"a middle row, a case below it leaving", 4, 0, 2}};
    int next = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        listed(next, r.wheelUp);
        runFor(kTurnMs);
        const int row = redView->rowAt(0) + r.fromTop;
        ASSERT_EQ(row == red.entries() - 1, r.fromTop == 8 && r.wheelUp == 0) << "the newest, the last row";
        const int top = std::max(redView->rowViewportPosition(row), 0);
        const int bottom = std::min(redView->rowViewportPosition(row) + redView->rowHeight(row),
                                    redView->viewport()->height());
        EXPECT_EQ(bottom - top < redView->rowHeight(row), r.fromTop == 0 || r.wheelUp > 0) << "shown in part";
        const QPoint at(redView->columnViewportPosition(1) + 5, (top + bottom) / 2);
        const QString pointedAt = red.caseId(row);
        const QPoint onScreen = redView->viewport()->mapToGlobal(at);
        ASSERT_TRUE(
            xdotool({"mousemove", "--sync", QString::number(onScreen.x()), QString::number(onScreen.y())}));
        runFor(kStandsMs);
        const QString atClick = painted.rowsNow();
        ASSERT_TRUE(xdotool({"click", "--repeat", "2", "--delay", "80", "1"}));
        QThread::msleep(kStandsMs);
        if (r.leavesBelow > 0) {
            socket.deliver(cases_test::packetOf(
                cases_test::alert(red.caseId(row + r.leavesBelow), MEDIA_CASE_CLOSED, ALERT_RED)));
        }
        deliver(next, next + 20);
        EXPECT_TRUE(whileInputWaits([&] { return idPainted == worker(next + 19); }));
        next += 20;
        runFor(2 * QGuiApplication::styleHints()->mouseDoubleClickInterval());
        EXPECT_EQ(highlighted(), pointedAt);
        const int under = redView->rowAt(at.y());
        EXPECT_EQ(under < 0 ? QString() : red.caseId(under), pointedAt) << "under the pointer";
        // Below a case that left, the rows moved up: those down to the row stand.
        const QString standing = r.leavesBelow > 0
                                     ? atClick.left(atClick.indexOf(u' ', atClick.indexOf(pointedAt + u'@')))
                                     : atClick;
        EXPECT_EQ(painted.last().left(r.leavesBelow > 0 ? standing.size() : -1).toStdString(),
                  standing.toStdString());
    }
}
