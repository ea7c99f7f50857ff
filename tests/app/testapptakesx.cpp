// The burst's console on a real X display, the Xvfb fixture's: the case that the operator's menu
// or click on the display acts on.
#include "app/prompts.h"
#include "burstondisplay.h"
#include "console/caseselection.h"
#include "support/widgetsupport.h"

#include <QApplication>
#include <QSystemTrayIcon>

#include <optional>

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
