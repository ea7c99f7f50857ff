// The operator's clicks and keys on the console's grids and toolbars, through the real widgets
// and the case selection and commands as the program connects them, read back from what the
// window then shows.
#include "cases/caseskit.h"
#include "console/casecommands.h"
#include "console/caseproperties.h"
#include "console/caseselection.h"
#include "messages/codes.h"
#include "quietconsole.h"
#include "selectionkit.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace cases_test;
using Answer = Prompt::Answer;

namespace {

struct RecordingDialogs final : CaseDialogOpener
{
    void openClose(const CaseDialogContent& content, std::function<void(bool)>) override
    {
        opened << content.caseId;
    }
    void openModeless(const CaseDialogContent& content) override { opened << content.caseId; }
    QStringList opened;
};

class GridClicks : public ::testing::Test
{
protected:
    GridClicks()
    {
        k.useServer("01");
        k.state.sip_disabled = true;
        QObject::connect(&window, &frmZRVConsole::caseRowEntered, &selection, &CaseSelection::caseRowChosen);
        QObject::connect(&window, &frmZRVConsole::alertRowEntered, &selection,
                         &CaseSelection::alertRowChosen);
        QObject::connect(&window, &frmZRVConsole::caseTabTurned, &selection, &CaseSelection::tabTurned);
        QObject::connect(&window, &frmZRVConsole::caseCommandRequested, &window,
                         [this](const QString& key) { commands.toolbarCommand(key); });
        QObject::connect(&window, &frmZRVConsole::caseGridMenuRequested, &window,
                         [this](int tab) { commands.caseGrid_MouseDown(tab); });
    }

    // A case opened through the handler, with its messages' texts and media types.
    void open(const QString& caseId, qint16 alertType,
              const std::vector<std::pair<QString, qint16>>& messages, const QString& worker = "LW01")
    {
        for (const auto& [text, media] : messages) {
            msg_record m = alert(caseId, media, alertType);
            m.message_text = text;
            m.asset_id = m.message_source_pid = worker;
            k.receive(m);
        }
        k.lists.tmrClickOpenCase().stop();
    }
    // What arrived before is what the load finds; what arrives after it, the selection follows.
    void load()
    {
        window.Form_Load();
        console_test::followHandler(k, selection);
        window.show();
        window.resize(20820 / 15, 11340 / 15);
        QApplication::processEvents();
    }

    QTableView* grid(const char* name) { return window.findChild<QTableView*>(name); }
    QPoint cellAt(QTableView* view, int row, int column)
    {
        return view->visualRect(view->model()->index(row, column)).center();
    }
    void click(QTableView* view, int row, int column = 0)
    {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellAt(view, row, column));
    }
    // A press on one row, moved to another and released there.
    void drag(QTableView* view, int fromRow, int toRow)
    {
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, cellAt(view, fromRow, 0));
        QTest::mouseMove(view->viewport(), cellAt(view, toRow, 0));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, cellAt(view, toRow, 0));
    }
    void showTab(int tab)
    {
        QTabBar* bar = window.findChild<QTabWidget*>("tsAlerts")->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
    }
    void pressToolbar(const char* key)
    {
        auto* toolbar = window.findChild<QToolBar*>("tbrMain");
        QTest::mouseClick(toolbar->widgetForAction(window.findChild<QAction*>(key)), Qt::LeftButton);
    }
    std::string shownText()
    {
        return window.findChild<QTextEdit*>("rtfMessage")->toPlainText().toStdString();
    }
    std::string shownWorker() { return profile(0); }
    std::string profile(int box)
    {
        return window.findChild<QLineEdit*>(QStringLiteral("txtProfile_%1").arg(box))->text().toStdString();
    }
    bool enabled(const char* key) { return window.findChild<QAction*>(key)->isEnabled(); }
    // "Manage Case", answered Yes: the case its message names, or none when nothing was sent.
    std::string manage()
    {
        k.state.msgStackOutbox[0].clear();
        k.t.prompt.answers = {Answer::Yes, Answer::Yes};
        pressToolbar("case_deal");
        const QStringList& sent = k.state.msgStackOutbox[0];
        return sent.size() == 1 ? parse_message_line(sent[0]).message_source_id.toStdString() : std::string();
    }

    CasesKit k;
    console_test::QuietConsoleServices quiet;
    frmZRVConsole window{k.state, quiet.of(k)};
    CaseSelection selection{k.state, k.access, k.lists, k.responders, k.calls, k.console, window};
    RecordingDialogs dialogs;
    CaseDialogActions dialogActions{k.state, k.access, k.cases.actions, k.lists};
    CaseCommands commands{k.state,
                          {k.lists, k.cases.actions, dialogActions, dialogs, quiet.reports, quiet.telephony,
                           k.calls, [this](int tab) { selection.caseGrid_EnterCell(tab); }}};
};

// The load makes the first row of each list current: a click or a key on the row that is current
// already opens its case, on every list, however often it comes.
TEST_F(GridClicks, ClicksAndKeysOnTheCurrentRowOpenItsCase)
{
    k.addUser("LW02", "Second Worker");
    open("CASE-R1", ALERT_RED, {{"Red alarm", MEDIA_CASE_OPENED}});
    msg_record amber = alert("CASE-A1", MEDIA_CASE_OPENED, ALERT_AMBER);
    amber.asset_id = amber.message_source_pid = "LW02";
    amber.message_text = "Amber alarm";
    k.receive(amber);
    load();

    QTableView* red = grid("grid_opencases");
    ASSERT_EQ(red->currentIndex().row(), 0);
    window.clear_case_details();
    click(red, 0);
    EXPECT_EQ(shownText(), "Red alarm");
    EXPECT_EQ(shownWorker(), "Lone Worker");

    showTab(CaseLists::Amber);
    QTableView* amberGrid = grid("grid_opencases_amber");
    ASSERT_EQ(amberGrid->currentIndex().row(), 0);
    click(amberGrid, 0);
    EXPECT_EQ(shownText(), "Amber alarm");
    EXPECT_EQ(shownWorker(), "Second Worker");
    EXPECT_EQ(k.state.appSettings.selected_case.case_id, "CASE-A1");

    const struct
    {
        const char* gesture;
        std::function<void()> act;
    } gestures[] = {
        {"the same cell", [&] { click(amberGrid, 0); }},
        {"another column", [&] { click(amberGrid, 0, 3); }},
        {"Down on the last row", [&] { QTest::keyClick(amberGrid, Qt::Key_Down); }},
        {"Return", [&] { QTest::keyClick(amberGrid, Qt::Key_Return); }},
    };
    for (const auto& g : gestures) {
        SCOPED_TRACE(g.gesture);
        window.clear_case_details();
        ASSERT_TRUE(shownText().empty());
        g.act();
        EXPECT_EQ(shownText(), "Amber alarm");
        EXPECT_EQ(shownWorker(), "Second Worker");
    }
}

// The first alert row is current after every case selection, the load's included; a click on it
// highlights it and shows its message as an alert row. "Open Media" follows the
// alert row shown, and the text buttons follow the text box, down to a case
// without messages.
TEST_F(GridClicks, AlertRowsAndTheMediaToolbarFollowWhatIsShown)
{
    open("CASE-R1", ALERT_RED,
         {{"Map https://maps.example.test/1", MEDIA_MAP_OFFLINE_2}, {"Call me", MEDIA_PLAIN}});
    load();
    QTableView* alerts = grid("grid_opencases_alerts");
    GridModel& rows = k.lists.alertGrid(CaseLists::RedOpen);
    ASSERT_EQ(rows.entries(), 2);
    ASSERT_EQ(alerts->currentIndex().row(), 0);
    EXPECT_EQ(shownText(), "Map https://maps.example.test/1");
    EXPECT_FALSE(enabled("open")) << "the case path offers no media for this map kind";
    EXPECT_TRUE(enabled("copy"));

    click(alerts, 0);
    EXPECT_EQ(rows.background(0, 1), GridModel::Background::Light);
    EXPECT_TRUE(enabled("open"));

    click(alerts, 1);
    EXPECT_EQ(shownText(), "Call me");
    EXPECT_FALSE(enabled("open")) << "a plain alert has no media to open";
    EXPECT_EQ(rows.background(0, 1), GridModel::Background::White);

    // A case without messages empties the text box, and the text buttons go with its text.
    k.lists.caseGrid(CaseLists::RedOpen).appendRow({"2026/03/13 10:20:00", "Lone Worker", "2", "CASE-EMPTY"});
    click(grid("grid_opencases"), 1);
    EXPECT_EQ(k.state.appSettings.selected_case.case_id, "CASE-EMPTY");
    EXPECT_TRUE(shownText().empty());
    for (const char* key : {"copy", "email", "print"})
        EXPECT_FALSE(enabled(key)) << key;
}

// The case on show is the current row's however the operator moved it: a press dragged from one
// row to another shows, highlights and acts on the row where it is released, in a case list and
// in a case's alert rows alike, and a click opens its case once.
TEST_F(GridClicks, APressDraggedAcrossRowsShowsTheRowWhereItEnds)
{
    k.addUser("LW02", "Second Worker", "07700 900002");
    k.addUser("LW03", "Third Worker", "07700 900003");
    open("CASE-R1", ALERT_RED, {{"Alarm of CASE-R1", MEDIA_CASE_OPENED}});
    open("CASE-R2", ALERT_RED, {{"Alarm of CASE-R2", MEDIA_CASE_OPENED}}, "LW02");
    open("CASE-R3", ALERT_RED, {{"First of CASE-R3", MEDIA_CASE_OPENED}, {"Second of CASE-R3", MEDIA_PLAIN}},
         "LW03");
    load();
    QTableView* red = grid("grid_opencases");
    GridModel& cases = k.lists.caseGrid(CaseLists::RedOpen);
    const auto selections = [&](const char* caseId) {
        return k.t.logTexts().count(
            QStringLiteral("get_case_alerts() Case %1 loaded successfully").arg(caseId));
    };
    const int shownAtLoad = selections("CASE-R1");
    click(red, 0);
    EXPECT_EQ(selections("CASE-R1"), shownAtLoad + 1);

    drag(red, 1, 2);
    ASSERT_EQ(red->currentIndex().row(), 2);
    EXPECT_EQ(selections("CASE-R3"), 1);
    EXPECT_EQ(shownText(), "First of CASE-R3");
    EXPECT_EQ(shownWorker(), "Third Worker");
    EXPECT_EQ(profile(1), "07700 900003") << "the SMS goes to the worker on show";
    EXPECT_EQ(k.state.appSettings.selected_case.case_id.toStdString(), "CASE-R3")
        << "the case the e-mail names";
    EXPECT_EQ(cases.background(2, 1), GridModel::Background::Light);
    for (int row : {0, 1})
        EXPECT_EQ(cases.background(row, 1), GridModel::Background::White) << row;
    EXPECT_EQ(manage(), "CASE-R3");

    QTableView* alerts = grid("grid_opencases_alerts");
    GridModel& rows = k.lists.alertGrid(CaseLists::RedOpen);
    ASSERT_EQ(rows.entries(), 2);
    drag(alerts, 0, 1);
    ASSERT_EQ(alerts->currentIndex().row(), 1);
    EXPECT_EQ(shownText(), "Second of CASE-R3");
    EXPECT_EQ(rows.background(1, 1), GridModel::Background::Light);
    EXPECT_EQ(rows.background(0, 1), GridModel::Background::White);
}

// The highlighted case keeps its row when the server takes a case above it off the list, so a
// command names the case the operator sees; when it goes itself, no command acts on another.
TEST_F(GridClicks, CommandsNameTheHighlightedCaseWhenRowsAboveGo)
{
    for (const char* id : {"CASE-R1", "CASE-R2", "CASE-R3", "CASE-R4"})
        open(id, ALERT_RED, {{QStringLiteral("Alarm of %1").arg(id), MEDIA_CASE_OPENED}});
    load();
    QTableView* red = grid("grid_opencases");
    GridModel& cases = k.lists.caseGrid(CaseLists::RedOpen);
    click(red, 2);
    ASSERT_EQ(shownText(), "Alarm of CASE-R3");

    k.receive(alert("CASE-R1", MEDIA_CASE_CLOSED, ALERT_RED));
    ASSERT_EQ(cases.entries(), 3);
    EXPECT_EQ(cases.caseId(red->currentIndex().row()).toStdString(), "CASE-R3") << "the view's current row";
    EXPECT_EQ(cases.caseId(cases.currentRow()).toStdString(), "CASE-R3") << "the grid's current row";

    EXPECT_EQ(manage(), "CASE-R3");
    pressToolbar("case_close");
    EXPECT_EQ(dialogs.opened.join(",").toStdString(), "CASE-R3");

    k.receive(alert("CASE-R3", MEDIA_CASE_CLOSED, ALERT_RED));
    ASSERT_EQ(cases.entries(), 2);
    EXPECT_FALSE(red->currentIndex().isValid());
    EXPECT_EQ(cases.currentRow(), -1);
    // Coming back to the list by the keyboard chooses no row either.
    window.findChild<QTextEdit*>("rtfMessage")->setFocus();
    red->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(red->hasFocus());
    EXPECT_EQ(cases.currentRow(), -1);
    k.t.prompt.shown.clear();
    EXPECT_EQ(manage(), "");
    EXPECT_TRUE(k.t.prompt.shown.empty()) << "no question for a case nobody chose";
}

// What a previous run left in the lists (a second start over the same data, whose case ids come
// again) is shown without a click: the details, the message and the alerts are those of the row
// the load made current, and the commands act on that case.
TEST_F(GridClicks, TheLoadShowsTheCaseOfTheCurrentRow)
{
    k.addUser("LW02", "Second Worker", "07700 900002");
    open("CASE-R1", ALERT_RED, {{"Alarm of CASE-R1", MEDIA_CASE_OPENED}, {"Still there?", MEDIA_PLAIN}});
    open("CASE-R2", ALERT_RED, {{"Alarm of CASE-R2", MEDIA_CASE_OPENED}}, "LW02");
    // A new run knows nothing of what the last one showed.
    window.clear_case_details();
    k.lists.alertGrid(CaseLists::RedOpen).clearRows();
    k.state.appSettings.selected_case = {};
    load();

    QTableView* red = grid("grid_opencases");
    ASSERT_EQ(red->currentIndex().row(), 0);
    EXPECT_EQ(shownWorker(), "Lone Worker");
    EXPECT_EQ(profile(1), "0700111222");
    EXPECT_EQ(shownText(), "Alarm of CASE-R1");
    EXPECT_EQ(grid("grid_opencases_alerts")->model()->rowCount(), 2);
    EXPECT_EQ(k.lists.caseGrid(CaseLists::RedOpen).background(0, 1), GridModel::Background::Light);

    EXPECT_EQ(manage(), "CASE-R1");
}

// A reload (the clock's, after a responder check closed cases; a purge) keeps the case on show
// where it is still listed, wherever its row went: it stays current and highlighted, its details
// and alerts stay, and its live call goes on. Only when the case has gone does the last row
// become current, with its case shown; with no case left nothing is shown and no command acts.
TEST_F(GridClicks, AReloadKeepsTheCaseOnShowWhileItIsListed)
{
    k.addUser("LW02", "Second Worker", "07700 900002");
    k.addUser("LW03", "Third Worker", "07700 900003");
    for (const auto& [id, worker] : {std::pair{"CASE-R1", "LW01"}, {"CASE-R2", "LW02"}, {"CASE-R3", "LW03"}})
        open(id, ALERT_RED, {{QStringLiteral("Alarm of %1").arg(id), MEDIA_CASE_OPENED}}, worker);
    k.calls.registered = {"CASE-R1", "CASE-R2", "CASE-R3"};
    load();
    QTableView* red = grid("grid_opencases");
    GridModel& cases = k.lists.caseGrid(CaseLists::RedOpen);
    click(red, 1);
    ASSERT_EQ(shownWorker(), "Second Worker");
    ASSERT_TRUE(k.calls.events.endsWith("play")) << k.calls.events.join(",").toStdString();
    const auto clockReload = [&] {
        k.state.appSettings.reload_case_grids = 1;
        window.tmrClock_Timer();
    };

    const struct
    {
        const char* reload;
        std::function<void()> run;
        int rowOfTheCase;
    } reloads[] = {
        {"the clock's", clockReload, 1},
        {"a purge",
         [&] {
             k.message().exec("INSERT INTO alertcase (case_id, case_status, open_date, asset_id, alert_type) "
                              "VALUES ('CASE-OLD', 1, '2020-01-01 08:00:00', 'LW01', 2)");
             ASSERT_EQ(k.lists.purge(QDate(2020, 12, 31)), 1);
         },
         1},
        {"the clock's, a case above gone",
         [&] {
             k.message().exec("UPDATE alertcase SET case_status = 1 WHERE case_id = 'CASE-R1'");
             clockReload();
         },
         0},
    };
    for (const auto& r : reloads) {
        SCOPED_TRACE(r.reload);
        k.calls.events.clear();
        r.run();
        QApplication::processEvents();
        EXPECT_EQ(red->currentIndex().row(), r.rowOfTheCase);
        EXPECT_EQ(cases.caseId(cases.currentRow()).toStdString(), "CASE-R2");
        EXPECT_EQ(cases.background(r.rowOfTheCase, 1), GridModel::Background::Light);
        EXPECT_EQ(shownWorker(), "Second Worker");
        EXPECT_EQ(profile(1), "07700 900002");
        EXPECT_EQ(shownText(), "Alarm of CASE-R2");
        EXPECT_EQ(k.lists.alertGrid(CaseLists::RedOpen).caseId(0).toStdString(), "CASE-R2");
        EXPECT_TRUE(k.calls.events.isEmpty())
            << "the live call goes on: " << k.calls.events.join(",").toStdString();
    }
    EXPECT_EQ(manage(), "CASE-R2");

    k.message().exec("UPDATE alertcase SET case_status = 1 WHERE case_id = 'CASE-R2'");
    k.calls.events.clear();
    clockReload();
    QApplication::processEvents();
    ASSERT_EQ(cases.entries(), 1);
    EXPECT_EQ(red->currentIndex().row(), 0);
    EXPECT_EQ(shownWorker(), "Third Worker");
    EXPECT_EQ(profile(1), "07700 900003");
    EXPECT_EQ(shownText(), "Alarm of CASE-R3");
    EXPECT_EQ(k.lists.alertGrid(CaseLists::RedOpen).caseId(0).toStdString(), "CASE-R3");
    EXPECT_EQ(k.calls.events.join(",").toStdString(), "stop,select CASE-R3,play");
    EXPECT_EQ(manage(), "CASE-R3");

    k.message().exec("UPDATE alertcase SET case_status = " + std::to_string(CASE_CLOSED));
    clockReload();
    QApplication::processEvents();
    ASSERT_EQ(cases.entries(), 0);
    EXPECT_EQ(shownWorker(), "");
    EXPECT_EQ(profile(1), "");
    EXPECT_EQ(shownText(), "");
    EXPECT_EQ(grid("grid_opencases_alerts")->model()->rowCount(), 0);
    k.t.prompt.shown.clear();
    EXPECT_EQ(manage(), "");
    EXPECT_TRUE(k.t.prompt.shown.empty()) << "no question for a case that is gone";
}

// A second run over the same data, whose server sends the case's alerts again with their ids:
// the inbox holds them already, so the case on show lists each once, as stored, and so do the
// operator's messages. An alert that is new is still listed in both.
TEST_F(GridClicks, AnAlertTheInboxHoldsAlreadyIsNotListedAgain)
{
    msg_record opened = alert("CASE-R1", MEDIA_CASE_OPENED, ALERT_RED);
    opened.message_text = "Red alert case opened";
    // From the lone worker, whom the users table knows: the operator's messages list it too.
    msg_record sos = alert("CASE-R1", MEDIA_SOS, ALERT_RED);
    sos.message_text = "SOS alarm raised";
    sos.message_from = "LW01";
    k.receive(opened);
    k.receive(sos);
    k.lists.tmrClickOpenCase().stop();
    // A new run knows nothing of what the last one showed.
    window.clear_case_details();
    k.lists.alertGrid(CaseLists::RedOpen).clearRows();
    k.lists.operatorMessages().clearRows();
    k.state.appSettings.selected_case = {};
    load();
    QAbstractItemModel* alerts = grid("grid_opencases_alerts")->model();
    QAbstractItemModel* operatorMessages = grid("grid_alerts_wemb")->model();
    const auto listed = [](QAbstractItemModel* rows) {
        QStringList texts;
        for (int row = 0; row < rows->rowCount(); ++row)
            texts << rows->index(row, 5).data().toString();
        return texts.join(",").toStdString();
    };
    ASSERT_EQ(listed(alerts), "Red alert case opened,SOS alarm raised");

    k.t.clock.set(k.t.clock.now().addSecs(60));
    k.receive(opened);
    k.receive(sos);
    EXPECT_EQ(listed(alerts), "Red alert case opened,SOS alarm raised");
    EXPECT_EQ(listed(operatorMessages), "");
    EXPECT_EQ(k.count(k.message(), "SELECT COUNT(*) FROM inbox"), 2);

    msg_record again = alert("CASE-R1", MEDIA_SOS, ALERT_RED);
    again.message_text = "SOS alarm raised again";
    again.message_from = "LW01";
    k.receive(again);
    EXPECT_EQ(listed(alerts), "Red alert case opened,SOS alarm raised,SOS alarm raised again");
    EXPECT_EQ(listed(operatorMessages), "SOS alarm raised again");
}

// The list the operator turns to shows the case of its highlighted row, which its commands act
// on; so does a list the program brings up for a new case, once the handler has done.
TEST_F(GridClicks, AnotherListShowsTheCaseOfItsHighlightedRow)
{
    k.addUser("LW02", "Second Worker", "07700 900002");
    open("CASE-R1", ALERT_RED, {{"Alarm of CASE-R1", MEDIA_CASE_OPENED}});
    open("CASE-A1", ALERT_AMBER, {{"Alarm of CASE-A1", MEDIA_CASE_OPENED}}, "LW02");
    load();
    auto* tabs = window.findChild<QTabWidget*>("tsAlerts");

    showTab(CaseLists::RedOpen);
    ASSERT_EQ(shownText(), "Alarm of CASE-R1");
    showTab(CaseLists::Amber);
    ASSERT_EQ(tabs->currentIndex(), int(CaseLists::Amber));
    EXPECT_EQ(shownWorker(), "Second Worker");
    EXPECT_EQ(shownText(), "Alarm of CASE-A1");
    k.t.prompt.answers = {Answer::Yes};
    pressToolbar("case_close");
    EXPECT_EQ(dialogs.opened.join(",").toStdString(), "CASE-A1");
    showTab(CaseLists::RedOpen);
    EXPECT_EQ(shownWorker(), "Lone Worker");
    EXPECT_EQ(manage(), "CASE-R1");

    showTab(CaseLists::Amber);
    msg_record arrived = alert("CASE-R2", MEDIA_CASE_OPENED, ALERT_RED);
    arrived.message_text = "Alarm of CASE-R2";
    k.receive(arrived);
    // As the program's console passes the handler's word on.
    selection.casesChanged();
    QApplication::processEvents();
    ASSERT_EQ(tabs->currentIndex(), int(CaseLists::RedOpen));
    EXPECT_EQ(shownText(), "Alarm of CASE-R2");
    EXPECT_EQ(manage(), "CASE-R2");
    EXPECT_TRUE(k.lists.tmrClickOpenCase().isActive());
}

// A case menu's take or decline is about the case current as the menu opened: once the server has
// taken that case while the menu was up, the operator is asked nothing, nothing is sent, and a box
// and the log say so.
TEST_F(GridClicks, AMenusTakeOrDeclineOfACaseTakenMeanwhileAsksNothingAndSaysSo)
{
    open("CASE-R1", ALERT_RED, {{"Alarm of CASE-R1", MEDIA_CASE_OPENED}});
    load();
    QTableView* red = grid("grid_opencases");
    const GridModel& cases = k.lists.caseGrid(CaseLists::RedOpen);
    const struct
    {
        const char* what;
        int item;
        qint16 media;
        const char* handler;
    } items[] = {{"take", 0, MEDIA_TAKE_OWNERSHIP, "mnu_open_cases_takeownership_Click"},
                 {"decline", 1, MEDIA_DECLINE_OWNERSHIP, "mnu_open_cases_declineownership_Click"}};
    int serial = 1;
    for (const auto& item : items) {
        for (const bool taken : {false, true}) {
            SCOPED_TRACE(std::string(item.what) + (taken ? ", taken meanwhile" : ", still waiting"));
            const QString caseId = QStringLiteral("CASE-R%1").arg(++serial);
            open(caseId, ALERT_RED, {{QStringLiteral("Alarm of %1").arg(caseId), MEDIA_CASE_OPENED}});
            const int row = cases.findCase(caseId);
            click(red, row);
            ASSERT_EQ(shownText(), QStringLiteral("Alarm of %1").arg(caseId).toStdString());
            k.state.msgStackOutbox[0].clear();
            k.t.prompt.shown.clear();
            k.t.prompt.answers = {Answer::Yes};
            k.t.popupMenu.choices = {item.item};
            const size_t menus = k.t.popupMenu.shown.size();
            k.t.popupMenu.onPopup = [&] {
                if (taken)
                    k.receive(alert(caseId, MEDIA_TAKE_OWNERSHIP, ALERT_RED));
            };
            QContextMenuEvent menu(QContextMenuEvent::Mouse, cellAt(red, row, 0));
            QApplication::sendEvent(red->viewport(), &menu);
            k.t.popupMenu.onPopup = nullptr;
            ASSERT_EQ(k.t.popupMenu.shown.size(), menus + 1) << "the menu";
            ASSERT_EQ(k.t.prompt.shown.size(), 1u) << "the question, or the word that the case has left";
            EXPECT_EQ(k.t.prompt.shown[0].title == QLatin1String("Confirm Action"), !taken);
            if (taken) {
                EXPECT_EQ(
                    k.t.prompt.shown[0].text.toStdString(),
                    ("This case has been closed or moved to another list meanwhile, nothing was done: " +
                     caseId)
                        .toStdString());
                EXPECT_TRUE(
                    k.t.logTexts().contains(QStringLiteral("%1() Case %2 has left its list, nothing done")
                                                .arg(item.handler, caseId)));
            }
            const QStringList& sent = k.state.msgStackOutbox[0];
            ASSERT_EQ(sent.size(), taken ? 0 : 1);
            if (!taken) {
                EXPECT_EQ(parse_message_line(sent[0]).message_source_id, caseId);
                EXPECT_EQ(parse_message_line(sent[0]).media_type, item.media);
            }
        }
    }
}

} // namespace
