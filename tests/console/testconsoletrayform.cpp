/*
 * Tests the form that puts the tray's decisions to work: it reads the case lists, settings and
 * host on a tick, drives the icon, and carries out mouse, menu and exit commands. TrayKit builds
 * the form on a fake icon view and a fake host, loads it, and moves a fake clock between direct
 * calls of the tick, so no real timer has to fire. Both fakes write to one Events list, so the
 * order of icon and window actions can be checked across them; tests that do not want the load's
 * own "add" clear the list first. One test uses the real icon view and one a real widget, and the
 * last two look at the drawn pictures.
 */
#include "cases/caseskit.h"
#include "common/cshold.h"
#include "console/ui/trayform.h"
#include "settings/crypto.h"
#include "settings/settings.h"
#include "settings/settingsfakes.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <vector>

using cases_test::CasesKit;

namespace {

// One list of what the tray did to its icon and to the windows around it, in order.
struct Events
{
    QStringList list;
};

// The form owns it once built, and the Events it writes to must outlive it. Pictures from add and
// modify both go into icons, but modify leaves no event: the animation would put one into the list
// on tick after tick and bury the order of the rest.
class FakeIconView final : public TrayIconView
{
public:
    explicit FakeIconView(Events& events, bool isAvailable) : m_events(events), m_available(isAvailable) {}
    bool available() const override { return m_available; }
    void add(const QString& iconKey, const QString& tip) override
    {
        m_events.list << QStringLiteral("add ") + iconKey;
        icons.push_back(iconKey);
        lastTip = tip;
    }
    void modify(const QString& iconKey, const QString& tip) override
    {
        icons.push_back(iconKey);
        lastTip = tip;
    }
    void remove() override { m_events.list << QStringLiteral("remove"); }
    void showBalloon(const TrayBalloon& balloon) override { balloons.push_back(balloon); }

    std::vector<QString> icons;
    QString lastTip;
    std::vector<TrayBalloon> balloons;

private:
    Events& m_events;
    bool m_available;
};

// Answers from plain fields that a test sets, and records what it is asked to do. No call changes
// those answers: a raised console still counts as hidden until the test sets visible, so pop-ups
// repeat.
class FakeTrayHost final : public TrayHost
{
public:
    FakeTrayHost(Events& events, AppState& state) : m_events(events), m_state(state) {}
    bool serverConnected() override { return connected; }
    bool fileArriving() override { return SD; }
    bool consoleVisible() override { return visible; }
    bool consoleMinimised() override { return minimised; }
    // The operator puts the console away again at once.
    void raiseConsole(ConsoleRaise how) override { raises.push_back({m_state.clock->monotonicMs(), how}); }
    void maximiseConsole() override { m_events.list << QStringLiteral("maximise"); }
    void restoreConsole() override { m_events.list << QStringLiteral("restore"); }
    void minimiseConsole() override { m_events.list << QStringLiteral("minimise"); }
    void showSmallPopup() override { ++smallPopups; }
    void stopAlarmPlayer() override { m_events.list << QStringLiteral("stopAlarmPlayer"); }
    // Writes down the value at the moment of the call, which shows whether the exit was marked
    // before the host window was unloaded.
    void unloadHostWindow() override
    {
        m_events.list << QStringLiteral("unloadHostWindow exit_requested=%1").arg(m_state.exit_requested);
    }
    void unloadConsole() override { m_events.list << QStringLiteral("unloadConsole"); }
    void quit() override { m_events.list << QStringLiteral("quit"); }

    bool connected = true;
    bool SD = false;
    bool visible = false;
    bool minimised = false;
    std::vector<std::pair<qint64, ConsoleRaise>> raises;
    int smallPopups = 0;

private:
    Events& m_events;
    AppState& m_state;
};

// Available and NoTray both give the form a view and differ in what available() answers; Absent
// gives it a null pointer.
enum class View
{
    Available,
    NoTray,
    Absent
};

struct TrayKit
{
    // The form takes ownership of the view, and the kit keeps a borrowed pointer to look into it.
    // That pointer stays null for View::Absent, so a test that uses this kind must check it first.
    explicit TrayKit(View kind = View::Available)
    {
        kit.state.wsConn.front().server_name = QStringLiteral("Main");
        std::unique_ptr<TrayIconView> made;
        if (kind != View::Absent) {
            auto fake = std::make_unique<FakeIconView>(events, kind == View::Available);
            view = fake.get();
            made = std::move(fake);
        }
        tray.emplace(kit.state, kit.lists, host, std::move(made));
        tray->load();
    }

    // Sets the counts of red cases by giving the two grids that many rows; what the rows hold
    // plays no part in these tests.
    void setRed(int unmanaged, int managed = 0)
    {
        fill(kit.lists.caseGrid(CaseLists::RedOpen), unmanaged);
        fill(kit.lists.caseGrid(CaseLists::RedManaged), managed);
    }

    qint64 now() const { return kit.t.clock.monotonicMs(); }

    // Ticks every 25 ms until the monotonic clock reaches endMs; the scenario may change things
    // before each tick.
    void runUntil(qint64 endMs, const std::function<void(qint64)>& scenario = {})
    {
        // The clock moves after the tick, so runUntil(1000) ticks last at 975 and leaves the clock
        // at 1000, where the next call goes on.
        for (; now() < endMs; kit.t.clock.advanceMs(ConsoleTray::kIntervalMs)) {
            if (scenario)
                scenario(now());
            tray->tmrFlash_Timer();
        }
    }

    std::vector<qint64> raiseTimes() const
    {
        std::vector<qint64> times;
        for (const auto& [t, how] : host.raises)
            times.push_back(t);
        return times;
    }

    // The order of these members matters: the host takes references to the two above it, and the
    // form, declared last, is destroyed first, while the state, events and host it was given still
    // exist.
    CasesKit kit;
    Events events;
    FakeTrayHost host{events, kit.state};
    FakeIconView* view = nullptr;
    std::optional<FrmSysTrayZRV> tray;

private:
    static void fill(GridModel& grid, int rows)
    {
        // An unchanged count leaves the grid alone, so a scenario can call setRed before each tick
        // without rebuilding the rows.
        if (grid.entries() == rows)
            return;
        grid.clearRows();
        for (int i = 0; i < rows; ++i)
            grid.appendRow(
                {QStringLiteral("d"), QStringLiteral("n"), QStringLiteral("a"), QString::number(i)});
    }
};

QString tip(const QString& server)
{
    return (QStringLiteral("Wendrel Dovrane,2.7.1017, ") + server).leftJustified(64, QLatin1Char(' '));
}

} // namespace

TEST(ConsoleTrayForm, TickTableDrivesTheIconAndTheConsole)
{
    struct Case
    {
        const char* name;
        qint64 redFromMs;
        bool connected;
        bool silent;
        bool mini;
        bool citrix;
        std::optional<qint64> firstRaise;
        bool smallPopups;
        bool animates;
        size_t balloons;
        // Null where the last picture depends on how far the animation has come.
        const char* lastIcon;
    };
    const Case cases[] = {
        {"start-up with a red case", 0, true, false, false, false, 6000, false, true, 1, nullptr},
        {"first case while hidden", 10300, true, false, false, false, 11000, false, true, 1, nullptr},
        {"No Auto Popup", 0, true, true, false, false, std::nullopt, false, false, 0, "imlZRV1"},
        {"offline", 0, false, false, false, false, std::nullopt, false, false, 0, "wembOff"},
        {"small notification", 0, true, true, true, false, std::nullopt, true, true, 1, nullptr},
        {"Citrix", 0, true, false, false, true, 6000, false, false, 0, "imlZRV1"},
    };
    for (const Case& c : cases) {
        TrayKit k;
        k.host.connected = c.connected;
        k.kit.state.appSettings.silentmodeActive = c.silent;
        k.kit.state.appSettings.lw_red_miniMode = c.mini;
        k.kit.state.citrix_mode = c.citrix;
        // Twelve seconds take in the latest first raise, at 11000, and end before a second
        // balloon, due 30 s after the first.
        k.runUntil(12000, [&](qint64 t) { k.setRed(t >= c.redFromMs ? 1 : 0); });

        const std::vector<qint64> raises = k.raiseTimes();
        if (c.firstRaise) {
            ASSERT_FALSE(raises.empty()) << c.name;
            EXPECT_EQ(raises.front(), *c.firstRaise) << c.name;
            EXPECT_EQ(k.host.raises.front().second, ConsoleRaise::MaximiseAndRaise) << c.name;
        } else {
            EXPECT_TRUE(raises.empty()) << c.name;
        }
        EXPECT_EQ(k.host.smallPopups > 0, c.smallPopups) << c.name;
        // Leaves out the picture added by the load. Offline it would stand in the set beside
        // "wembOff", and the two keys would pass for an animation.
        const std::set<QString> icons(k.view->icons.begin() + 1, k.view->icons.end());
        EXPECT_EQ(icons.size() > 1, c.animates) << c.name;
        EXPECT_EQ(k.view->balloons.size(), c.balloons) << c.name;
        if (c.lastIcon) {
            EXPECT_EQ(k.view->icons.back(), QLatin1String(c.lastIcon)) << c.name;
        }
        EXPECT_EQ(k.view->lastTip, tip(QStringLiteral("Main"))) << c.name;
    }
}

TEST(ConsoleTrayForm, BalloonsOverAMinute)
{
    // A steady count: one at the start and one 30 s on.
    TrayKit steady;
    steady.host.visible = true;
    steady.setRed(2, 1);
    // The balloons come at 0 and 30000. A third would be due at 60000, which is not ticked.
    steady.runUntil(60000);
    ASSERT_EQ(steady.view->balloons.size(), 2u);
    EXPECT_EQ(steady.view->balloons.front(),
              (TrayBalloon{QStringLiteral("\r\n2 UnManaged Red Alert  \r\n1 Managed Red Alert\r\n "),
                           QStringLiteral("Wendrel Dovrane"), 1, 30000}));

    // A count that changes every second: one every 5 s.
    TrayKit rising;
    rising.host.visible = true;
    rising.runUntil(60000, [&](qint64 t) { rising.setRed(int(t / 1000) + 1); });
    EXPECT_EQ(rising.view->balloons.size(), 12u);
}

TEST(ConsoleTrayForm, EpisodeEndPutsTheIconBackAtImageOne)
{
    // Removing and adding the icon is what takes a balloon still showing away.
    TrayKit k;
    k.host.visible = true;
    k.events.list.clear();
    // The last tick with a case is at 1000, as 1010 falls between two ticks, and the one at 1025
    // ends the episode. The ticks from there to 3000 must add no second pair of events.
    k.runUntil(3000, [&](qint64 t) { k.setRed(t < 1010 ? 1 : 0); });
    EXPECT_EQ(k.events.list, (QStringList{QStringLiteral("remove"), QStringLiteral("add imlZRV1")}));
    EXPECT_EQ(k.view->icons.back(), QStringLiteral("imlZRV1"));
}

// A missing tray is logged and stops nothing: the load finishes, the timer runs and the pop-up
// comes on time, with an unavailable view as with none. A view that reports no tray is still told
// to add its icon.
TEST(ConsoleTrayForm, LoadAddsTheIconAndLogsWhetherATrayExists)
{
    const struct
    {
        View view;
        bool error;
    } cases[] = {{View::Available, false}, {View::NoTray, true}, {View::Absent, true}};
    for (const auto& c : cases) {
        TrayKit k(c.view);
        QStringList expected{QStringLiteral("FrmSysTrayZRV() Form_Load"),
                             QStringLiteral("FrmSysTrayZRV() Form_Load Finished")};
        // The error comes after the "Finished" line, and the lists are compared in order.
        if (c.error)
            expected << QStringLiteral("FrmSysTrayZRV() Form_Load Error = no system tray is available");
        EXPECT_EQ(k.kit.t.logTexts().filter(QStringLiteral("FrmSysTrayZRV")), expected);
        EXPECT_TRUE(k.tray->timerActive());
        if (k.view) {
            EXPECT_EQ(k.events.list, QStringList{QStringLiteral("add imlZRV1")});
            // The load sets this short tip; the version and the server come with the first tick.
            EXPECT_EQ(k.view->lastTip, QStringLiteral("Wendrel"));
        }

        // Without an icon the tick still pops the console up.
        k.setRed(1);
        k.runUntil(7000);
        EXPECT_EQ(k.raiseTimes(), (std::vector<qint64>{6000}));
    }
}

// The desktop's icon has its picture before it is shown, at the load and when it comes back after
// a session bounce: Qt shows no icon without one, and says so on every start. Each way starts
// from an icon never shown, since one shown once keeps its picture.
TEST(ConsoleTrayForm, TheIconIsNeverShownWithoutItsPicture)
{
    // Static because Qt takes the handler as a plain function pointer: the lambda can capture
    // nothing, so a local list would be out of its reach.
    static QStringList messages;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { messages << text; });
    const std::pair<const char*, void (*)(FrmSysTrayZRV&)> ways[] = {
        {"load", [](FrmSysTrayZRV& tray) { tray.load(); }},
        {"session bounce",
         [](FrmSysTrayZRV& tray) {
             tray.hideForSessionBounce();
             tray.restoreTray();
         }},
    };
    for (const auto& [name, show] : ways) {
        SCOPED_TRACE(name);
        messages.clear();
        {
            // A new form and view for each way, destroyed before the messages are read, so
            // anything Qt says as they go is checked too.
            CasesKit kit;
            TrayHost host;
            FrmSysTrayZRV tray(kit.state, kit.lists, host, systemTrayIconView());
            show(tray);
        }
        EXPECT_EQ(messages.filter(QStringLiteral("QSystemTrayIcon")).join(QLatin1Char('\n')).toStdString(),
                  "");
    }
    // Puts the earlier handler back, or the messages of later tests would end up in this list. The
    // check in the loop is an EXPECT, so this line is reached even when it fails.
    qInstallMessageHandler(previous);
}

TEST(ConsoleTrayForm, SessionBounceReconnectAndRestart)
{
    TrayKit k;
    k.setRed(1);
    k.host.visible = true;
    // The ticks from 0 to 975 are 40: two cycles of 19 and two more, which leaves the animation at
    // picture 3.
    k.runUntil(1000);
    k.events.list.clear();

    k.tray->hideForSessionBounce();
    EXPECT_FALSE(k.tray->timerActive());
    EXPECT_EQ(k.events.list, QStringList{QStringLiteral("remove")});

    // The icon comes back where the animation stood, and the animation goes on.
    const QString before = k.view->icons.back();
    k.tray->restoreTray();
    EXPECT_TRUE(k.tray->timerActive());
    EXPECT_EQ(k.events.list.last(), QStringLiteral("add ") + before);
    // Four more ticks lead from picture 3 to 7. A run of exactly one cycle would end on the
    // picture it began with and prove nothing.
    k.runUntil(1100);
    EXPECT_NE(k.view->icons.back(), before);

    // A second load while loaded does nothing; after the restart's stop it loads afresh.
    k.tray->load();
    k.tray->stopForRestart();
    EXPECT_FALSE(k.tray->timerActive());
    EXPECT_EQ(k.events.list.last(), QStringLiteral("remove"));
    k.tray->load();
    EXPECT_TRUE(k.tray->timerActive());
    EXPECT_EQ(k.events.list.last(), QStringLiteral("add imlZRV1"));
    // Counts whole texts, so the "Finished" lines are left out. Three calls of load, the kit's own
    // among them, leave two lines, because the one made while loaded did nothing.
    EXPECT_EQ(k.kit.t.logTexts().count(QStringLiteral("FrmSysTrayZRV() Form_Load")), 2);

    // The fresh form's first pop-up waits for the sixth second again.
    k.host.visible = false;
    // Moves on to the next whole second, here from 1100 to 2000. Pop-ups fall on whole seconds, so
    // from a time in between the first one would not come exactly 6000 ms later.
    k.kit.t.clock.advanceMs(1000 - k.now() % 1000);
    const qint64 reloaded = k.now();
    // Long enough for the first pop-up, at 8000, and too short for the next, six seconds after it.
    k.runUntil(reloaded + 7000);
    EXPECT_EQ(k.raiseTimes(), (std::vector<qint64>{reloaded + 6000}));
}

TEST(ConsoleTrayForm, MouseAndMenu)
{
    TrayKit k;
    auto& menu = k.kit.t.popupMenu;

    // A click brings the console up: maximised while hidden or minimised, else activated.
    const struct
    {
        TrayMouse mouse;
        bool visible;
        bool minimised;
        ConsoleRaise how;
    } clicks[] = {
        {TrayMouse::LeftButtonDown, false, false, ConsoleRaise::MaximiseAndRaise},
        {TrayMouse::LeftDoubleClick, true, true, ConsoleRaise::MaximiseAndRaise},
        {TrayMouse::LeftButtonDown, true, false, ConsoleRaise::Activate},
    };
    for (const auto& c : clicks) {
        k.host.visible = c.visible;
        k.host.minimised = c.minimised;
        k.host.raises.clear();
        k.tray->trayMouse(c.mouse);
        ASSERT_EQ(k.host.raises.size(), 1u);
        EXPECT_EQ(k.host.raises.front().second, c.how);
    }

    // "&Restore" idles while CS or CNM; no menu at all while a file arrives.
    const struct
    {
        bool CS;
        bool CNM;
        bool SD;
        bool menu;
        bool restores;
    } states[] = {
        {false, false, false, true, true},
        {true, false, false, true, false},
        {false, true, false, true, false},
        {false, false, true, false, false},
    };
    for (const auto& s : states) {
        // Declared outside the if, so that the hold lasts through the click further down.
        CsHold dialogOpen;
        if (s.CS)
            dialogOpen.hold(k.kit.state.CS);
        k.kit.state.CNM = s.CNM;
        k.host.SD = s.SD;
        // Starts at 2, so that the 0 written by a restore can be told from a state left alone.
        k.kit.state.main_window_state = 2;
        k.events.list.clear();
        menu.shown.clear();
        // A choice is a position in the menu with separators counted, so 3 is "&Restore".
        menu.choices = {3};
        k.tray->trayMouse(TrayMouse::RightButtonUp);
        EXPECT_EQ(menu.shown.size(), s.menu ? 1u : 0u);
        EXPECT_EQ(k.events.list, s.restores ? QStringList{QStringLiteral("restore")} : QStringList{});
        EXPECT_EQ(k.kit.state.main_window_state, s.restores ? 0 : 2);
    }
    k.kit.state.CNM = false;
    k.host.SD = false;

    // The other items, and "Remember Me" ticked by the saved setting.
    k.events.list.clear();
    menu.shown.clear();
    // Used up in turn, one for each menu: maximise, minimise, "Remember Me", and then -1 for a
    // menu left with nothing chosen, opened to look at its check mark.
    menu.choices = {2, 4, 0, -1};
    for (int i = 0; i < 4; ++i)
        k.tray->trayMouse(TrayMouse::RightButtonUp);
    EXPECT_EQ(k.events.list, (QStringList{QStringLiteral("maximise"), QStringLiteral("minimise")}));
    ASSERT_EQ(menu.shown.size(), 4u);
    EXPECT_EQ(menu.shown[0].menuName, QStringLiteral("mPopupMenu"));
    QStringList captions;
    for (const PopupMenu::Item& item : menu.shown[0].items)
        captions << item.caption;
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Remember Me"), QString(), QStringLiteral("Ma&ximize"),
                                     QStringLiteral("&Restore"), QStringLiteral("&Minimize"), QString(),
                                     QStringLiteral("&Exit")}));
    // The third menu was put together before its own choice switched the setting, so its mark is
    // still off; the fourth shows the new state.
    EXPECT_FALSE(menu.shown[2].items[0].checked);
    EXPECT_TRUE(menu.shown[3].items[0].checked);
    // Clears the value in memory, so that a true after the load can have come only from the saved
    // settings.
    k.kit.state.appSettings.loginremember = false;
    cls_settings(k.kit.state).settings_load();
    EXPECT_TRUE(k.kit.state.appSettings.loginremember);

    // Only a state that is not minimised is remembered.
    const struct
    {
        Qt::WindowStates states;
        qint16 remembered;
    } resizes[] = {
        {Qt::WindowMaximized, 2},
        {Qt::WindowMinimized, 2},
        {Qt::WindowNoState, 0},
        {Qt::WindowMinimized | Qt::WindowMaximized, 0},
    };
    // The rows build on one another: minimising leaves the 2 of the maximised state and later the
    // 0 of the normal one. The last row shows that the minimised flag decides even when the
    // maximised flag is set beside it.
    for (const auto& r : resizes) {
        k.tray->FSysZRV_Resize(r.states);
        EXPECT_EQ(k.kit.state.main_window_state, r.remembered);
    }
}

// "Remember Me" keeps the password of the login in use in the settings file while it is on, and
// none while it is off; the user name stays either way.
TEST(ConsoleTrayForm, RememberMeKeepsThePasswordOnlyWhileItIsOn)
{
    TrayKit k;
    AppState& state = k.kit.state;
    state.login_request.password = QStringLiteral("pw 7");
    state.appSettings.loginusername = QStringLiteral("6F70");
    // Switches the setting through the menu, then reads back what was saved, not what is in
    // memory. The password is stored encrypted and written as hex, so it is undone in reverse: hex
    // to text first, then decrypt.
    const auto rememberMe = [&] {
        k.kit.t.popupMenu.choices = {0};
        k.tray->trayMouse(TrayMouse::RightButtonUp);
        return std::pair{testing_support::iniValue(state, "loginremember"),
                         modFunctions::decrypt(
                             *state.log, state.appSettings.crypto,
                             modFunctions::hex_to_text(testing_support::iniValue(state, "loginpassword")))};
    };
    // The setting starts off, so the first choice turns it on, saved as "-1", and the second turns
    // it off again, saved as "0".
    EXPECT_EQ(rememberMe(), std::pair(QStringLiteral("-1"), QStringLiteral("pw 7")));
    EXPECT_EQ(rememberMe(), std::pair(QStringLiteral("0"), QString()));
    // Looks at the stored text itself, since the pair above shows only what decrypting makes of
    // it.
    EXPECT_EQ(testing_support::iniValue(state, "loginpassword"), QString());
    EXPECT_EQ(testing_support::iniValue(state, "loginusername"), QStringLiteral("6F70"));
}

// The state the composer and the messaging tray bring the console back in follows the console
// window itself, not only the menu's "&Restore"; minimising leaves it as it was.
TEST(ConsoleTrayForm, RemembersTheConsolesWindowStateAsItChanges)
{
    TrayKit k;
    QWidget console;
    k.tray->setFSysZRV(&console);
    console.show();
    const struct
    {
        void (QWidget::*show)();
        // Minimising comes once after 2 and once after 0, to show that it keeps the value before
        // it and has none of its own.
        qint16 remembered;
    } changes[] = {
        {&QWidget::showMaximized, 2}, {&QWidget::showMinimized, 2}, {&QWidget::showNormal, 0},
        {&QWidget::showMinimized, 0}, {&QWidget::showMaximized, 2},
    };
    for (const auto& change : changes) {
        (console.*change.show)();
        // Lets Qt deliver the events of the state change before the remembered value is read.
        QApplication::processEvents();
        EXPECT_EQ(k.kit.state.main_window_state, change.remembered);
    }
    // The widget is declared after the kit and so destroyed before it; letting go here also keeps
    // the form from following a window that is gone.
    k.tray->setFSysZRV(nullptr);
    console.showNormal();
    EXPECT_EQ(k.kit.state.main_window_state, 2) << "a console no longer followed";
}

TEST(ConsoleTrayForm, ExitRunsInOrderFromTheMenuAndFromTheTick)
{
    // The icon goes first and quit comes last. The -1 shows that exit_requested is already set
    // when the host window unloads.
    const QStringList order{QStringLiteral("remove"), QStringLiteral("stopAlarmPlayer"),
                            QStringLiteral("unloadHostWindow exit_requested=-1"),
                            QStringLiteral("unloadConsole"), QStringLiteral("quit")};

    TrayKit menu;
    menu.events.list.clear();
    // Position 6 is "&Exit", with the two separators counted.
    menu.kit.t.popupMenu.choices = {6};
    menu.tray->trayMouse(TrayMouse::RightButtonUp);
    EXPECT_EQ(menu.events.list, order);
    EXPECT_FALSE(menu.tray->timerActive());
    EXPECT_EQ(menu.kit.t.logTexts().last(), QStringLiteral("mExit_Click"));

    // The console's close question in Citrix mode leaves the end to the next tick.
    TrayKit tick;
    tick.runUntil(100);
    tick.events.list.clear();
    tick.kit.state.exit_requested = -1;
    // The tick finds the request and takes the same way out as the menu. Its own log line
    // therefore stands just before the one from the menu's handler.
    tick.tray->tmrFlash_Timer();
    EXPECT_EQ(tick.events.list, order);
    EXPECT_FALSE(tick.tray->timerActive());
    const QStringList logged = tick.kit.t.logTexts();
    EXPECT_EQ(logged.mid(logged.size() - 2),
              (QStringList{QStringLiteral("Critrix Unloading, Terminating Application"),
                           QStringLiteral("mExit_Click")}));
}

TEST(ConsoleTrayForm, EveryIconKeyHasItsOwnPictureAndTheRedFramesFade)
{
    std::set<QByteArray> pictures;
    QStringList keys{QStringLiteral("wembOff")};
    for (int frame = 1; frame <= ConsoleTray::kImages; ++frame)
        keys << QStringLiteral("imlZRV%1").arg(frame);
    for (const QString& key : keys) {
        const QImage image = trayIconImage(key);
        // Equal pictures fall together in the set, so two keys with the same pixels would leave it
        // smaller than the list of keys.
        pictures.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    }
    EXPECT_EQ(pictures.size(), size_t(keys.size()));

    // A point of the ring: the fainter the red, the more of the white behind it shows.
    int lastGreen = -1;
    // Picture 1 is not part of the fade, so the loop starts at 2. White has full green and pure
    // red has none, so green that rises from picture to picture means fainter red.
    for (int frame = 2; frame <= ConsoleTray::kImages; ++frame) {
        const int green = qGreen(trayIconImage(QStringLiteral("imlZRV%1").arg(frame)).pixel(16, 5));
        EXPECT_GT(green, lastGreen) << frame;
        lastGreen = green;
    }
}

TEST(ConsoleTrayForm, TheReportLogoIsTheRedBeaconScaledUp)
{
    // A size of 48 is one and a half times 32, so the ring's point (16, 5) moves to (24, 7.5),
    // which is read at row 8.
    const QImage logo = logoImage(48);
    ASSERT_EQ(logo.size(), QSize(48, 48));
    EXPECT_EQ(qAlpha(logo.pixel(0, 0)), 0);
    // The top of the ring, where the tray's 32-pixel picture has it at (16, 5).
    const QRgb ring = logo.pixel(24, 8);
    // Much red with little green tells the ring from the white behind it, which is high in both.
    EXPECT_GT(qRed(ring), 150);
    EXPECT_LT(qGreen(ring), 50);
}
