/*
 * Tests the console's case commands without a window: a command takes the current row of a tab's
 * grid, asks or pops up a menu, and then queues a message line, opens a dialog or prints. The
 * fixture fills the grids from received alerts and hand-made rows, and recorders take the place of
 * dialogs, reports and telephony. Prompts and menus are scripted: answers or choices are set
 * before the command, and an onAsk or onPopup hook changes the grids while the question or menu is
 * up. Queued lines are read back from msgStackOutbox[0], which has to be cleared between rounds.
 */
#include "cases/caseskit.h"
#include "console/casecommands.h"
#include "console/caseproperties.h"
#include "console/consoleservices.h"
#include "messages/codes.h"

#include <functional>
#include <gtest/gtest.h>

using namespace cases_test;
using Answer = Prompt::Answer;

namespace {

// Keeps the contents instead of showing a dialog, and keeps the close callback so that a test can
// play the operator's Confirm or Cancel with closed(true) or closed(false). Later contents are
// appended, but a later openClose replaces the callback.
class RecordingDialogs final : public CaseDialogOpener
{
public:
    void openClose(const CaseDialogContent& content, std::function<void(bool)> closed) override
    {
        opened.push_back(content);
        this->closed = std::move(closed);
    }
    void openModeless(const CaseDialogContent& content) override { opened.push_back(content); }
    std::vector<CaseDialogContent> opened;
    std::function<void(bool)> closed;
};

class RecordingReports final : public ConsoleReports
{
public:
    void print_case() override { printed << "case"; }
    void print_case_of(int tab, const QString& caseId) override
    {
        // Tab and case id both go into the text, so a print of the right case from the wrong list
        // fails the comparison: tab 0 and CASE-R1 give "case CASE-R1 of tab 0".
        printed << QStringLiteral("case %1 of tab %2").arg(caseId).arg(tab);
    }
    void print_case_list() override { printed << "list"; }
    QStringList printed;
};

class RecordingTelephony final : public ConsoleTelephony
{
public:
    void remote_terminate_call(const live_call& call) override { terminated << call.case_id; }
    QStringList terminated;
};

class CaseCommandsTest : public ::testing::Test
{
protected:
    CaseCommandsTest()
    {
        k.useServer("01");
        // The name has blanks around it while the expected texts start with "Operator One", so the
        // commands have to trim it.
        k.state.lUser.account_name = "  Operator One ";
        k.receive(alert("CASE-R1", MEDIA_CASE_OPENED, ALERT_RED));
        k.receive(alert("CASE-R2", MEDIA_CASE_OPENED, ALERT_RED));
        k.receive(alert("CASE-A1", MEDIA_CASE_OPENED, ALERT_AMBER));
        k.receive(alert("CASE-W1", MEDIA_CASE_OPENED, ALERT_WHITE));
        // CASE-M1 is put in the grid alone, with no received alert behind it, so alertcase has no
        // record of it. The properties test relies on that for its failed lookup.
        k.lists.caseGrid(CaseLists::RedManaged)
            .appendRow({"2026/03/13 10:00:00", "Lone Worker", "2", "CASE-M1"});
        // A history row has one column more than a case row: the case id stands at index 4 here
        // and at index 3 in the other case grids. CASE-R1 is in the open red list too, so a test
        // has to choose the tab it means.
        k.lists.historyCases().appendRow({"2026/03/13 09:00:00", "Lone Worker", "2", "x", "CASE-R1"});
        for (int tab : {0, 1, 2, 3})
            k.lists.caseGrid(tab).setCurrentRow(0);
        k.lists.historyCases().setCurrentRow(0);
        k.state.msgStackOutbox[0].clear();
        k.state.grid_loading = false;
    }
    GridModel& grid(int tab) { return k.lists.caseGrid(tab); }
    static QStringList caseRow(const QString& caseId)
    {
        return {"2026/03/13 10:14:00", "Lone Worker", "2", caseId};
    }
    // The unmanaged red list as the fixture makes it, its first case current.
    void listRedCases()
    {
        grid(0).clearRows();
        grid(0).appendRow(caseRow("CASE-R1"));
        grid(0).appendRow(caseRow("CASE-R2"));
        grid(0).setCurrentRow(0);
    }
    // What the commands acted on: the cases of the queued actions, of the dialogs opened and of
    // the reports printed, each taken once.
    QStringList actedOn()
    {
        // The result lists queued lines first, then dialogs, then reports, whatever order they
        // came in. Emptying the three sources makes each call report just what happened since the
        // last one. A command that acts twice gives two entries and fails a comparison with a
        // one-item list.
        QStringList acted;
        for (const msg_record& m : queued())
            acted << m.message_source_id;
        for (const CaseDialogContent& d : dialogs.opened)
            acted << d.caseId;
        acted << reports.printed;
        k.state.msgStackOutbox[0].clear();
        dialogs.opened.clear();
        reports.printed.clear();
        return acted;
    }
    std::vector<msg_record> queued() const
    {
        std::vector<msg_record> lines;
        for (const QString& line : k.state.msgStackOutbox[0])
            lines.push_back(parse_message_line(line));
        return lines;
    }
    testing_support::ScriptedPrompt& prompt() { return k.t.prompt; }
    testing_support::ScriptedPopupMenu& menu() { return k.t.popupMenu; }

    CasesKit k;
    RecordingDialogs dialogs;
    RecordingReports reports;
    RecordingTelephony telephony;
    std::vector<int> entered;
    CaseDialogActions dialogActions{k.state, k.access, k.cases.actions, k.lists};
    // Members are built in the order they are declared, so everything passed here must stay above
    // commands. The lambda notes each tab the commands ask to be entered, in place of the
    // console's own step.
    CaseCommands commands{k.state,
                          {k.lists, k.cases.actions, dialogActions, dialogs, reports, telephony, k.calls,
                           [this](int tab) { entered.push_back(tab); }}};
};

// Each round runs the command twice, answered No and then Yes. toolbarCommand returns true both
// times, so its result tells that the key is known and not that something was sent; case_other
// gives false. The double blank in "you  want" is part of the expected question.
TEST_F(CaseCommandsTest, OwnershipAsksThenSendsForTheCurrentRow)
{
    struct Case
    {
        const char* key;
        int tab;
        QString caseId;
        QString question;
        qint16 media;
        QString text;
    };
    const Case cases[] = {
        {"case_deal", CaseLists::RedOpen, "CASE-R1", "Are you sure you  want to deal with this case ?",
         MEDIA_TAKE_OWNERSHIP, "Operator One is dealing with case:CASE-R1, for Lone Worker"},
        {"case_ignore", CaseLists::Amber, "CASE-A1", "Are you sure you do not want to deal with this case ?",
         MEDIA_DECLINE_OWNERSHIP, "Operator One is not dealing with case:CASE-A1, for asset Lone Worker"},
        {"case_deal", CaseLists::White, "CASE-W1", "Are you sure you  want to deal with this case ?",
         MEDIA_TAKE_OWNERSHIP, "Operator One is dealing with case:CASE-W1, for Lone Worker"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        k.state.msgStackOutbox[0].clear();
        prompt().shown.clear();
        k.lists.showTab(c.tab);
        prompt().answers = {Answer::No, Answer::Yes};
        EXPECT_TRUE(commands.toolbarCommand(c.key));
        EXPECT_TRUE(queued().empty()) << "No sends nothing";
        EXPECT_TRUE(commands.toolbarCommand(c.key));
        ASSERT_EQ(prompt().shown.size(), 2u);
        EXPECT_EQ(prompt().shown[1].title, "Confirm Action");
        EXPECT_EQ(prompt().shown[1].text, c.question);
        EXPECT_EQ(prompt().shown[1].icon, Prompt::Icon::Question);
        EXPECT_EQ(prompt().shown[1].defaultButton, Answer::Yes);
        ASSERT_EQ(queued().size(), 1u);
        EXPECT_EQ(queued()[0].media_type, c.media);
        EXPECT_EQ(queued()[0].message_source_id, c.caseId);
        EXPECT_EQ(queued()[0].message_text, c.text);
        EXPECT_FALSE(k.state.case_action_busy);
        EXPECT_FALSE(k.state.skip_outbox_write);
    }
    EXPECT_FALSE(commands.toolbarCommand("case_other"));
}

// While a question is up a new case may come on show, and the server may close or move the case
// asked about: the answer is about that case, in the list it was asked from, or about nothing.
TEST_F(CaseCommandsTest, TakeDeclineAndCloseActOnTheCaseTheyAskedAbout)
{
    struct Case
    {
        const char* what;
        std::function<void()> during;
        // The case the ownership commands send for and the close dialog opens for; none when empty.
        QString owned, closed;
    };
    // Each hook changes the grids as an arriving message would, while the question is open. In the
    // third row the case leaves the open list for the managed one: ownership can then no longer be
    // sent but the case can still be closed, so the two expected values differ.
    const Case cases[] = {
        {"another case comes on show", [&] { grid(0).setCurrentRow(1); }, "CASE-R1", "CASE-R1"},
        {"the server closes it", [&] { grid(0).removeDataRow(0); }, "", ""},
        {"the server gives it to someone",
         [&] {
             grid(0).removeDataRow(0);
             grid(1).appendRow(caseRow("CASE-R1"));
         },
         "", "CASE-R1"},
    };
    k.lists.showTab(CaseLists::RedOpen);
    for (const Case& c : cases) {
        for (const QString key : {"case_deal", "case_ignore", "case_close"}) {
            SCOPED_TRACE(key.toStdString() + ", " + c.what);
            listRedCases();
            grid(1).clearRows();
            bool loadingDuringQuestion = false;
            // The hook is set anew each round because it captures that round's flag and case by
            // reference. It reads grid_loading before it changes the rows, so the value is the one
            // held while the question is up.
            prompt().onAsk = [&] {
                loadingDuringQuestion = k.state.grid_loading;
                c.during();
            };
            prompt().answers = {Answer::Yes};
            commands.toolbarCommand(key);
            const QString expected = key == "case_close" ? c.closed : c.owned;
            EXPECT_EQ(actedOn(), expected.isEmpty() ? QStringList() : QStringList{expected});
            EXPECT_EQ(loadingDuringQuestion, key == "case_deal")
                << "only take holds grid_loading over its question";
            EXPECT_FALSE(k.state.grid_loading);
        }
    }
}

TEST_F(CaseCommandsTest, CommandsWithoutAGridOrCaseRowAskNothingAndSendNothing)
{
    // RedManaged and History do have a current case from the fixture, so here it is the tab that
    // keeps both commands quiet. An empty grid is tried after this loop, on the open red list.
    for (int tab : {CaseLists::RedManaged, CaseLists::OperatorMessages, CaseLists::History}) {
        k.lists.showTab(tab);
        commands.mnu_open_cases_takeownership_Click();
        commands.mnu_open_cases_declineownership_Click();
    }
    k.lists.showTab(CaseLists::RedOpen);
    grid(0).clearRows();
    commands.mnu_open_cases_takeownership_Click();
    commands.mnu_open_cases_close_Click();
    commands.mnu_case_properties_Click();
    // Close has no case to ask about on the last two tabs.
    for (int tab : {CaseLists::OperatorMessages, CaseLists::History}) {
        k.lists.showTab(tab);
        commands.mnu_open_cases_close_Click();
    }
    EXPECT_TRUE(prompt().shown.empty());
    EXPECT_TRUE(dialogs.opened.empty());
    EXPECT_TRUE(queued().empty());
}

// The command asks and, on Yes, passes the case to the dialog opener. The picture follows the
// colour of the list and not the ownership: both red lists give "red", amber gives "amber" and
// white gives an empty key.
TEST_F(CaseCommandsTest, CloseAsksThenOpensTheClosePanelWithThePictureOfItsTab)
{
    struct Case
    {
        int tab;
        QString caseId;
        QString picture;
    };
    const Case cases[] = {{CaseLists::RedOpen, "CASE-R1", "red"},
                          {CaseLists::RedManaged, "CASE-M1", "red"},
                          {CaseLists::Amber, "CASE-A1", "amber"},
                          {CaseLists::White, "CASE-W1", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        dialogs.opened.clear();
        k.lists.showTab(c.tab);
        prompt().answers = {Answer::No};
        commands.mnu_open_cases_close_Click();
        EXPECT_TRUE(dialogs.opened.empty());
        prompt().answers = {Answer::Yes};
        commands.mnu_open_cases_close_Click();
        EXPECT_EQ(prompt().shown.back().text, "Are you sure you want to close this case ?");
        ASSERT_EQ(dialogs.opened.size(), 1u);
        const CaseDialogContent& d = dialogs.opened[0];
        EXPECT_EQ(d.panel, CaseDialogContent::Panel::Close);
        EXPECT_EQ(d.caption, "Close Case");
        EXPECT_EQ(d.caseId, c.caseId);
        EXPECT_EQ(d.assetName, "Lone Worker");
        EXPECT_EQ(d.pictureKey, c.picture);
    }
    EXPECT_TRUE(queued().empty()) << "the dialog sends, not the command";
    EXPECT_FALSE(k.state.grid_loading);
}

// A call is ended when four conditions hold at once: the dialog reports a confirmation, the live
// call has type 3, its case is the one being closed, and SIP is not disabled. The rows after the
// first each change one of these and expect no hang-up.
TEST_F(CaseCommandsTest, OnlyAConfirmedCloseEndsTheCasesSipCall)
{
    struct Case
    {
        const char* what;
        bool confirmed;
        qint16 callType;
        QString callCase;
        bool sipDisabled;
        bool ends;
    };
    const Case cases[] = {
        {"confirmed", true, 3, "CASE-R1", false, true},
        {"cancelled", false, 3, "CASE-R1", false, false},
        {"audio stream", true, 1, "CASE-R1", false, false},
        {"another case", true, 3, "CASE-R2", false, false},
        {"/-nosip", true, 3, "CASE-R1", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        telephony.terminated.clear();
        k.calls.stops = 0;
        k.state.sip_disabled = c.sipDisabled;
        k.state.LW_LIVECALL.c_type = c.callType;
        k.state.LW_LIVECALL.case_id = c.callCase;
        prompt().answers = {Answer::Yes};
        commands.mnu_open_cases_close_Click();
        ASSERT_TRUE(dialogs.closed);
        EXPECT_TRUE(telephony.terminated.isEmpty()) << "nothing before the dialog has gone";
        // Calling the stored callback stands for the dialog going away. With "confirmed" it gives
        // one terminated entry and one stop; in the other rounds both stay at zero.
        dialogs.closed(c.confirmed);
        EXPECT_EQ(telephony.terminated, c.ends ? QStringList{"CASE-R1"} : QStringList{});
        EXPECT_EQ(k.calls.stops, c.ends ? 1 : 0);
    }
}

// Each entry of an enabled list belongs to the caption at the same index, including the separator
// with its empty caption at index 3. Managed cases lose the two ownership items, history cases
// lose close as well, and rows with none current leave the separator and the list print. After the
// menu, amber enters its tab and plays once, white enters without playing, and the red lists and
// history do neither.
TEST_F(CaseCommandsTest, CaseMenusByTabWithTheirItemStatesAndAfterSteps)
{
    const QStringList captions = {"I am dealing with this case",
                                  "I am NOT dealing with this case",
                                  "Close This Case",
                                  "",
                                  "Case properties",
                                  "Print Case",
                                  "Print List of Cases"};
    struct Case
    {
        int tab;
        std::vector<bool> enabled;
        std::vector<int> entered;
        int plays;
        // The grid's rows with none current.
        bool noCurrentRow = false;
    };
    const std::vector<bool> all(7, true);
    const Case cases[] = {
        {CaseLists::RedOpen, all, {}, 0},
        {CaseLists::RedManaged, {false, false, true, true, true, true, true}, {}, 0},
        {CaseLists::Amber, all, {CaseLists::Amber}, 1},
        {CaseLists::White, all, {CaseLists::White}, 0},
        {CaseLists::History, {false, false, false, true, true, true, true}, {}, 0},
        {CaseLists::RedOpen, {false, false, false, true, false, false, true}, {}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        menu().shown.clear();
        entered.clear();
        k.calls.plays = 0;
        // Row -1 leaves the rows in place but none current. That still shows a menu, unlike a grid
        // without rows, which is tried at the end of this test.
        if (c.noCurrentRow)
            grid(c.tab).setCurrentRow(-1);
        commands.caseGrid_MouseDown(c.tab);
        ASSERT_EQ(menu().shown.size(), 1u);
        EXPECT_EQ(menu().shown[0].menuName, "mnu_open_cases");
        QStringList shownCaptions;
        std::vector<bool> enabled;
        for (const PopupMenu::Item& item : menu().shown[0].items) {
            shownCaptions << item.caption;
            enabled.push_back(item.enabled);
        }
        EXPECT_EQ(shownCaptions, captions);
        EXPECT_EQ(enabled, c.enabled);
        EXPECT_EQ(entered, c.entered);
        EXPECT_EQ(k.calls.plays, c.plays);
        if (c.noCurrentRow)
            grid(c.tab).setCurrentRow(0);
    }
    // The states were for that pop-up only.
    menu().shown.clear();
    commands.caseGrid_MouseDown(CaseLists::RedOpen);
    EXPECT_TRUE(menu().shown[0].items[0].enabled);

    // A grid without a case row shows no menu, and no after-step runs.
    grid(CaseLists::Amber).clearRows();
    menu().shown.clear();
    entered.clear();
    commands.caseGrid_MouseDown(CaseLists::Amber);
    commands.caseGrid_MouseDown(CaseLists::OperatorMessages);
    EXPECT_TRUE(menu().shown.empty());
    EXPECT_TRUE(entered.empty());
}

// The choices are item indexes, used up one per pop-up: 5 prints the case, 6 prints the list, and
// 2 asks and then opens the close dialog. On History 2 and 0 are disabled and 3 is the separator,
// so the same kind of choice must do nothing there.
TEST_F(CaseCommandsTest, MenuChoicesRunTheirCommandsAndDisabledOnesNothing)
{
    k.lists.showTab(CaseLists::RedOpen);
    menu().choices = {5, 6, 2};
    prompt().answers = {Answer::Yes};
    commands.grid_opencases_MouseDown();
    commands.grid_opencases_MouseDown();
    commands.grid_opencases_MouseDown();
    EXPECT_EQ(reports.printed, (QStringList{"case CASE-R1 of tab 0", "list"}));
    ASSERT_EQ(dialogs.opened.size(), 1u);
    EXPECT_EQ(dialogs.opened[0].caseId, "CASE-R1");

    prompt().shown.clear();
    k.lists.showTab(CaseLists::History);
    menu().choices = {2, 0, 3};
    for (int i = 0; i < 3; ++i)
        commands.grid_historycases_MouseDown();
    EXPECT_TRUE(prompt().shown.empty());
    EXPECT_TRUE(queued().empty());
}

// A pop-up menu keeps events running as a question does: its items are about the case current as
// it opened, and about nothing once the server has closed that case.
TEST_F(CaseCommandsTest, MenuItemsActOnTheCaseCurrentAsTheMenuOpened)
{
    k.lists.showTab(CaseLists::RedOpen);
    for (const bool gone : {false, true}) {
        // Take, close, properties and print.
        for (const int item : {0, 2, 4, 5}) {
            SCOPED_TRACE(std::to_string(item) + (gone ? ", closed meanwhile" : ", another on show"));
            listRedCases();
            // The hook runs while the menu is open, so afterwards CASE-R2 is current or CASE-R1
            // has gone. An item that read the grid on being chosen would act on CASE-R2 in the
            // first case.
            menu().onPopup = [&] { gone ? grid(0).removeDataRow(0) : grid(0).setCurrentRow(1); };
            menu().choices = {item};
            prompt().answers = {Answer::Yes};
            commands.grid_opencases_MouseDown();
            const QString acted = item == 5 ? "case CASE-R1 of tab 0" : "CASE-R1";
            EXPECT_EQ(actedOn(), gone ? QStringList() : QStringList{acted});
        }
    }

    GridModel& alerts = k.lists.alertGrid(CaseLists::RedOpen);
    const auto showAlertOf = [&](const QString& caseId, qint16 alertType) {
        alerts.clearRows();
        alerts.appendRow({"2026/03/13 10:15:00", "From", "LW01", "", "", "Alarm", "10", caseId});
        alerts.setCurrentRow(0);
        k.state.appSettings.selected_case.alert_type = alertType;
    };
    showAlertOf("CASE-R1", ALERT_RED);
    // Both the alert row and the selected type change under the open menu. The dialog must still
    // show CASE-R1 with "red", so the id and the picture both have to be settled before the menu
    // opens.
    menu().onPopup = [&] { showAlertOf("CASE-A1", ALERT_AMBER); };
    menu().choices = {0};
    commands.grid_opencases_alerts_MouseDown();
    ASSERT_EQ(dialogs.opened.size(), 1u);
    EXPECT_EQ(dialogs.opened[0].caseId, "CASE-R1");
    EXPECT_EQ(dialogs.opened[0].pictureKey, "red");
}

// The command takes the case from the current tab's grid and its details from the database, so the
// record is changed with SQL before it runs. Stored dates have dashes and shown ones slashes:
// 2026-03-14 12:20:00 becomes "Closed 2026/03/14 12:20:00".
TEST_F(CaseCommandsTest, PropertiesOfTheCurrentCaseOfEachTab)
{
    k.message().exec(
        "UPDATE alertcase SET case_status = 1, close_date = '2026-03-14 12:20:00', close_comment = "
        "'All well' WHERE case_id = 'CASE-R1'");
    // The case carries the team's id, T001; its name is looked up in c_teams, which is reached
    // through a different database handle from alertcase.
    k.system().exec(
        "INSERT INTO c_teams (team_name, team_members, team_pid) VALUES ('North Team', 3, 'T001')");
    k.lists.showTab(CaseLists::History);
    commands.toolbarCommand("case_props");
    ASSERT_EQ(dialogs.opened.size(), 1u);
    CaseDialogContent d = dialogs.opened[0];
    EXPECT_EQ(d.panel, CaseDialogContent::Panel::Properties);
    EXPECT_EQ(d.caption, "Properties");
    EXPECT_EQ(d.caseId, "CASE-R1");
    EXPECT_EQ(d.pictureKey, "red");
    EXPECT_EQ(d.assetId, "LW01");
    EXPECT_EQ(d.assetName, "Lone Worker");
    EXPECT_EQ(d.teamId, "T001");
    EXPECT_EQ(d.teamName, "North Team");
    EXPECT_EQ(d.status, "Closed 2026/03/14 12:20:00");
    EXPECT_EQ(d.comment, "All well");
    EXPECT_TRUE(d.duration.startsWith("1 Day(s) ")) << d.duration.toStdString();
    // A date and time such as 2026/03/13 10:00:00 has 10 + 1 + 8 = 19 characters, so this checks
    // the form and not the moment.
    EXPECT_EQ(d.opened.size(), 19);

    // A white case shows no strip.
    k.lists.showTab(CaseLists::White);
    commands.mnu_case_properties_Click();
    ASSERT_EQ(dialogs.opened.size(), 2u);
    EXPECT_EQ(dialogs.opened[1].status, "Open ");
    EXPECT_EQ(dialogs.opened[1].caseId, "");
    EXPECT_EQ(dialogs.opened[1].pictureKey, "");

    // A listed case that the database no longer holds.
    k.lists.showTab(CaseLists::RedManaged);
    commands.mnu_case_properties_Click();
    EXPECT_EQ(dialogs.opened.size(), 2u);
    ASSERT_EQ(prompt().shown.size(), 1u);
    EXPECT_EQ(prompt().shown[0].text, "Failed to locate Case Details, CASE-M1");
    EXPECT_EQ(prompt().shown[0].icon, Prompt::Icon::None);
    EXPECT_EQ(prompt().shown[0].title, "Wendrel Dovrane");
    EXPECT_TRUE(entered.empty()) << "reading the row selects nothing again";
}

// The note command reads the case id from the eighth column of the current alert. An alert without
// one gets a message and no dialog.
TEST_F(CaseCommandsTest, CaseNoteFromTheAlertsGridOfTheTab)
{
    GridModel& alerts = k.lists.alertGrid(CaseLists::Amber);
    alerts.clearRows();
    k.lists.showTab(CaseLists::Amber);
    commands.alertGrid_MouseDown(CaseLists::Amber);
    ASSERT_EQ(menu().shown.size(), 1u) << "the alerts menu shows even on an empty grid";
    EXPECT_EQ(menu().shown[0].menuName, "mnu_open_cases_alerts");
    EXPECT_EQ(menu().shown[0].items[0].caption, "Add a case note");

    alerts.appendRow({"2026/03/13 10:14:00", "From", "LW01", "", "", "Alarm", "10", ""});
    alerts.setCurrentRow(0);
    menu().choices = {0};
    commands.grid_opencases_alerts_amber_MouseDown();
    ASSERT_EQ(prompt().shown.size(), 1u);
    EXPECT_EQ(prompt().shown[0].text, "Case ID not found in alert message. Cannot Reply.");
    EXPECT_EQ(prompt().shown[0].icon, Prompt::Icon::Information);

    alerts.appendRow({"2026/03/13 10:15:00", "From", "LW01", "", "", "Alarm", "10", "CASE-A1"});
    alerts.setCurrentRow(1);
    // The tab stays Amber through both rounds, so the picture follows selected_case.alert_type:
    // red gives "red", and white gives "amber".
    for (qint16 selectedType : {ALERT_RED, ALERT_WHITE}) {
        k.state.appSettings.selected_case.alert_type = selectedType;
        commands.mnu_open_cases_alerts_add_case_note_Click();
    }
    ASSERT_EQ(dialogs.opened.size(), 2u);
    EXPECT_EQ(dialogs.opened[0].panel, CaseDialogContent::Panel::Reply);
    EXPECT_EQ(dialogs.opened[0].caption, "Reply");
    EXPECT_EQ(dialogs.opened[0].caseId, "CASE-A1");
    EXPECT_EQ(dialogs.opened[0].pictureKey, "red");
    EXPECT_EQ(dialogs.opened[1].pictureKey, "amber") << "white cases too";
}

// Counter and send check judge the text without its outer blanks: "  abc  " has seven characters
// and counts as 3, and three blanks are nothing to send.
TEST(CaseDialogActionsCounter, CountsTheTrimmedText)
{
    EXPECT_EQ(CaseDialogActions::counterText(""), "0 of 120");
    EXPECT_EQ(CaseDialogActions::counterText("  abc  "), "3 of 120");
    EXPECT_FALSE(CaseDialogActions::sendable("   "));
    EXPECT_TRUE(CaseDialogActions::sendable(" a "));
}

} // namespace
