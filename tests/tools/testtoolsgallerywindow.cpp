// The gallery's window as a reviewer sees it: the hidden host window's menu bar and toolbar with
// the ticks and states the settings give, and what choosing an item does.
#include "connection/hostcontext.h"
#include "connectiontestkit.h"
#include "console/ui/consoleicons.h"
#include "gallery.h"
#include "localdb/localdatabases.h"
#include "protocol/packets.h"
#include "seed.h"
#include "settings/inifile.h"
#include "settings/settings.h"
#include "support/testsupport.h"
#include "support/widgetsupport.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>
#include <memory>

namespace {

// The gallery over a fresh data folder, logged on to its own server, shown.
struct Gallery
{
    // prepare changes what the settings file gave before the host window loads; without a
    // server address the gallery's own server answers.
    explicit Gallery(const std::function<void(AppState&)>& prepare = {},
                     const gallery::ServerAddress& server = {})
    {
        AppState& st = t.state;
        gallery::openDataFolder(st, databases);
        cls_settings(st).settings_load();
        st.appSettings.hide_cp = false;
        st.registration_mode = false;
        if (prepare)
            prepare(st);
        window = std::make_unique<gallery::GalleryWindow>(st, databases, server);
        window->start();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    QString saved(const char* key) const
    {
        IniFile ini;
        ini.load(t.state.appSettings.SysPath + t.state.ini_file);
        return ini.value(QStringLiteral("settings"), QLatin1String(key));
    }

    testing_support::TestState t;
    LocalDatabases databases{t.state};
    std::unique_ptr<gallery::GalleryWindow> window;
};

QAction* actionTitled(const QList<QAction*>& actions, const QString& text)
{
    for (QAction* action : actions)
        if (action->text() == text)
            return action;
    ADD_FAILURE() << "no item " << text.toStdString();
    return nullptr;
}

// The menu reached by clicking, one after the other, the menu bar's menu and the submenus of the
// path, as the operator opens it; null when one does not open.
QMenu* openMenu(QMainWindow& window, const QStringList& path)
{
    QMenuBar* bar = window.menuBar();
    QAction* top = actionTitled(bar->actions(), path.first());
    if (!top)
        return nullptr;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
    QMenu* menu = top->menu();
    for (qsizetype i = 1; menu && i < path.size(); ++i) {
        if (!testing_support::waitForOwn([&] { return menu->isVisible(); }, 5000))
            return nullptr;
        QAction* item = actionTitled(menu->actions(), path[i]);
        if (!item)
            return nullptr;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        menu = item->menu();
    }
    return menu && testing_support::waitForOwn([&] { return menu->isVisible(); }, 5000) ? menu : nullptr;
}

void closeMenus()
{
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
}

// The ticked items of the menu at the path, as it shows them when opened.
QStringList tickedItems(QMainWindow& window, const QStringList& path)
{
    QStringList ticked;
    if (QMenu* menu = openMenu(window, path))
        for (const QAction* action : menu->actions())
            if (action->isChecked())
                ticked << action->text();
    closeMenus();
    return ticked;
}

// Chooses the item of the menu at the path with the mouse.
void choose(QMainWindow& window, const QStringList& path, const QString& item)
{
    QMenu* menu = openMenu(window, path);
    ASSERT_NE(menu, nullptr);
    QAction* action = actionTitled(menu->actions(), item);
    ASSERT_NE(action, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    EXPECT_FALSE(menu->isVisible());
    closeMenus();
}

// Runs the program's event loop until the program ends, or 20 s against a hang (code 1); the
// exit code.
int runUntilTheProgramEnds()
{
    QTimer hang;
    hang.setSingleShot(true);
    QObject::connect(&hang, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    hang.start(20000);
    return QCoreApplication::exec();
}

// Every item the operator can see in the menu, one line each: its path, then "[x] " or "[ ] "
// before an item that takes a tick, a tab and its shortcut after one that has one, "-" for a
// separator and " >" after a submenu.
void menuLines(const QMenu& menu, const QString& path, QStringList& lines)
{
    for (QAction* action : menu.actions()) {
        if (!action->isVisible())
            continue;
        QString line = path + QStringLiteral(": ");
        if (action->isSeparator())
            line += QLatin1Char('-');
        else if (action->isCheckable())
            line += (action->isChecked() ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) + action->text();
        else
            line += action->text();
        if (!action->shortcut().isEmpty())
            line += QLatin1Char('\t') + action->shortcut().toString();
        if (action->menu())
            line += QStringLiteral(" >");
        lines << line;
        if (action->menu())
            menuLines(*action->menu(), path + QLatin1Char('/') + action->text(), lines);
    }
}

// Clicks the toolbar button of that key.
void clickButton(QMainWindow& window, const char* key)
{
    auto* bar = window.findChild<QToolBar*>("tbrMain");
    QWidget* button = bar ? bar->widgetForAction(window.findChild<QAction*>(key)) : nullptr;
    ASSERT_NE(button, nullptr) << key;
    QTest::mouseClick(button, Qt::LeftButton);
}

// Which of its pictures the Logon button shows, by the key that paints it; "none" for another.
QString logonPicture(QMainWindow& window)
{
    auto* bar = window.findChild<QToolBar*>("tbrMain");
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(window.findChild<QAction*>("app_login")));
    const QImage shown = button->icon().pixmap(bar->iconSize()).toImage();
    for (const char* key : {"app_login", "app_logout", "Connect", "Disconnect", "lt"})
        if (shown == consoleIcon(key, nullptr).pixmap(bar->iconSize()).toImage())
            return key;
    return "none";
}

// The shown top-level window of that name; null for none.
QWidget* visibleTopLevel(const char* name)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String(name) && widget->isVisible())
            return widget;
    return nullptr;
}

// The gallery's link to its server.
const connection_record& link(const Gallery& g)
{
    return g.t.state.wsConn.at(0);
}

} // namespace

TEST(ToolsGalleryWindow, HostMenusAndToolbarShowEveryCaptionWithTheTicksTheSettingsGive)
{
    Gallery g([](AppState& st) {
        AppSettings& s = st.appSettings;
        s.cls_usersview = 1;
        s.idleminutes = 1;
        s.autologoffActive = true;
        s.newmessagepopup = 2;
        s.autosignSMS = true;
        s.accessabilitymode = -1;
        s.HighLightOnlineUsers = false;
        s.loginremember = true;
        s.accessabilityquitepreferred = false;
        s.accessabilityminimisedpreferred = true;
        s.accessabilitytalkingmessages = true;
        s.audioNotifyFile = "/s/new.wav";
        s.playaudionotify = false;
        s.lw_red_playsilentmode = true;
        s.lw_red_audioNotifyFile = "/s/red.wav";
        s.lw_red_playaudionotify = true;
        s.lw_red_playunmanaged = false;
        s.lw_amber_audioNotifyFile = "";
        s.lw_amber_playaudionotify = false;
        s.lw_manager_maximised = true;
        s.lw_sort_descending = false;
        s.quietmodeActive = true;
        s.databasedaysview = 14;
        s.databasedaysshow = 3;
    });

    QStringList menus;
    for (QAction* top : g.window->menuBar()->actions()) {
        menus << top->text();
        menuLines(*top->menu(), top->text(), menus);
    }
    EXPECT_EQ(
        menus,
        QStringList({
            "&File",
            "&File: &New Message\tCtrl+N",
            "&File: My &Contacts\tCtrl+C",
            "&File: My &Groups\tCtrl+G",
            "&File: -",
            "&File: &Export Messages to Archive Database",
            "&File: &Import Messages from Archive Database",
            "&File: -",
            "&File: E&xit",
            "&Edit",
            "&Edit: Auto &Text",
            "&View",
            "&View: [ ] Address Books List",
            "&View: [x] Address Books Tree",
            "&Settings",
            "&Settings: &Idle Time Auto Logoff >",
            "&Settings/&Idle Time Auto Logoff: [ ] Off",
            "&Settings/&Idle Time Auto Logoff: [x] 5 minutes",
            "&Settings/&Idle Time Auto Logoff: [ ] 10 minutes",
            "&Settings/&Idle Time Auto Logoff: [ ] 15 minutes",
            "&Settings/&Idle Time Auto Logoff: [ ] 20 minutes",
            "&Settings/&Idle Time Auto Logoff: [ ] 25 minutes",
            "&Settings/&Idle Time Auto Logoff: [ ] 30 minutes",
            "&Settings/&Idle Time Auto Logoff: [ ] 1 hours",
            "&Settings/&Idle Time Auto Logoff: [ ] 2 hours",
            "&Settings/&Idle Time Auto Logoff: [ ] 3 hours",
            "&Settings/&Idle Time Auto Logoff: [ ] 4 hours",
            "&Settings: &Alert Message Position >",
            "&Settings/&Alert Message Position: [ ] Top Left",
            "&Settings/&Alert Message Position: [ ] Top Right",
            "&Settings/&Alert Message Position: [x] Center",
            "&Settings/&Alert Message Position: [ ] Bottom Left",
            "&Settings/&Alert Message Position: [ ] Bottom Right",
            "&Preferences",
            "&Preferences: [x] &Auto-signiture on SMS",
            "&Preferences: -",
            "&Preferences: [ ] &Left Handed",
            "&Preferences: [x] &Right Handed",
            "&Preferences: [ ] &Highlight Online Users",
            "&Preferences: -",
            "&Preferences: [x] &Remember Me",
            "&Preferences: -",
            "&Preferences: [ ] I Prefer Quiet Message Notification",
            "&Preferences: [x] I Prefer to be &Minimised",
            "&Preferences: -",
            "&Preferences: Audio &Notification >",
            "&Preferences/Audio &Notification: [x] &Talking messages",
            "&Preferences/Audio &Notification: Select sound file - (/s/new.wav)",
            "&Preferences/Audio &Notification: [ ] &Play when new messages arrives",
            "&Preferences/Audio &Notification: [x] &Play when in Silent Mode",
            "&Preferences: -",
            "&Preferences: &Lone Worker Alerting >",
            "&Preferences/&Lone Worker Alerting: &Red Alert Audio Notify >",
            "&Preferences/&Lone Worker Alerting/&Red Alert Audio Notify: Select sound file - (/s/red.wav)",
            "&Preferences/&Lone Worker Alerting/&Red Alert Audio Notify: [x] &Play when alert arrives",
            "&Preferences/&Lone Worker Alerting/&Red Alert Audio Notify: [ ] &Play while cases are "
            "unmanaged",
            "&Preferences/&Lone Worker Alerting: &Amber Alert Audio Notify >",
            "&Preferences/&Lone Worker Alerting/&Amber Alert Audio Notify: Select sound file - ()",
            "&Preferences/&Lone Worker Alerting/&Amber Alert Audio Notify: [ ] &Play when alert arrives",
            "&Preferences/&Lone Worker Alerting: [x] Dovrane Maximised",
            "&Preferences/&Lone Worker Alerting: [ ] Descending Sort Order",
            "&Tools",
            "&Tools: &Local User Profile\tCtrl+L",
            "&Help",
            "&Help: &Corvane Systems online",
            "&Help: &About Client Parlex",
        }));

    // The buttons as shown: pressed or not, caption, tooltip.
    auto* bar = g.window->findChild<QToolBar*>("tbrMain");
    ASSERT_NE(bar, nullptr);
    QStringList buttons;
    for (QAction* action : bar->actions()) {
        if (action->isSeparator()) {
            buttons << "-";
            continue;
        }
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
        ASSERT_NE(button, nullptr);
        buttons << (button->isChecked() ? "[x] " : "[ ] ") + button->text() + " | " + button->toolTip();
    }
    EXPECT_EQ(buttons, QStringList({
                           "[ ] New  | Creat a new message",
                           "-",
                           "[x] Auto Sign | Set auto-signature for SMS messages",
                           "[ ] Search | Search for message",
                           "[x] Quiet Mode | Enable / Disable Quite Mode",
                           "[x] Idle Mode | Enable / Disable Auto Log Off",
                           "-",
                           "[ ] Manage 14/3 | Mange Message Views/Alert Pop Ups",
                           "-",
                           "[ ] Left | Accessibility: Left Handed",
                           "[x] Right | Accessibility: Right Handed",
                           "[ ] Highlite | Highlight online users",
                           "[x] Remember | Remember Me !",
                           "[x] Speak | Talking Messages",
                           "-",
                           "[ ] Groups | Groups",
                           "[ ] Contacts | External Contacts",
                           "-",
                           // A button without a tooltip shows its caption.
                           "[ ] Logon | Logon",
                       }));
    testing_support::saveScreenshot(*g.window, "frmMain_gallery");
    if (QMenu* shown = openMenu(*g.window, {"&Preferences"}))
        testing_support::saveScreenshot(*shown, "frmMain_preferences");
    closeMenus();

    QStringList manage;
    for (const QAction* action : g.window->findChild<QAction*>("manage")->menu()->actions())
        manage << action->text();
    EXPECT_EQ(manage,
              QStringList({"View 7 Days", "View 14 Days", "View 21 Days", "View 30 Days", "View All",
                           "Dont Popup alerts over 2 Days old", "Dont Popup alerts over 3 Days old",
                           "Dont Popup alerts over 4 Days old", "Dont Popup alerts over 5 Days old",
                           "Dont Popup alerts over 6 Days old", "Dont Popup alerts over 7 Days old"}));
}

TEST(ToolsGalleryWindow, EachToolbarButtonShowsThePictureOfItsKeyAndNoTwoKeysShareOne)
{
    Gallery g;
    auto* bar = g.window->findChild<QToolBar*>("tbrMain");
    ASSERT_NE(bar, nullptr);
    const auto picture = [](const QString& key, QSize size) {
        return consoleIcon(key, nullptr).pixmap(size).toImage();
    };
    QStringList keys;
    for (QAction* action : bar->actions()) {
        if (action->isSeparator())
            continue;
        const QString key = action->objectName();
        keys << key;
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
        ASSERT_NE(button, nullptr);
        const QImage expected = picture(key, bar->iconSize());
        ASSERT_FALSE(expected.isNull()) << "no picture for " << key.toStdString();
        EXPECT_EQ(button->icon().pixmap(bar->iconSize()).toImage(), expected) << key.toStdString();
    }
    EXPECT_EQ(keys,
              QStringList({"new", "autosign", "find", "silent", "idle", "manage", "mouseleft", "mouseright",
                           "highlite", "remember", "speak", "groups", "mycontacts", "app_login"}));

    // The pictures the Logon button changes to differ too, at the smallest size.
    keys.append({"app_logout", "Disconnect", "Connect", "lt"});
    for (qsizetype i = 0; i < keys.size(); ++i) {
        ASSERT_FALSE(picture(keys[i], QSize(16, 16)).isNull()) << "no picture for " << keys[i].toStdString();
        for (qsizetype j = i + 1; j < keys.size(); ++j)
            EXPECT_NE(picture(keys[i], QSize(16, 16)), picture(keys[j], QSize(16, 16)))
                << keys[i].toStdString() << " and " << keys[j].toStdString();
    }
}

// The picture is chosen as the toolbar is refreshed, here by a click on "Search", which runs
// nothing else.
TEST(ToolsGalleryWindow, TheLogonButtonsPictureFollowsTheLoginAndTheOperatorsChoice)
{
    Gallery g([](AppState& st) { st.login_request.user_name = "operator"; });
    EXPECT_EQ(logonPicture(*g.window), "app_login") << "the load shows the button's own";
    ASSERT_TRUE(
        testing_support::waitForOwn([&] { return link(g).connected && link(g).LOGIN_STATE == LOGIN_OK; },
                                    connection_testkit::consoleLoginLimitMs()));
    EXPECT_EQ(logonPicture(*g.window), "app_login") << "only a refresh changes it";
    clickButton(*g.window, "find");
    EXPECT_EQ(logonPicture(*g.window), "app_logout");

    // The button itself takes the console off line, and a second click brings it back: the link
    // is down until the tick tries it again.
    clickButton(*g.window, "app_login");
    ASSERT_TRUE(link(g).manual_offline);
    EXPECT_EQ(logonPicture(*g.window), "Connect");
    clickButton(*g.window, "app_login");
    ASSERT_FALSE(link(g).manual_offline);
    EXPECT_EQ(logonPicture(*g.window), "app_login");
}

TEST(ToolsGalleryWindow, TheLogonButtonShowsALinkWithoutALoginAndASessionTakenOver)
{
    // Takes the link and leaves its login unanswered.
    connection_testkit::LoopbackPeer server;
    Gallery g([](AppState& st) { st.login_request.user_name = "operator"; }, {"127.0.0.1", server.port()});
    ASSERT_TRUE(testing_support::waitForOwn([&] { return !server.allPackets().isEmpty(); },
                                            connection_testkit::consoleLoginLimitMs()));
    ASSERT_EQ(link(g).LOGIN_STATE, LOGIN_PENDING);
    clickButton(*g.window, "find");
    EXPECT_EQ(logonPicture(*g.window), "Disconnect");

    // A login elsewhere takes the session over: the link closes and stays closed.
    server.sendPacket(packets::LGB("10.1.2.3"));
    QWidget* bounce = nullptr;
    ASSERT_TRUE(testing_support::waitForOwn(
        [&] { return (bounce = visibleTopLevel("frmSessionBounce")) != nullptr; }, 20000));
    ASSERT_EQ(link(g).LOGIN_STATE, LOGIN_BOUNCED);
    // Its answers are the connection's to test; put away unanswered, it leaves the link as the
    // take-over left it.
    delete bounce;
    clickButton(*g.window, "find");
    EXPECT_EQ(logonPicture(*g.window), "lt");
}

TEST(ToolsGalleryWindow, TheIdleTickAndButtonFollowTheirSettingsBothWays)
{
    Gallery g([](AppState& st) {
        AppSettings& s = st.appSettings;
        s.idleminutes = 1;
        s.autologoffActive = true;
    });
    const QStringList idle = {"&Settings", "&Idle Time Auto Logoff"};
    EXPECT_EQ(tickedItems(*g.window, idle), QStringList({"5 minutes"}));

    choose(*g.window, idle, "15 minutes");
    EXPECT_EQ(g.saved("idleminutes"), "3");
    EXPECT_EQ(g.saved("autologoffActive"), "-1");
    EXPECT_EQ(tickedItems(*g.window, idle), QStringList({"15 minutes"}));

    // The ticked item chosen again switches Auto Logoff off.
    choose(*g.window, idle, "15 minutes");
    EXPECT_EQ(g.saved("idleminutes"), "3");
    EXPECT_EQ(g.saved("autologoffActive"), "0");
    EXPECT_EQ(tickedItems(*g.window, idle), QStringList());

    // The toolbar's "Idle Mode" switches it on again and shows pressed.
    auto* bar = g.window->findChild<QToolBar*>("tbrMain");
    ASSERT_NE(bar, nullptr);
    QWidget* button = bar->widgetForAction(g.window->findChild<QAction*>("idle"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(g.saved("autologoffActive"), "-1");
    EXPECT_TRUE(qobject_cast<QToolButton*>(button)->isChecked());
}

TEST(ToolsGalleryWindow, ClosingTheHostFormEndsTheProgramOnceExitIsRequested)
{
    Gallery g;
    auto* fsys = g.window->findChild<QWidget*>("FSys");
    ASSERT_NE(fsys, nullptr);
    QStringList steps;
    const auto close = [&](qint16 exitRequested, const char* step) {
        fsys->show();
        g.t.state.exit_requested = exitRequested;
        fsys->close();
        steps << step;
    };
    // Each step runs in the program's event loop; a program that ended at the first close never
    // runs the second.
    QTimer::singleShot(0, [&] {
        close(0, "closed without exit");
        QTimer::singleShot(0, [&] { close(-1, "closed with exit"); });
    });
    EXPECT_EQ(runUntilTheProgramEnds(), 0);
    EXPECT_EQ(steps, QStringList({"closed without exit", "closed with exit"}));
    EXPECT_TRUE(g.window->findChild<QLabel*>("trayNote")->text().startsWith("Tray state 2,"))
        << "the icon is removed";
    EXPECT_TRUE(g.t.logTexts().contains("dovrane Terminated")) << "the host window unloaded";
}

TEST(ToolsGalleryWindow, TheTraysExitWithTheHostFormShownEndsTheProgramOnce)
{
    Gallery g;
    g.window->findChild<QWidget*>("FSys")->show();
    QPushButton* rightClick = nullptr;
    for (QPushButton* button : g.window->findChildren<QPushButton*>())
        if (button->text() == "Right click")
            rightClick = button;
    ASSERT_NE(rightClick, nullptr);
    // Exit ends the program through the host form's unload; its close as the program ends finds
    // the tray gone.
    g.t.popupMenu.choices = {FrmSysTray::mExit};
    QTimer::singleShot(0, [&] { QTest::mouseClick(rightClick, Qt::LeftButton); });
    EXPECT_EQ(runUntilTheProgramEnds(), 0);
    EXPECT_EQ(g.t.logTexts().count("db_public_disconnect() Disconnecting from Local Databases"), 1);
}
