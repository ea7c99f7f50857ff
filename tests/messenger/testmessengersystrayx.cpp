/*
 * Raises the tray icon's context menu on a live xcb display and checks which entries an operator
 * with a connected socket may pick. The tray is loaded and its flash timer run once by hand before
 * the icon's signal is emitted. A polling timer started beforehand reads the open menu into a
 * shared record and closes it, and the checks then read that record.
 */
#include "app/prompts.h"
#include "localdb/localdbfixture.h"
#include "messenger/ui/frmsystray.h"
#include "settings/settings.h"
#include "support/ownclock.h"
#include "support/widgetsupport.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

using localdb_test::LocalFiles;

namespace {

class ConnectedHost final : public SysTrayHost
{
public:
    bool socketConnected() override { return true; }
    systray::Flags hostFlags() override { return {}; }
};

struct SeenMenu
{
    bool visible = false;
    QString name;
    QStringList enabled;
};

} // namespace

// Run by xvfb_run.sh on a virtual display with a tray: the real icon and the real pop-up menu.
TEST(MessengerSysTrayX, ARightClickPopsUpTheMenu)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    // xvfb_run.sh hands over the display only with its tray up.
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());

    LocalFiles f;
    WidgetPopupMenu menus;
    f.state().popup_menu = &menus;
    cls_settings(f.state()).settings_load();
    f.state().appSettings.hide_cp = false;
    QWidget hostForm;
    hostForm.setWindowTitle("host form");
    hostForm.showMinimized();
    WidgetHostForm form(hostForm);
    ConnectedHost host;
    FrmSysTray tray(f.state(), f.access, host, {});
    tray.setFSys(&form);
    tray.Form_Load();
    tray.tmrFlash_Timer();
    EXPECT_EQ(tray.trayState(), systray::Shown);

    SeenMenu seen;
    QTimer poll;
    poll.setInterval(20);
    // Runs every 20 ms and does nothing until a QMenu is the active pop-up. Closing the menu in
    // the same callback keeps later ticks from appending its texts a second time.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        seen.visible = menu->isVisible();
        seen.name = menu->objectName();
        for (const QAction* action : menu->actions())
            if (!action->isSeparator() && action->isEnabled())
                seen.enabled << action->text();
        testing_support::saveScreenshot(*menu, QStringLiteral("FrmSysTray_menu"));
        menu->close();
    });
    poll.start();
    // Fallback that closes whatever pop-up is active after 5 s, even one the poll ignores because
    // it is no QMenu, so a pop-up that waits to be dismissed cannot hang the run.
    QTimer::singleShot(5000, [] {
        if (auto* menu = QApplication::activePopupWidget())
            menu->close();
    });
    emit tray.icon().activated(QSystemTrayIcon::Context);
    EXPECT_TRUE(testing_support::waitForOwn([&] { return seen.visible; }, 5000));
    EXPECT_EQ(seen.name, "mPopupMenu");
    EXPECT_EQ(seen.enabled,
              QStringList({"&New Message", "&Find Messages", "Log Off", "Ma&ximize", "&Restore", "&Exit"}));
}
