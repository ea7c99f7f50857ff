/*
 * Tests the tray icon's rules without a desktop: tooltip text, menu items, restoring and hiding
 * the host form, and the timer that keeps the icon up to date. The helper functions are checked on
 * plain values. The other tests build a Tray, which joins FrmSysTray to a fake host and a fake
 * form, and call its timer and mouse handlers directly. Results are read from the fakes' recorded
 * calls, the shared application state and the test's popup menu, whose choices have to be set
 * before the click.
 */
#include "common/cshold.h"
#include "localdb/gridlayouts.h"
#include "localdb/localdbfixture.h"
#include "localdb/treestate.h"
#include "messenger/systray.h"
#include "messenger/ui/frmsystray.h"
#include "settings/settings.h"

#include <QPixmap>

#include <gtest/gtest.h>

using localdb::Db;
using localdb_test::LocalFiles;

namespace {

// Records each command as text with its argument, so a test can check order and number in one
// comparison.
class FakeHost final : public SysTrayHost
{
public:
    bool socketConnected() override { return connected; }
    systray::Flags hostFlags() override { return flags; }
    void ws_logon_logoff(qint16 index) override { calls << QStringLiteral("ws_logon_logoff %1").arg(index); }
    void exit_app_Click() override { calls << QStringLiteral("exit_app_Click"); }
    void address_book_changed() override { calls << QStringLiteral("address_book_changed"); }

    bool connected = false;
    systray::Flags flags;
    QStringList calls;
};

// Keeps visibility and window state as plain values. It starts hidden and minimised, so a form
// that is visible later was restored by the tray.
class FakeForm final : public HostForm
{
public:
    bool isVisible() const override { return visible; }
    Qt::WindowStates windowState() const override { return states; }
    void setWindowState(Qt::WindowStates s) override { states = s; }
    void setVisible(bool v) override { visible = v; }
    void bringToFront() override { calls << QStringLiteral("front"); }
    void activate() override { calls << QStringLiteral("activate"); }

    bool visible = false;
    Qt::WindowStates states = Qt::WindowMinimized;
    QStringList calls;
};

// A loaded tray with one server and a named operator; the state has to be filled before Form_Load,
// which builds the tooltip from it.
struct Tray
{
    Tray()
    {
        AppState& st = f.state();
        st.servers.assign(1, server_record());
        // The spaces here and after the operator's name are deliberate: the tooltip must come out
        // trimmed.
        st.servers[0].server_name = " Main server ";
        st.server_index = 0;
        st.lUser.account_name = "Operator One ";
        cls_settings(st).settings_load();
        tray.setFSys(&form);
        tray.Form_Load();
    }

    LocalFiles f;
    CsHold cs;
    FakeHost host;
    FakeForm form;
    // Counts the calls of the new-message callback, which also checks that the host form is hidden
    // at that moment.
    int newMessages = 0;
    // Declared last because it is built from the members above, and so it is also destroyed first.
    FrmSysTray tray{f.state(), f.access, host, [this] {
                        ++newMessages;
                        EXPECT_FALSE(form.visible);
                    }};
};

} // namespace

TEST(MessengerSysTray, TooltipsAndNames)
{
    // Up to 64 characters pass unchanged; 70 are cut to 64.
    EXPECT_EQ(systray::tooltipText(QString(63, 'a')), QString(63, 'a'));
    EXPECT_EQ(systray::tooltipText(QString(64, 'a')), QString(64, 'a'));
    EXPECT_EQ(systray::tooltipText(QString(70, 'a')), QString(64, 'a'));
    systray::Flags flags;
    flags.CNM = true;
    flags.AU = true;
    EXPECT_EQ(systray::diagnosticTooltip(flags, 3),
              "CS=False,MS=False,CNM=True,SD=False,AU=True,MA=False,FC=3");
    // 511 and 522 lie just outside the known range and fall back to the number itself.
    const std::pair<int, const char*> names[] = {
        {512, "MOUSEMOVE"}, {514, "LBUTTONUP"},     {515, "LBUTTONDBLCLK"},  {517, "RBUTTONUP"},
        {520, "MBUTTONUP"}, {521, "MBUTTONDBLCLK"}, {511, "OTHER....: 511"}, {522, "OTHER....: 522"}};
    for (const auto& [message, name] : names)
        EXPECT_EQ(systray::mouseMessageName(message), name);
}

TEST(MessengerSysTray, WindowItemsFollowTheHostForm)
{
    struct Case
    {
        bool visible;
        Qt::WindowStates states;
        bool maximize, minimize, restore;
    };
    // A hidden form gets the same items as a minimised one, whatever its window state says. Full
    // screen is the one case here with all three enabled.
    const Case cases[] = {
        {true, Qt::WindowMaximized, false, true, false}, {true, Qt::WindowNoState, true, true, false},
        {true, Qt::WindowMinimized, true, false, true},  {true, Qt::WindowFullScreen, true, true, true},
        {false, Qt::WindowMaximized, true, false, true},
    };
    for (const Case& c : cases) {
        const systray::WindowItems items = systray::windowItems(c.visible, c.states);
        EXPECT_EQ(std::tuple(items.maximize, items.minimize, items.restore),
                  std::tuple(c.maximize, c.minimize, c.restore))
            << c.visible << " " << int(c.states);
    }
}

// Follows the icon through its states: waiting to be added, removed by the setting, then shown
// once the setting is off.
TEST(MessengerSysTray, HideSettingRemovesTheIconUntilSwitchedOff)
{
    Tray t;
    EXPECT_EQ(t.tray.trayState(), systray::ToAdd);
    EXPECT_TRUE(t.tray.timerActive());
    // The text fills 64 characters: 37 visible ones, a null character and 26 spaces.
    EXPECT_EQ(t.tray.Tooltip(),
              QString("Operator One connected to Main server") + QChar(0) + QString(26, ' '));
    // The settings load always sets hide_cp: the first tick removes the icon and hides a
    // minimised host form.
    t.form.visible = true;
    t.tray.tmrFlash_Timer();
    EXPECT_EQ(t.tray.trayState(), systray::Removed);
    EXPECT_FALSE(t.form.visible);
    // A second tick with the setting still on changes nothing.
    t.tray.tmrFlash_Timer();
    EXPECT_EQ(t.tray.trayState(), systray::Removed);
    t.f.state().appSettings.hide_cp = false;
    t.tray.tmrFlash_Timer();
    EXPECT_EQ(t.tray.trayState(), systray::Shown);
    // The icon's own tooltip stops before the null character, without the padding.
    EXPECT_EQ(t.tray.icon().toolTip(), "Operator One connected to Main server");
}

TEST(MessengerSysTray, LogOnAndOffFollowTheSocketInTheMenu)
{
    Tray t;
    for (const bool connected : {false, true}) {
        t.host.connected = connected;
        t.tray.tmrFlash_Timer();
        t.tray.mouseMessage(systray::kRightButtonUp);
        ASSERT_FALSE(t.f.t.popupMenu.shown.empty());
        // The same tray serves both passes, so the newest menu is the last one shown.
        const auto& items = t.f.t.popupMenu.shown.back().items;
        ASSERT_EQ(items.size(), 11u);
        EXPECT_EQ(items[FrmSysTray::mSys_logon].caption, "Log On");
        // Exactly one of the two items is enabled: Log On without a connection, Log Off with one.
        EXPECT_EQ(items[FrmSysTray::mSys_logon].enabled, !connected);
        EXPECT_EQ(items[FrmSysTray::mSys_logoff].enabled, connected);
        // The host form is minimised: Restore and Maximize on, Minimize off.
        EXPECT_TRUE(items[FrmSysTray::mRestore].enabled);
        EXPECT_FALSE(items[FrmSysTray::mMinimize].enabled);
    }
}

TEST(MessengerSysTray, FlagsHoldBackRestoreAndTheMenu)
{
    struct Case
    {
        const char* name;
        std::function<void(Tray&)> set;
        bool leftUpRestores;
        bool doubleClickRestores;
        bool menu;
    };
    // Four of the flags block both ways of restoring but leave the menu. SD differs: a single
    // click still restores, while the double click and the menu are held back.
    const Case cases[] = {
        {"none", [](Tray&) {}, true, true, true},
        {"CS", [](Tray& t) { t.cs.hold(t.f.state().CS); }, false, false, true},
        {"CNM", [](Tray& t) { t.f.state().CNM = true; }, false, false, true},
        {"MS", [](Tray& t) { t.host.flags.MS = true; }, false, false, true},
        {"MA", [](Tray& t) { t.host.flags.MA = true; }, false, false, true},
        {"SD", [](Tray& t) { t.host.flags.SD = true; }, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const int message :
             {systray::kLeftButtonUp, systray::kLeftDoubleClick, systray::kRightButtonUp}) {
            // A new tray for each message, so a form restored by one click cannot affect the next
            // check.
            Tray t;
            c.set(t);
            t.tray.mouseMessage(message);
            const bool restored = t.form.visible;
            if (message == systray::kLeftButtonUp) {
                EXPECT_EQ(restored, c.leftUpRestores);
            }
            if (message == systray::kLeftDoubleClick) {
                EXPECT_EQ(restored, c.doubleClickRestores);
            }
            EXPECT_EQ(!t.f.t.popupMenu.shown.empty(), message == systray::kRightButtonUp && c.menu);
            // Any flag makes the tooltip the diagnostic text.
            EXPECT_EQ(t.tray.Tooltip().startsWith("CS="), std::string(c.name) != "none");
        }
    }
}

TEST(MessengerSysTray, RestoreTakesTheRememberedState)
{
    Tray t;
    // The remembered value 2 stands for maximised; 0, checked at the end, is the normal state.
    t.f.state().main_window_state = 2;
    t.tray.mouseMessage(systray::kLeftButtonUp);
    EXPECT_TRUE(t.form.visible);
    EXPECT_EQ(t.form.states, Qt::WindowMaximized);
    EXPECT_EQ(t.form.calls, QStringList({"front"}));
    // Already shown: brought forward and activated.
    t.tray.mouseMessage(systray::kLeftButtonUp);
    // The list covers both clicks: "front" is from the first, and the second adds "activate".
    EXPECT_EQ(t.form.calls, QStringList({"front", "activate"}));
    // A resize remembers every state but minimised.
    t.form.states = Qt::WindowNoState;
    t.tray.FSys_Resize();
    t.form.states = Qt::WindowMinimized;
    t.tray.FSys_Resize();
    // The normal state replaced the 2, and the minimised resize after it left the 0 alone.
    EXPECT_EQ(t.f.state().main_window_state, 0);
}

TEST(MessengerSysTray, MenuItems)
{
    Tray t;
    // Log On and Log Off write to wsConn[0], so the entry has to exist.
    t.f.state().wsConn.assign(1, connection_record());
    // Profile types 1 and 2 end up in the users grid, type 0 in the assets grid.
    t.f.run(Db::System, "INSERT INTO c_users (public_id, account_name, profile_type) VALUES "
                        "('C001', 'Client', 1), ('W001', 'Worker', 0), ('W002', 'Walker', 2)");
    localdb::TreeState users, assets;
    localdb::GridState usersGrid, assetsGrid;
    t.tray.setAddressBook({&users, &assets, &usersGrid, &assetsGrid});
    t.f.t.popupMenu.choices = {FrmSysTray::mSys_logoff};
    t.tray.mouseMessage(systray::kRightButtonUp);
    EXPECT_TRUE(t.f.state().wsConn[0].manual_offline);
    // Logging off also reloads the address book, and the host is told of that after the log-off.
    EXPECT_EQ(t.host.calls, QStringList({"ws_logon_logoff 0", "address_book_changed"}));
    // One title row and two users.
    ASSERT_EQ(usersGrid.rowCount(), 3);
    EXPECT_EQ(usersGrid.text(1, 0), "Client");
    EXPECT_EQ(usersGrid.text(2, 0), "Walker");
    EXPECT_EQ(usersGrid.rowHeight(1), 400);
    ASSERT_EQ(assetsGrid.rowCount(), 2);
    EXPECT_EQ(assetsGrid.text(1, 0), "Worker");

    t.f.t.popupMenu.choices = {FrmSysTray::mSys_logon};
    t.tray.mouseMessage(systray::kRightButtonUp);
    EXPECT_FALSE(t.f.state().wsConn[0].manual_offline);

    // The form starts out minimised, so it is set to maximised here; otherwise the Minimize check
    // further down would prove nothing.
    t.form.states = Qt::WindowMaximized;
    t.f.t.popupMenu.choices = {FrmSysTray::mNew_message};
    t.tray.mouseMessage(systray::kRightButtonUp);
    EXPECT_EQ(t.newMessages, 1);
    // Opening a new message leaves the window state alone.
    EXPECT_EQ(t.form.states, Qt::WindowMaximized);

    t.f.t.popupMenu.choices = {FrmSysTray::mMinimize};
    t.tray.mouseMessage(systray::kRightButtonUp);
    EXPECT_EQ(t.form.states, Qt::WindowMinimized);
    EXPECT_FALSE(t.form.visible);

    t.f.t.popupMenu.choices = {FrmSysTray::mExit};
    t.tray.mouseMessage(systray::kRightButtonUp);
    EXPECT_EQ(t.f.state().exit_requested, -1);
    EXPECT_EQ(t.host.calls.last(), "exit_app_Click");
    // The timer has to stop along with the removal, since a tick can bring a removed icon back.
    EXPECT_EQ(t.tray.trayState(), systray::Removed);
    EXPECT_FALSE(t.tray.timerActive());
}

TEST(MessengerSysTray, RegistrationModeLeavesTheTooltipToTheFirstMouseMessage)
{
    Tray t;
    t.f.state().registration_mode = true;
    // The fixture's own tray was loaded before the flag was set, so a second one is loaded under
    // it. Its callback may be empty because no new message is chosen here.
    FrmSysTray fresh(t.f.state(), t.f.access, t.host, {});
    fresh.Form_Load();
    // The tooltip starts empty but keeps its full length: a null character and 63 spaces.
    EXPECT_EQ(fresh.Tooltip(), QString(QChar(0)) + QString(63, ' '));
    fresh.mouseMessage(512);
    // 37 is the length of the visible text; the padding after it is not compared.
    EXPECT_EQ(fresh.Tooltip().left(37), "Operator One connected to Main server");
}

TEST(MessengerSysTray, TrayIconAndInterval)
{
    Tray t;
    t.tray.setInterval(250);
    EXPECT_EQ(t.tray.Interval(), 250);
    QPixmap blue(16, 16);
    blue.fill(Qt::blue);
    // A picture stays: the timer stops so no tick puts the connection picture back.
    t.tray.setTrayIcon(QIcon(blue));
    EXPECT_FALSE(t.tray.timerActive());
    // Samples the middle of the picture to show that the icon is the one just set.
    EXPECT_EQ(t.tray.icon().icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::blue));
    // Either the word "default" or a path without a picture leaves the timer running, so the ticks
    // look after the picture.
    for (const QString& text : {QStringLiteral("default"), QStringLiteral("/no/such/picture.png")}) {
        t.tray.setTrayIcon(text);
        EXPECT_TRUE(t.tray.timerActive()) << text.toStdString();
    }
}
