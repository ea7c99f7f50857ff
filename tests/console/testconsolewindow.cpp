/*
 * Drives the console window by calling its handlers directly and compares what follows in its
 * widgets, the shared state, the saved settings and the recorded calls to its services. A test
 * usually fills the state and the case lists through the kit, runs Form_Load or a single handler,
 * and then finds child widgets by object name. Where a case must be on show, a CaseSelection joins
 * the lists to the window. Layout figures are in twips, 15 to a pixel, and positions or painted
 * pixels are read only once the window is shown and sized and its events are processed.
 */
#include "cases/caseskit.h"
#include "console/caseselection.h"
#include "console/consoleservices.h"
#include "console/tonewebserver.h"
#include "console/ui/consolewindow.h"
#include "console/ui/mediaplayer.h"
#include "messages/codes.h"
#include "settings/settingsfakes.h"
#include "settings/ui/formtranslator.h"
#include "support/nullsink.h"
#include "support/ownclock.h"
#include "support/widgetsupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>

#include <algorithm>
#include <gtest/gtest.h>

using namespace cases_test;
using testing_support::FakeMenus;
using testing_support::FakeSqlLink;
using Answer = Prompt::Answer;

namespace {

// Counts the requests and moves no window, so a test can tell a raise that was asked for from one
// that was left out.
struct RecordingOrder final : WindowOrder
{
    void raiseOnce(QWidget&) override { ++raises; }
    int raises = 0;
};

// One list serves both toolbars, so it also shows the order in which their commands arrived.
struct RecordingReports final : ConsoleReports
{
    void print_case() override { calls << "print_case"; }
    void print_case_list() override { calls << "print_case_list"; }
    void show_send_mail() override { calls << "show_send_mail"; }
    QStringList calls;
};

struct RecordingTelephony final : ConsoleTelephony
{
    void sip_initialise() override { calls << "sip_initialise"; }
    void show_sip_settings() override { calls << "show_sip_settings"; }
    void clear_media_grid() override { calls << "clear_media_grid"; }
    QStringList calls;
};

struct RecordingMessaging final : ConsoleMessaging
{
    void toolbar_refresh() override { ++refreshes; }
    // Keeps the tree and its condition as one string, "tree_assets: WHERE profile_type = 3" for
    // instance, so a single comparison covers which tree was filled and with what.
    void update_users_tree_view(const QString& tree, const QString& condition) override
    {
        trees << tree + ": " + condition;
    }
    int refreshes = 0;
    QStringList trees;
};

// The translation pass as a language pack with its own caption for the red tab.
struct RenamingTranslator final : FormTranslator
{
    void process_form(QWidget& form) override
    {
        // Changes only the caption of tab 0. The other tabs keep theirs, so a test can see a
        // translated and an untranslated caption side by side.
        if (auto* tabs = form.findChild<QTabWidget*>("tsAlerts"))
            tabs->setTabText(0, "Rot offen");
    }
};

// Notes whether the console had finished loading when the alarm was asked for.
struct LoadWatchingAlarm final : AlarmRequests
{
    explicit LoadWatchingAlarm(const AppState& s) : state(s) {}
    void set_alarm(const QString& file, bool play, bool repeat, bool terminate) override
    {
        // Both lists grow by one in each call, so the same index in calls and loadedAtCall speaks
        // of the same request. The flag is copied here because it may have changed by the time the
        // test looks.
        calls.push_back({file, play, repeat, terminate});
        loadedAtCall.push_back(state.console_loaded);
    }
    const AppState& state;
    std::vector<AlarmCall> calls;
    std::vector<bool> loadedAtCall;
};

// The window takes references to the members above it, so it must stay the last object declared:
// members are built in order of declaration, whatever the initialiser list says, and destroyed in
// reverse. The tray is asked for through a lambda, so a test may change trayAvailable after the
// window is built.
struct ConsoleKit
{
    explicit ConsoleKit(FormTranslator* translator = nullptr)
        : window(k.state, {k.lists, k.access, alarm, reports, telephony, messaging, registers, order, menus,
                           sqlLink, translator, [this] { return trayAvailable; }})
    {
    }

    CasesKit k;
    LoadWatchingAlarm alarm{k.state};
    RecordingReports reports;
    RecordingTelephony telephony;
    RecordingMessaging messaging;
    ConsoleRegisters registers;
    RecordingOrder order;
    FakeMenus menus;
    FakeSqlLink sqlLink;
    bool trayAvailable = true;
    frmZRVConsole window;

    // The object name of a toolbar action is the key its click handler takes, so one string serves
    // both. An unknown name gives null, as it does for tabs and grids.
    QAction* button(const char* key) { return window.findChild<QAction*>(key); }
    QTabWidget* tabs(const char* name) { return window.findChild<QTabWidget*>(name); }
    QTableView* grid(const char* name) { return window.findChild<QTableView*>(name); }
};

TEST(ConsoleWindow, CaptionNamesProductServerTunnelLinkAndFolder)
{
    testing_support::TestState t;
    AppState& s = t.state;
    EXPECT_FALSE(consoleCaption(s)) << "no connection table: the caption stays";
    // One row with empty fields is enough for a caption. The separators stay, so it reads ",  [:]"
    // where the name, address and port would stand.
    s.wsConn.resize(1);
    s.appSettings.SysPath = "C:\\Data\\";
    EXPECT_EQ(consoleCaption(s), "Wendrel Dovrane - Version 2.7.1017,  [:] - 0 C:\\Data\\");
    s.wsConn[0].server_name = "Main";
    s.wsConn[0].server_ip = "10.0.0.5";
    s.wsConn[0].server_port = "900";
    s.appSettings.ssh.enabled = true;
    EXPECT_EQ(consoleCaption(s),
              "Wendrel Dovrane - Version 2.7.1017, Main[SSH] [10.0.0.5:900] - 0 C:\\Data\\");
}

TEST(ConsoleWindow, ActivationSetsButtonsAndRaisesUnlessTheCheckIsOpen)
{
    // Each row gives the state before activation, then the buttons, the silent mode and the number
    // of raises expected after it. In the second row the profile has no silent messages, so the
    // popup button goes off and silent mode is cleared.
    const struct
    {
        bool found, silentMessages, sipDisabled, checkShowing;
        bool autopopupEnabled, sipEnabled, silentAfter;
        int raises;
    } cases[] = {
        {true, true, false, false, true, true, true, 1},
        {true, false, false, false, false, true, false, 1},
        {true, true, true, true, true, false, true, 0},
        // Without the own profile both buttons keep what they had (disabled here).
        {false, true, false, false, false, false, true, 1},
    };
    for (const auto& c : cases) {
        ConsoleKit kit;
        AppState& s = kit.k.state;
        // Both buttons start disabled, so an enabled one can only come from the activation, and
        // the row without a profile can show that they were left alone.
        kit.button("autopopup")->setEnabled(false);
        kit.button("sip")->setEnabled(false);
        s.lUser.found = c.found;
        s.lUser.silent_messages = c.silentMessages;
        s.sip_disabled = c.sipDisabled;
        s.system_check_showing = c.checkShowing;
        // Silent mode starts on, so a row that expects false proves that it was switched off, and
        // the last row that it was not touched.
        s.appSettings.silentmodeActive = true;
        s.wsConn[0].server_name = "Main";
        kit.window.Form_Activate();
        SCOPED_TRACE(::testing::Message() << c.found << c.silentMessages << c.sipDisabled << c.checkShowing);
        EXPECT_EQ(kit.button("autopopup")->isEnabled(), c.autopopupEnabled);
        EXPECT_EQ(kit.button("sip")->isEnabled(), c.sipEnabled);
        EXPECT_EQ(s.appSettings.silentmodeActive, c.silentAfter);
        EXPECT_EQ(kit.order.raises, c.raises);
        // Activation also renews the caption, here with the server name set just before.
        EXPECT_TRUE(kit.window.windowTitle().contains(", Main [:] - 0 "));
    }
}

TEST(ConsoleWindow, AlertDetailsTabFollowsTheSettings)
{
    // The dv_show settings show a tab when true while the dv_hide ones hide it when true, hence
    // the negation in the last two checks.
    const struct
    {
        qint16 idleminutes;
        bool responders, loneworkers, assets, hideAmber, hideWhite;
    } cases[] = {{0, false, false, false, true, true},
                 {5, true, true, true, false, false},
                 {1, true, false, true, true, false}};
    // One window goes through all the rows, so a tab must be able to come back and go again: the
    // lone workers tab is hidden, shown and hidden.
    ConsoleKit kit;
    for (const auto& c : cases) {
        AppSettings& s = kit.k.state.appSettings;
        s.idleminutes = c.idleminutes;
        s.dv_show_responders = c.responders;
        s.dv_show_loneworkers = c.loneworkers;
        s.dv_show_assets = c.assets;
        s.dv_hide_amber = c.hideAmber;
        s.dv_hide_white = c.hideWhite;
        kit.window.process_alertdetails_tab();
        // Zero idle minutes switch the button off; a single minute is enough to allow it.
        EXPECT_EQ(kit.button("idlemode")->isEnabled(), c.idleminutes != 0);
        EXPECT_EQ(kit.tabs("tsAlertDetails")->isTabVisible(1), c.responders);
        EXPECT_EQ(kit.tabs("tsAlertDetails")->isTabVisible(2), c.loneworkers);
        EXPECT_EQ(kit.tabs("tsAlertDetails")->isTabVisible(3), c.assets);
        EXPECT_EQ(kit.tabs("tsAlerts")->isTabVisible(2), !c.hideAmber);
        EXPECT_EQ(kit.tabs("tsAlerts")->isTabVisible(3), !c.hideWhite);
    }
}

TEST(ConsoleWindow, CloseBoxAsksOnlyInCitrixModeAndOtherwiseMinimisesAndHides)
{
    // The answer is empty where no question may appear, and unloads is what requestClose must
    // return. Mode 0 stands for the close box, mode 1 for an unload from code.
    const struct
    {
        bool citrix;
        int unloadMode;
        std::optional<Answer> answer;
        bool unloads;
    } cases[] = {
        {true, 0, Answer::Yes, true},
        {true, 0, Answer::No, false},
        {false, 0, std::nullopt, false},
        // An unload from code asks nothing and is refused unless the program is ending.
        {true, 1, std::nullopt, false},
    };
    for (const auto& c : cases) {
        ConsoleKit kit;
        AppState& s = kit.k.state;
        s.citrix_mode = c.citrix;
        // An answer is queued only where a question is expected, and the count of boxes shown is
        // checked against it, so a question too many or too few fails the row.
        if (c.answer)
            kit.k.t.prompt.answers.push_back(*c.answer);
        kit.window.show();
        const bool unloads = kit.window.requestClose(c.unloadMode);
        SCOPED_TRACE(::testing::Message() << c.citrix << c.unloadMode);
        EXPECT_EQ(unloads, c.unloads);
        ASSERT_EQ(kit.k.t.prompt.shown.size(), c.answer ? 1u : 0u);
        if (c.answer) {
            const auto& box = kit.k.t.prompt.shown.front();
            EXPECT_EQ(box.title, "Exit");
            EXPECT_EQ(box.text, "Exit Dovrane");
            EXPECT_EQ(box.icon, Prompt::Icon::Question);
            // No is the default, so pressing Enter on the box keeps the program running.
            EXPECT_EQ(box.defaultButton, Answer::No);
        }
        EXPECT_EQ(kit.k.t.logTexts().contains("Critrix Unloading"), c.unloads);
        EXPECT_EQ(s.exit_requested != 0, c.unloads);
        // Every refusal hides the window, also when the operator answered No. When the unload is
        // granted, requestClose itself leaves the window as it was.
        EXPECT_EQ(kit.window.isVisible(), c.unloads) << "minimising hides the console";
    }
}

TEST(ConsoleWindow, WithoutATrayMinimisingKeepsTheConsoleInTheTaskBar)
{
    ConsoleKit kit;
    // Set after the kit is built, which works because the window asks through the lambda each
    // time.
    kit.trayAvailable = false;
    kit.window.show();
    EXPECT_FALSE(kit.window.requestClose(0));
    EXPECT_TRUE(kit.window.isVisible());
    EXPECT_TRUE(kit.window.isMinimized());
    // The window is brought back so that the second close has something to minimise. The missing
    // tray is logged for the first of the two closes and not again.
    kit.window.showNormal();
    kit.window.requestClose(0);
    EXPECT_EQ(kit.k.t.logTexts().filter("no system tray").size(), 1);
}

TEST(ConsoleWindow, ResizeAppliesTheLayoutAndKeepsTheShownTab)
{
    ConsoleKit kit;
    kit.window.show();
    // An index other than 0 is chosen, so a layout pass that fell back to the first tab would be
    // noticed, here and after the failed layout below.
    kit.tabs("tsAlerts")->setCurrentIndex(2);
    kit.window.resize(20820 / 15, 11340 / 15);
    QApplication::processEvents();

    ConsoleLayoutInput in;
    in.scaleWidth = 20820;
    in.scaleHeight = 11340;
    // The height of the tab bar depends on font and style, so it is measured and turned into
    // twips. The expected layout is then worked out from the same input as the window's own.
    in.tabHeight = kit.tabs("tsAlerts")->tabBar()->sizeHint().height() * 15;
    const ConsoleGeometry expected = console_layout::resize_form(console_layout::design(), in).geometry;
    EXPECT_EQ(kit.window.geometryTwips(), expected);
    // Twips become whole pixels by cutting off the fraction: 10525 / 15 gives 701 and 10295 / 15
    // gives 686, while 1140 and 3375 divide evenly into 76 and 225.
    EXPECT_EQ(kit.tabs("tsAlertDetails")->geometry(), QRect(10525 / 15, 1140 / 15, 10295 / 15, 3375 / 15));
    EXPECT_EQ(kit.tabs("tsAlerts")->geometry().left(), 60 / 15);
    EXPECT_EQ(kit.tabs("tsAlerts")->width(), 20700 / 15);
    EXPECT_EQ(kit.grid("grid_opencases_alerts_amber")->x(), 7220 / 15);
    EXPECT_EQ(kit.grid("grid_opencases_alerts_amber")->width(), 13380 / 15);
    EXPECT_EQ(kit.grid("grid_opencases_alerts_amber")->columnWidth(5),
              expected.grid_opencases_alerts.columns[5] / 15);
    EXPECT_EQ(kit.tabs("tsAlerts")->currentIndex(), 2);

    // This is 3000 by 2250 twips, too little for some of the parts. The layout must log the error,
    // go on with the others and still keep the shown tab.
    kit.window.resize(200, 150);
    QApplication::processEvents();
    const QStringList texts = kit.k.t.logTexts();
    EXPECT_TRUE(texts.contains("resize_form() error - Invalid property value"));
    EXPECT_EQ(kit.tabs("tsAlerts")->currentIndex(), 2);
    EXPECT_EQ(kit.window.geometryTwips().grid_opencases.width, 7000) << "sizes that fit are still applied";
}

TEST(ConsoleWindow, TogglesTwiceComeBackAndSaveEachTime)
{
    ConsoleKit kit;
    AppState& s = kit.k.state;
    // Looks the setting up anew at each call, so it tells what was saved and not what the state
    // holds in memory.
    const auto saved = [&s] { return testing_support::iniValue(s, "autologoffActive"); };
    kit.window.tbrMain_ButtonClick("idlemode");
    EXPECT_TRUE(s.appSettings.autologoffActive);
    EXPECT_EQ(s.toolbar_states[6], 1);
    EXPECT_TRUE(kit.button("idlemode")->isChecked());
    // A true setting is saved as -1 and a false one as 0.
    EXPECT_EQ(saved(), "-1");
    kit.window.tbrMain_ButtonClick("idlemode");
    EXPECT_FALSE(s.appSettings.autologoffActive);
    EXPECT_EQ(s.toolbar_states[6], 0);
    EXPECT_FALSE(kit.button("idlemode")->isChecked());
    EXPECT_EQ(saved(), "0");

    kit.window.tbrMain_ButtonClick("autopopup");
    EXPECT_TRUE(s.appSettings.silentmodeActive);
    EXPECT_TRUE(kit.button("autopopup")->isChecked());
    kit.window.tbrMain_ButtonClick("autopopup");
    EXPECT_FALSE(s.appSettings.silentmodeActive);
    EXPECT_FALSE(kit.button("autopopup")->isChecked());
    EXPECT_EQ(kit.messaging.refreshes, 4) << "every click refreshes the host toolbar";
}

TEST(ConsoleWindow, ClockServesAReloadRequestOnce)
{
    ConsoleKit kit;
    kit.k.receive(alert("CASE-R1", 10, 2));
    // Empties only the list on the screen. The case itself is still stored, so a reload can bring
    // it back and the count of 1 below proves that one took place.
    kit.k.lists.caseGrid(0).clearRows();
    kit.window.tmrClock_Timer();
    EXPECT_EQ(kit.k.lists.caseGrid(0).entries(), 0) << "no request, no reload";
    // The request is a flag that the clock resets once it has served it, so the next tick does not
    // load the lists again.
    kit.k.state.appSettings.reload_case_grids = 1;
    kit.window.tmrClock_Timer();
    EXPECT_EQ(kit.k.lists.caseGrid(0).entries(), 1);
    EXPECT_EQ(kit.k.state.appSettings.reload_case_grids, 0);
    EXPECT_TRUE(kit.window.tmrClock().isActive());
}

TEST(ConsoleWindow, ToolbarKeysReachTheirCommands)
{
    ConsoleKit kit;
    QSignalSpy commands(&kit.window, &frmZRVConsole::caseCommandRequested);
    // Four of the nine keys are case commands and leave the window as a signal, two go to the
    // reports and one to the telephony. "Case_Deal" and "nothing" reach no command.
    for (const char* key : {"case_deal", "case_ignore", "case_close", "case_props", "print_case",
                            "print_case_list", "sip", "Case_Deal", "nothing"})
        kit.window.tbrMain_ButtonClick(key);
    ASSERT_EQ(commands.size(), 4) << "keys match exactly, with case";
    EXPECT_EQ(commands.at(0).at(0).toString(), "case_deal");
    EXPECT_EQ(commands.at(3).at(0).toString(), "case_props");
    kit.window.tbrMedia_ButtonClick("email");
    kit.window.tbrMedia_ButtonClick("print");
    // The last two entries come from the media toolbar, whose print key ends in the same
    // print_case as the main one.
    EXPECT_EQ(kit.reports.calls,
              QStringList({"print_case", "print_case_list", "show_send_mail", "print_case"}));
    EXPECT_EQ(kit.telephony.calls, QStringList({"show_sip_settings"}));
    // Nine keys were sent to the main toolbar. The two clicks on the media toolbar add no refresh.
    EXPECT_EQ(kit.messaging.refreshes, 9) << "the main toolbar refreshes after every key, even unknown ones";

    msg_record m = alert("CASE-C1", 10, 2);
    m.message_text = "<b>See</b> http://maps.example/x now";
    kit.window.applyMessageView(show_case_message(1, m));
    kit.window.tbrMedia_ButtonClick("copy");
    // The clipboard gets the message as it was received, with its markup and the whole link, and
    // not a rendered form of it.
    EXPECT_EQ(QApplication::clipboard()->text(), "<b>See</b> http://maps.example/x now");
}

// The pictures reach the views: every toolbar button, the push-to-talk image, and the alert
// and media-type cells of a case's alert rows, drawn centred in their cells.
TEST(ConsoleWindow, PicturesShowOnToolbarsGridsAndPushToTalk)
{
    ConsoleKit kit;
    kit.k.state.sip_disabled = true;
    // Takes the window as the view it fills: get_case_alerts below reads the case from the lists
    // and puts its alerts and message on show.
    CaseSelection selection(kit.k.state, kit.k.access, kit.k.lists, kit.k.responders, kit.k.calls,
                            kit.k.console, kit.window);
    kit.k.receive(alert("CASE-R1", 10, 2));
    kit.window.Form_Load();
    kit.window.show();
    kit.window.resize(20820 / 15, 11340 / 15);
    for (const char* bar : {"tbrMain", "tbrMedia"})
        for (QAction* action : kit.window.findChild<QToolBar*>(bar)->actions())
            if (!action->isSeparator()) {
                // Separators are passed over because they carry no picture. The object name in the
                // failure text tells which button lacks one.
                EXPECT_FALSE(action->icon().isNull()) << action->objectName().toStdString();
            }
    EXPECT_FALSE(kit.window.findChild<QLabel*>("imgPTT")->pixmap().isNull());

    kit.k.lists.caseGrid(0).setCurrentRow(0);
    selection.get_case_alerts(0);
    QApplication::processEvents();
    QTableView* alerts = kit.grid("grid_opencases_alerts");
    // The model hands out only the key of the picture. That the key becomes a painted picture is
    // checked apart from this, on the pixels of the cell.
    ASSERT_EQ(alerts->model()->index(0, 3).data(GridModel::IconKeyRole).toString(), "red");
    const QRect cell = alerts->visualRect(alerts->model()->index(0, 3));
    // The cell is grabbed as painted. Its middle must have the red of the picture, and a point two
    // pixels from the left edge must not, which a picture drawn at the left would fail.
    const QImage shown = alerts->viewport()->grab(cell).toImage();
    EXPECT_EQ(shown.pixelColor(cell.width() / 2, cell.height() / 2), QColor(220, 0, 0));
    EXPECT_NE(shown.pixelColor(2, cell.height() / 2), QColor(220, 0, 0)) << "centred, not at the left";
}

// The case commands act only on a case on show, and take and decline only on the unmanaged list;
// the list of cases prints whatever is on show.
TEST(ConsoleWindow, TabClickSetsTheCaseButtonsAndTheDashboard)
{
    ConsoleKit kit;
    // A label counts as visible only while its window is shown, so the dashboard check needs this.
    kit.window.show();
    for (const char* key : {"case_deal", "case_ignore", "case_close", "case_props", "print_case"})
        EXPECT_FALSE(kit.button(key)->isEnabled()) << key << " before any case is on show";
    EXPECT_TRUE(kit.button("print_case_list")->isEnabled());
    // Taking and declining need tab 0 and a case, closing needs a case on tab 0, 1 or 3, and the
    // dashboard depends on tab 5 alone. Tab 0 comes after tab 1 so that selecting it is a real
    // change.
    const struct
    {
        int tab;
        bool chosen, deal, close, dashboard;
    } cases[] = {{1, true, false, true, false},   {0, true, true, true, false},
                 {0, false, false, false, false}, {5, true, false, false, true},
                 {3, true, false, true, false},   {3, false, false, false, false},
                 {4, true, false, false, false}};
    for (const auto& c : cases) {
        kit.tabs("tsAlerts")->setCurrentIndex(c.tab);
        // Tabs 0 and 3 appear twice in a row with a different choice. The second time the tab does
        // not change and sends no signal, so this call alone must set the buttons.
        kit.window.setCaseChosen(c.chosen);
        SCOPED_TRACE(c.tab);
        SCOPED_TRACE(c.chosen);
        EXPECT_EQ(kit.k.lists.currentTab(), c.tab);
        EXPECT_EQ(kit.button("case_deal")->isEnabled(), c.deal);
        EXPECT_EQ(kit.button("case_ignore")->isEnabled(), c.deal);
        EXPECT_EQ(kit.button("case_close")->isEnabled(), c.close);
        EXPECT_EQ(kit.button("case_props")->isEnabled(), c.chosen);
        EXPECT_EQ(kit.button("print_case")->isEnabled(), c.chosen);
        EXPECT_TRUE(kit.button("print_case_list")->isEnabled());
        EXPECT_EQ(kit.window.findChild<QLabel*>("lblDashBoard")->isVisible(), c.dashboard);
    }
}

// The message toolbar prints and e-mails the report of the case on show: a message shown without
// one (an operator message) can be copied, and nothing more.
TEST(ConsoleWindow, TheMessageToolbarReportsOnlyACaseOnShow)
{
    ConsoleKit kit;
    kit.k.state.sip_disabled = true;
    kit.window.Form_Load();
    kit.window.show();
    // Lists the enabled buttons in a fixed order, so one comparison shows both what is on and what
    // is off.
    const auto enabled = [&] {
        QStringList on;
        for (const char* key : {"copy", "email", "print"})
            if (kit.button(key)->isEnabled())
                on << key;
        return on;
    };
    EXPECT_EQ(enabled(), QStringList());
    msg_record m = alert("CASE-C1", 10, 2);
    m.message_text = "Call me";
    kit.window.applyMessageView(show_case_message(1, m));
    EXPECT_EQ(enabled(), QStringList{"copy"});
    kit.window.setCaseChosen(true);
    EXPECT_EQ(enabled(), (QStringList{"copy", "email", "print"}));
    // Taking the case away switches off its report commands, while the message stays in view and
    // can still be copied.
    kit.window.setCaseChosen(false);
    EXPECT_EQ(enabled(), QStringList{"copy"});
    kit.window.resize(20820 / 15, 11340 / 15);
    QApplication::processEvents();
    testing_support::saveScreenshot(kit.window, "frmZRVConsole_nocase");
}

TEST(ConsoleWindow, LoadListsRedCasesStartsTheAlarmInSilentModeAndLeavesDetailsEmpty)
{
    // The kit receives a pointer to the translator, so the translator is declared first and
    // outlives the window.
    RenamingTranslator translator;
    ConsoleKit kit(&translator);
    AppState& s = kit.k.state;
    // The last argument decides the list: 2 puts the case in red, tab 0, and 1 in amber, tab 2.
    // The counts in the tab captions below follow from these two.
    kit.k.receive(alert("CASE-R1", 10, 2));
    kit.k.receive(alert("CASE-A1", 10, 1));
    kit.k.lists.tmrClickOpenCase().stop();
    s.appSettings.silentmodeActive = true;
    s.appSettings.lw_red_audioNotifyFile = "/sounds/red.wav";
    s.appSettings.lw_red_playaudionotify = true;
    s.appSettings.lw_red_playunmanaged = false;
    s.sip_disabled = true;
    s.grid_loading = false;

    kit.window.Form_Load();

    // Exactly one request, with the file and the play setting for red cases. Silent mode is on and
    // does not hold it back.
    EXPECT_EQ(kit.alarm.calls, (std::vector<AlarmCall>{{"/sounds/red.wav", true, false, false}}));
    EXPECT_EQ(kit.alarm.loadedAtCall, std::vector<bool>{false}) << "console_loaded is the last step";
    EXPECT_TRUE(s.console_loaded);
    EXPECT_FALSE(s.grid_loading);
    EXPECT_FALSE(kit.window.consoleLoading());
    // With SIP disabled, loading must not start the telephony at all.
    EXPECT_TRUE(kit.telephony.calls.filter("sip_initialise").isEmpty());
    EXPECT_EQ(kit.messaging.trees, QStringList({"tree_lw: WHERE profile_type = 0 OR profile_type = 2",
                                                "tree_assets: WHERE profile_type = 3"}));
    // Loading makes the first row current in both lists, yet shows no case: the profile box and
    // the message checked below stay empty until a case is selected.
    EXPECT_EQ(kit.k.lists.caseGrid(0).currentRow(), 0);
    EXPECT_EQ(kit.k.lists.caseGrid(2).currentRow(), 0);
    EXPECT_EQ(kit.tabs("tsAlerts")->currentIndex(), 0);
    EXPECT_FALSE(kit.tabs("tsAlerts")->isTabVisible(4));
    // The count is added behind the caption that the translator left, so the translation has to
    // take place before the captions are counted. The amber tab shows the same with its own
    // caption.
    EXPECT_EQ(kit.tabs("tsAlerts")->tabText(0), "Rot offen (1)");
    EXPECT_EQ(kit.tabs("tsAlerts")->tabText(2), "Amber Alerts (1)");
    for (int i = 0; i < 5; ++i) {
        const QString name = QStringLiteral("txtProfile_%1").arg(i);
        EXPECT_TRUE(kit.window.findChild<QWidget*>(name)) << name.toStdString();
    }
    EXPECT_TRUE(kit.window.findChild<QLineEdit*>("txtProfile_0")->text().isEmpty());
    EXPECT_TRUE(kit.window.findChild<QTextEdit*>("rtfMessage")->toPlainText().isEmpty());
    EXPECT_EQ(kit.window.findChild<QComboBox*>("cboDevicesSpeaker")->itemText(0), "[WAVE_MAPPER]");
    // An index of -1 means that nobody is selected yet.
    EXPECT_EQ(kit.window.findChild<QComboBox*>("cboLoneWorkers")->currentIndex(), -1);
    EXPECT_EQ(kit.window.findChild<QLabel*>("Label1_1")->text(), "(2 in Total)");
    EXPECT_EQ(kit.window.socketStateNames().value(8), "8 - Peer is closing the connection");
    EXPECT_TRUE(kit.window.tmrClock().isActive());
    EXPECT_TRUE(kit.window.tmrTPAprocess().isActive());

    // A later red case recounts with the translated caption.
    kit.k.receive(alert("CASE-R2", 10, 2));
    EXPECT_EQ(kit.tabs("tsAlerts")->tabText(0), "Rot offen (2)");
}

TEST(ConsoleWindow, ScreenshotWithoutSipAndTwoRedCases)
{
    ConsoleKit kit;
    kit.k.state.sip_disabled = true;
    // Two ids of one worker that differ only at their ends, as the server numbers them.
    kit.k.receive(alert("CASE0000000000000000000000R001", 10, 2));
    kit.k.receive(alert("CASE0000000000000000000000R002", 10, 2));
    CaseSelection selection(kit.k.state, kit.k.access, kit.k.lists, kit.k.responders, kit.k.calls,
                            kit.k.console, kit.window);
    kit.window.Form_Load();
    kit.window.show();
    kit.window.resize(20820 / 15, 11340 / 15);
    kit.k.lists.caseGrid(0).setCurrentRow(0);
    selection.get_case_alerts(0);
    QApplication::processEvents();
    // isHidden() tells whether the panel itself was hidden, while isVisible() would also be false
    // because of a hidden parent.
    EXPECT_TRUE(kit.window.findChild<QWidget*>("frMediaPanel")->isHidden());
    testing_support::saveScreenshot(kit.window, "frmZRVConsole_nosip");
}

TEST(ConsoleWindow, ScreenshotOfASelectedRedCaseWithTwoLinks)
{
    ConsoleKit kit;
    kit.k.state.sip_disabled = true;
    CaseSelection selection(kit.k.state, kit.k.access, kit.k.lists, kit.k.responders, kit.k.calls,
                            kit.k.console, kit.window);
    msg_record opened = alert("CASE-R1", 10, 2);
    // Holds one link with its scheme and one that starts with www, so both forms appear in the
    // picture.
    opened.message_text = "SOS at http://maps.example.test/?q=51.50,-0.12 - report www.example.test/r/7";
    kit.k.receive(opened);
    // A second message with the same case id adds an alert to the case and not another case, hence
    // the two rows in the alert list below.
    kit.k.receive(alert("CASE-R1", 2, 2));
    kit.window.Form_Load();
    kit.window.show();
    kit.window.resize(20820 / 15, 11340 / 15);
    // The row is made current before the call, since get_case_alerts is given only the tab.
    kit.k.lists.caseGrid(0).setCurrentRow(0);
    selection.get_case_alerts(0);
    QApplication::processEvents();
    const QString shown = kit.window.findChild<QTextEdit*>("rtfMessage")->toPlainText();
    EXPECT_TRUE(shown.contains("www.example.test/r/7")) << shown.toStdString();
    EXPECT_EQ(kit.k.lists.alertGrid(0).entries(), 2);
    testing_support::saveScreenshot(kit.window, "frmZRVConsole_redcase_links");
}

// The screenshot of this view, with the live stream's status beside it, is app_mediapanel's.
TEST(ConsoleWindow, ASelectedAudioAlertShowsTheStoppedPlayer)
{
    ConsoleKit kit;
    CaseSelection selection(kit.k.state, kit.k.access, kit.k.lists, kit.k.responders, kit.k.calls,
                            kit.k.console, kit.window);
    msg_record voice = alert("CASE-R1", MEDIA_AUDIO, 2);
    // Of the two links only the first leads to a recording. The player must take that one and
    // leave the web page alone.
    voice.message_text = "Voice note https://rec.example.test/n/7.wav from the site - www.example.test/r/7";
    kit.k.receive(voice);
    kit.window.Form_Load();
    kit.window.show();
    kit.window.resize(20820 / 15, 11340 / 15);
    kit.k.lists.caseGrid(0).setCurrentRow(0);
    selection.get_case_alerts(0);
    QApplication::processEvents();
    auto* wmp = kit.window.findChild<MediaPlayerWidget*>("wmp");
    EXPECT_TRUE(wmp->isVisible());
    EXPECT_EQ(wmp->source(), QUrl("https://rec.example.test/n/7.wav"));
    // Selecting the alert loads the recording without starting it; playing is left to the
    // operator.
    EXPECT_EQ(wmp->playState(), MediaPlayerWidget::Stopped);
    EXPECT_GE(kit.window.findChild<QToolBar*>("tbrMedia")->y(), wmp->geometry().bottom())
        << "the media toolbar moves under the player";
}

TEST(ConsoleWindow, APlayingPlayerIsClosedOrStoppedWhenTheViewMovesOn)
{
    // Without the tool for the sound server the test is skipped and not failed, with the tool's
    // name in the message.
    const QString missing = testing_support::NullSink::missingTool();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    ConsoleKit kit;
    // The player plays only where it has an output device.
    testing_support::NullSink sink;
    ASSERT_TRUE(sink.start(kit.k.t.sandbox.file("pa.log"))) << "the sound server did not come up";
    kit.k.state.programFolder = qEnvironmentVariable("DV_BIN");
    ToneWebServer server;
    auto* wmp = kit.window.findChild<MediaPlayerWidget*>("wmp");
    msg_record voice = alert("CASE-R1", MEDIA_AUDIO, 2);
    // The player gets its address from the message text alone, as it would for a received alert,
    // so the local server's address is written into it.
    voice.message_text = "Listen " + server.url().toString();
    // Shows the alert, starts the player and waits up to five seconds for it to play; false means
    // that it did not. It runs anew before each of the three steps, because each of them ends the
    // playing.
    const auto playVoice = [&] {
        kit.window.applyMessageView(show_alert_message(1, voice));
        wmp->play();
        return testing_support::waitForOwn([&] { return wmp->playState() == MediaPlayerWidget::Playing; },
                                           5000);
    };

    ASSERT_TRUE(playVoice());
    // A live feed is not played by this player, so the move to such an alert must hide it, and
    // stop it as well.
    kit.window.applyMessageView(show_alert_message(1, alert("CASE-R1", MEDIA_LIVEAUDIO_FEED, 2)));
    EXPECT_TRUE(wmp->isHidden());
    EXPECT_EQ(wmp->playState(), MediaPlayerWidget::Stopped) << "no sound goes on without its controls";

    ASSERT_TRUE(playVoice());
    kit.window.clear_case_details();
    EXPECT_TRUE(wmp->isHidden());
    EXPECT_EQ(wmp->playState(), MediaPlayerWidget::Stopped);

    // A message arriving for the case on show closes the player before anything else.
    ASSERT_TRUE(playVoice());
    kit.window.applyMessageView(show_case_message(1, alert("CASE-R1", MEDIA_PLAIN, 2)));
    // Closing goes further than stopping: the source is dropped too, so the state is Undefined
    // where the two steps above end in Stopped.
    EXPECT_EQ(wmp->playState(), MediaPlayerWidget::Undefined);
    EXPECT_TRUE(wmp->source().isEmpty());
}

// The operator-messages grid is the one that shows its "Communication" column: its CR-separated
// lines show as lines of one cell.
TEST(ConsoleWindow, ScreenshotOfMultiLineCommunicationCells)
{
    ConsoleKit kit;
    kit.k.state.sip_disabled = true;
    GridModel& wemb = kit.k.lists.operatorMessages();
    wemb.appendRow({"2026/03/13 10:14:00", "From: Alert Centre\rTo: Operator One\rAbout: Lone Worker", "LW01",
                    "", "", "Please call the site manager", "", ""});
    wemb.appendRow({"2026/03/13 10:20:31", "From: Ann Smith\rTo: Operator One\rAbout: Lone Worker", "LW01",
                    "", "", "On my way back to the van", "", ""});
    kit.window.Form_Load();
    kit.window.show();
    kit.window.resize(20820 / 15, 11340 / 15);
    QApplication::processEvents();
    QTableView* grid = kit.grid("grid_alerts_wemb");
    ASSERT_NE(grid, nullptr);
    // The stored text keeps its carriage returns. The model turns them into line feeds for
    // display, so the view breaks the lines there.
    EXPECT_EQ(wemb.data(wemb.index(1, 1), Qt::DisplayRole).toString(),
              "From: Ann Smith\nTo: Operator One\nAbout: Lone Worker");
    // The grid is sized by itself, apart from the window's layout, to give the picture room for
    // the long cells.
    grid->resize(900, 220);
    testing_support::saveScreenshot(*grid, "frmZRVConsole_communication");
}

TEST(ConsoleWindow, OperatorRowMovesSetTheModelFirstAndCodeMovesSignalNothing)
{
    ConsoleKit kit;
    kit.k.receive(alert("CASE-R1", 10, 2));
    kit.k.receive(alert("CASE-R2", 10, 2));
    kit.window.Form_Load();
    kit.window.show();
    kit.window.resize(20820 / 15, 11340 / 15);
    QApplication::processEvents();
    GridModel& cases = kit.k.lists.caseGrid(0);
    QTableView* view = kit.grid("grid_opencases");
    // A row is 0 or more and no row is -1, so -2 can only mean that the handler never ran.
    int seenRow = -2;
    QObject::connect(&kit.window, &frmZRVConsole::caseRowEntered, [&](int tab) {
        EXPECT_EQ(tab, 0);
        // Read while the signal is being sent: the model must already have the new row, because
        // whoever answers the signal takes the case from there.
        seenRow = cases.currentRow();
    });
    QSignalSpy entered(&kit.window, &frmZRVConsole::caseRowEntered);
    // Moves to row 1 by code, so that the click on row 0 below is a real change. The view follows,
    // and the signal, which is for the operator's moves, must stay out.
    cases.setCurrentRow(1);
    EXPECT_EQ(view->currentIndex().row(), 1) << "a row moved by code shows as current";
    EXPECT_EQ(entered.size(), 0);

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cases.index(0, 1)).center());
    ASSERT_EQ(entered.size(), 1);
    EXPECT_EQ(seenRow, 0);

    QSignalSpy menus(&kit.window, &frmZRVConsole::alertGridMenuRequested);
    // Sends the view's own menu signal in place of a right click. The managed list belongs to tab
    // 1, and that number goes on with the window's signal.
    emit kit.grid("grid_managedcases_alerts")->customContextMenuRequested({1, 1});
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus.at(0).at(0).toInt(), 1);
}

TEST(ConsoleWindow, DetailsShowProfilesAndMessagesAndClearAgain)
{
    ConsoleKit kit;
    kit.window.setProfileText(0, "Lone Worker");
    kit.window.setProfileText(4, "Keys at reception");
    msg_record m = alert("CASE-C1", 10, 2);
    m.message_text = "Map www.example.org/x here";
    kit.window.applyMessageView(show_case_message(1, m));
    auto* text = kit.window.findChild<QTextEdit*>("rtfMessage");
    EXPECT_EQ(text->toPlainText(), "Map www.example.org/x here");
    QTextCursor cursor(text->document());
    // The format belongs to the character before the cursor. The link starts at 4, so position 6
    // gives the second "w", well inside it.
    cursor.setPosition(6);
    EXPECT_TRUE(cursor.charFormat().fontUnderline()) << "the link is formatted over the plain text";
    EXPECT_TRUE(kit.button("copy")->isEnabled());

    // The operator's click on the link opens it; a click beside it opens nothing.
    kit.window.show();
    QApplication::processEvents();
    QWidget* area = text->viewport();
    const auto clickAt = [&](int position) {
        QTextCursor at(text->document());
        at.setPosition(position);
        const QPoint point = text->cursorRect(at).center() + QPoint(3, 0);
        QTest::mouseMove(area, point);
        QTest::mouseClick(area, Qt::LeftButton, {}, point);
    };
    clickAt(1);
    EXPECT_TRUE(kit.k.t.launcher.requests.empty());
    clickAt(8);
    ASSERT_EQ(kit.k.t.launcher.requests.size(), 1u);
    EXPECT_EQ(kit.k.t.launcher.requests.front().arguments, QStringList({"http://www.example.org/x"}));

    // Gives the responders a row, since an empty list could not show that clearing the details
    // empties it.
    kit.k.lists.responders().appendRow({"", "Responder"});
    kit.window.clear_case_details();
    EXPECT_TRUE(kit.window.findChild<QLineEdit*>("txtProfile_0")->text().isEmpty());
    EXPECT_TRUE(text->toPlainText().isEmpty());
    EXPECT_EQ(kit.k.lists.responders().entries(), 0);
    EXPECT_TRUE(kit.window.findChild<QWidget*>("wmp")->isHidden());
}

// A message's text and the link under the pointer, in the tooltip, show as they stand: markup
// in a message is never read as markup.
TEST(ConsoleWindow, MessageMarkupShowsAsItStands)
{
    ConsoleKit kit;
    msg_record m = alert("CASE-C1", 10, 2);
    // The link ends at the first space, which here lies inside the img tag. So the tooltip must
    // end in "<img", with the i tags before it shown as characters.
    m.message_text = "<b>Help</b> at www.example.org/<i>x</i><img src=y> now";
    kit.window.applyMessageView(show_case_message(1, m));
    kit.window.show();
    QApplication::processEvents();
    auto* text = kit.window.findChild<QTextEdit*>("rtfMessage");
    EXPECT_EQ(text->toPlainText(), m.message_text);

    QTextCursor link(text->document());
    // Two characters into the link, so that the pointer rests on it and not on the blank in front.
    link.setPosition(int(m.message_text.indexOf("www")) + 2);
    QTest::mouseMove(text->viewport(), text->cursorRect(link).center() + QPoint(3, 0));
    EXPECT_EQ(testing_support::tooltipShows(text->toolTip()), "www.example.org/<i>x</i><img");
}

// Two cases of one lone worker whose ids differ only at their ends: every list cuts a long id
// in the middle, so both ends stay in sight, and keeps the column's width.
TEST(ConsoleWindow, ListsCutLongCaseIdsInTheMiddle)
{
    ConsoleKit kit;
    const QString ids[] = {"CASE0000000000000000020260313A", "CASE0000000000000000020260313B"};
    for (const QString& id : ids)
        kit.k.receive(alert(id, 10, 2));
    // The history is filled directly in its model and holds only the second id. The loop below
    // therefore passes over the first id for that list.
    kit.k.lists.historyCases().appendRow({"2026/03/13 10:00:00", "Lone Worker", "", "2", ids[1]});
    kit.window.Form_Load();
    kit.window.show();
    kit.window.resize(20820 / 15, 11340 / 15);
    QApplication::processEvents();
    for (const char* name : {"grid_opencases", "grid_historycases"}) {
        SCOPED_TRACE(name);
        QTableView* view = kit.grid(name);
        const int idColumn = view->model()->columnCount() - 1;
        EXPECT_EQ(view->columnWidth(idColumn), 2500 / 15);
        // Takes the texts as they were painted, because the model still holds the whole id and
        // could not show where it was cut.
        const QStringList drawn = testing_support::drawnTexts(*view->viewport());
        for (const QString& id : ids) {
            if (QLatin1String(name) == QLatin1String("grid_historycases") && id == ids[0])
                continue;
            const auto shown = std::find_if(drawn.begin(), drawn.end(), [&](const QString& text) {
                // The last nine characters, "20260313A" or "20260313B", include the one in which
                // the ids differ. Together with the start and the ellipsis between them they prove
                // a cut in the middle.
                return text.startsWith("CASE00") && text.endsWith(id.right(9));
            });
            ASSERT_NE(shown, drawn.end()) << id.toStdString() << " in " << drawn.join(" | ").toStdString();
            EXPECT_TRUE(shown->contains(QChar(0x2026))) << shown->toStdString();
        }
    }
}

// At the design sizes every grid's titles are read whole in their columns, and the SMS box shows
// all 150 characters an SMS may hold.
TEST(ConsoleWindow, CaptionsAndTheSmsFitTheirPlaces)
{
    ConsoleKit kit;
    kit.window.Form_Load();
    kit.window.show();
    kit.window.resize(20820 / 15, 11340 / 15);
    QApplication::processEvents();
    for (QTableView* grid : kit.window.findChildren<QTableView*>()) {
        if (!grid->model())
            continue;
        QHeaderView* titles = grid->horizontalHeader();
        for (int column = 0; column < grid->model()->columnCount(); ++column) {
            const QString title = grid->model()->headerData(column, Qt::Horizontal).toString();
            // Hidden columns and those without a title have nothing to read and are left out.
            if (grid->isColumnHidden(column) || title.isEmpty())
                continue;
            // The size hint is the width the title needs and the section size the width it has, so
            // a title that would be cut fails here with its grid and text.
            EXPECT_LE(titles->sectionSizeHint(column), titles->sectionSize(column))
                << grid->objectName().toStdString() << " \"" << title.toStdString() << "\"";
        }
    }

    auto* sms = kit.window.findChild<QPlainTextEdit*>("txtSMSMessage");
    // Typed key by key as an operator would. The text fills the 150 characters exactly, so the
    // size below also proves that the box took each of them.
    QTest::keyClicks(sms,
                     QString("Please call the control room as soon as you can. We could not reach you "
                             "on either number and your alarm is still open. Reply OK when you are safe now.")
                         .left(150));
    EXPECT_EQ(sms->toPlainText().size(), 150);
    // A scroll bar whose maximum is 0 has nothing to scroll to, so no line lies outside the box.
    EXPECT_EQ(sms->verticalScrollBar()->maximum(), 0) << "every line in sight";
}

} // namespace
