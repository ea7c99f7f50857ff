// The console's tray icon on a real X display with a tray (run through the Xvfb and tray
// fixture): what the operator sees of its tip.
#include "cases/caseskit.h"
#include "console/ui/trayform.h"
#include "support/ownclock.h"
#include "support/widgetsupport.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QWidget* topLevel(const char* className)
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->inherits(className) && window->isVisible())
            return window;
    return nullptr;
}

} // namespace

// The server's name in the tip, as the server list has it, reads as it stands under the pointer.
TEST(ConsoleTrayX, TheTipShowsTheServerNameAsItStands)
{
    // xvfb_run.sh hands over the display only with its tray up.
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    cases_test::CasesKit k;
    k.state.wsConn.resize(1);
    k.state.wsConn[0].server_name = QStringLiteral("<b>Main</b> & <img src=x>");
    TrayHost host;
    FrmSysTrayZRV tray(k.state, k.lists, host, systemTrayIconView());
    tray.load();
    tray.tmrFlash_Timer();

    QWidget* icon = nullptr;
    ASSERT_TRUE(testing_support::waitForOwn(
        [&] { return (icon = topLevel("QSystemTrayIconSys")) != nullptr; }, 10000));
    const QPoint at = icon->rect().center();
    QHelpEvent hover(QEvent::ToolTip, at, icon->mapToGlobal(at));
    QApplication::sendEvent(icon, &hover);
    QLabel* tip = nullptr;
    ASSERT_TRUE(testing_support::waitForOwn(
        [&] { return (tip = qobject_cast<QLabel*>(topLevel("QTipLabel"))) != nullptr; }, 5000));
    EXPECT_EQ(testing_support::tooltipShows(tip->text()).trimmed().toStdString(),
              "Wendrel Dovrane,2.7.1017, <b>Main</b> & <img src=x>");
}
