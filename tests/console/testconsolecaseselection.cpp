#include "../cases/caseskit.h"
#include "console/casedetailsview.h"
#include "console/caseselection.h"
#include "messages/codes.h"
#include "messages/dbwritemessage.h"
#include "selectionkit.h"
#include "support/ownclock.h"

#include <QRegularExpression>
#include <QTest>

#include <ctime>
#include <gtest/gtest.h>
#include <map>

using namespace cases_test;
using Outcome = MessageViewDecision::Outcome;

namespace {

class RecordingDetails final : public CaseDetailsView
{
public:
    void setProfileText(int index, const QString& text) override { profile[index] = text; }
    void applyMessageView(const MessageViewDecision& decision) override { decisions.push_back(decision); }
    void focusControl(const QString& objectName) override { focus << objectName; }
    void clear_case_details() override { ++clears; }
    void setCaseChosen(bool now) override { chosen = now; }
    void holdPaints(bool) override {}
    void holdPaintsFirmly() override {}
    void paintNow() override {}
    bool operatorActing() const override { return false; }
    std::map<int, QString> profile;
    std::vector<MessageViewDecision> decisions;
    QStringList focus;
    int clears = 0;
    bool chosen = false;
};

class Selection : public ::testing::Test
{
protected:
    CasesKit k;
    RecordingDetails view;
    CaseSelection sel{k.state, k.access, k.lists, k.responders, k.calls, k.console, view};

    GridModel& cases(int tab) { return k.lists.caseGrid(tab); }
    GridModel& alerts(int tab) { return k.lists.alertGrid(tab); }

    // A red case opened through the handler, with its further messages.
    void openRed(const QString& caseId, const QStringList& texts = {"Alarm raised"})
    {
        for (int i = 0; i < texts.size(); ++i) {
            msg_record m = alert(caseId, i == 0 ? MEDIA_CASE_OPENED : MEDIA_SOS, ALERT_RED);
            m.message_text = texts[i];
            k.receive(m);
        }
    }
    void select(int tab, int row)
    {
        k.lists.showTab(tab);
        cases(tab).setCurrentRow(row);
        sel.caseGrid_EnterCell(tab);
    }
    QStringList column(const GridModel& grid, int column)
    {
        QStringList cells;
        for (int row = 0; row < grid.entries(); ++row)
            cells << grid.cell(row, column);
        return cells;
    }
};

} // namespace

// An empty list on show has no case on show. A case without a message listed still names its
// lone worker, from its own row: the operator must see who raised it.
TEST_F(Selection, EmptyListAndCaseWithoutMessages)
{
    k.state.appSettings.selected_case.case_id = "BEFORE";
    k.lists.showTab(CaseLists::RedManaged);
    sel.caseGrid_EnterCell(CaseLists::RedManaged);
    EXPECT_EQ(k.t.logTexts().last(), "get_case_alerts() No Cases Available");
    EXPECT_EQ(k.state.appSettings.selected_case.case_id, "");
    EXPECT_FALSE(view.chosen);
    EXPECT_TRUE(view.decisions.empty());

    k.store.db_create_alert_case(alert("SILENT", MEDIA_SOS, ALERT_RED));
    k.lists.load_case_grids();
    k.lists.responders().appendRow({" ", "Left over"});
    select(CaseLists::RedOpen, 0);
    EXPECT_EQ(k.state.appSettings.selected_case.case_id, "SILENT");
    EXPECT_EQ(k.state.appSettings.selected_case.alert_type, ALERT_RED);
    EXPECT_TRUE(view.chosen);
    EXPECT_EQ(alerts(CaseLists::RedOpen).entries(), 0);
    ASSERT_EQ(view.decisions.size(), 1u);
    EXPECT_EQ(view.decisions[0].outcome, Outcome::ClearMessage);
    EXPECT_EQ(view.profile[0], "Lone Worker");
    EXPECT_EQ(view.profile[3], "LW01");
    EXPECT_EQ(k.lists.responders().entries(), 0);
    EXPECT_EQ(k.t.logTexts().last(), "get_case_alerts() no case records found");
    EXPECT_FALSE(k.state.grid_loading);
}

// A case whose lone worker the users table does not know shows the worker's id, as its list does,
// and nothing of the worker shown before.
TEST_F(Selection, AWorkerMissingFromTheUsersShowsNoOtherWorker)
{
    openRed("CASE-1");
    msg_record unknown = alert("CASE-2", MEDIA_CASE_OPENED, ALERT_RED);
    unknown.asset_id = unknown.message_source_pid = "LW99";
    k.receive(unknown);
    select(CaseLists::RedOpen, 0);
    ASSERT_EQ(view.profile[0], "Lone Worker");
    ASSERT_EQ(view.profile[1], "0700111222");
    select(CaseLists::RedOpen, 1);
    EXPECT_EQ(view.profile, (std::map<int, QString>{{0, "LW99"}, {1, ""}, {2, ""}, {3, "LW99"}, {4, ""}}));
}

// Incoming rows first, then outgoing ones, each group in seq_num order; every row carries its
// message and one lone-worker lookup serves all the rows of a group.
TEST_F(Selection, AlertRowsInOrderWithTheirColumns)
{
    openRed("CASE-1", {"first", "second", "third"});
    openRed("CASE-2");
    for (const char* id : {"CASE-1", "CASE-2"}) {
        msg_record sent = alert(id, MEDIA_PLAIN, ALERT_RED);
        sent.message_text = "reply";
        sent.message_date = "2026/03/14 00:00:00";
        db_write_message(k.state, k.message(), "outbox", sent);
    }

    for (bool descending : {true, false}) {
        SCOPED_TRACE(descending);
        k.state.appSettings.lw_sort_descending = descending;
        select(CaseLists::RedOpen, 0);
        const GridModel& rows = alerts(CaseLists::RedOpen);
        EXPECT_EQ(column(rows, 5), descending ? QStringList({"third", "second", "first", "reply"})
                                              : QStringList({"first", "second", "third", "reply"}));
        EXPECT_EQ(view.decisions.back(), show_case_message(1, *rows.record(0)));
        EXPECT_EQ(view.decisions.back().content.text, descending ? "third" : "first");
    }
    const GridModel& rows = alerts(CaseLists::RedOpen);
    EXPECT_EQ(rows.cell(0, 0), "2026/03/13 10:14:00");
    EXPECT_EQ(rows.cell(3, 0), "2026/03/14");
    EXPECT_EQ(rows.cell(0, 1), "From: Alert Centre\rTo: Operator One\rAbout: Lone Worker");
    EXPECT_EQ(rows.data(rows.index(0, 1), Qt::DisplayRole).toString(),
              "From: Alert Centre\nTo: Operator One\nAbout: Lone Worker");
    EXPECT_EQ(rows.cell(0, 2), "LW01");
    EXPECT_EQ(rows.cell(0, 6), QString::number(MEDIA_CASE_OPENED));
    EXPECT_EQ(rows.cell(0, 7), "CASE-1");
    EXPECT_EQ(rows.iconKey(0, 3), "red");
    EXPECT_EQ(rows.background(0, 0), GridModel::Background::Light);
    ASSERT_NE(rows.record(3), nullptr);
    EXPECT_EQ(rows.record(3)->message_text, "reply");
    EXPECT_EQ(view.profile[0], "Lone Worker");
    EXPECT_EQ(view.profile[1], "0700111222");
    EXPECT_EQ(view.profile[3], "LW01");
    EXPECT_EQ(k.t.logTexts().last(), "get_case_alerts() Case CASE-1 loaded successfully");

    // As many user lookups for four rows as for two.
    const auto userQueries = [&](int row) {
        StatementCounter users(k.system(), "c_users");
        select(CaseLists::RedOpen, row);
        return users.count();
    };
    EXPECT_EQ(userQueries(0), userQueries(1));
}

// An alert the inbox refused, kept for its case, is drawn as the stored alert of the same
// sender's date is: the same "Received" text and record date, whether the date reads or not.
TEST_F(Selection, AKeptAlertShowsTheDateAStoredOneShows)
{
    const QStringList dates = {"2026/03/13 10:14:00", "2026.3.13 10:14", "2026/03/13 00:00:00", "soon",
                               QString(100'000, QLatin1Char('9'))};
    for (qsizetype n = 0; n < dates.size(); ++n) {
        SCOPED_TRACE(dates[n].left(20).toStdString());
        const QString caseId = QStringLiteral("CASE-D%1").arg(n);
        openRed(caseId);
        msg_record stored = alert(caseId, MEDIA_SOS, ALERT_RED);
        stored.message_date = dates[n];
        msg_record refused = stored;
        refused.message_id = QString(40, QLatin1Char('r')) + caseId;
        k.receive(stored);
        k.receive(refused);
        select(CaseLists::RedOpen, int(n));
        const GridModel& rows = alerts(CaseLists::RedOpen);
        ASSERT_EQ(rows.entries(), 3);
        ASSERT_EQ(rows.record(2)->message_id, refused.message_id);
        EXPECT_EQ(rows.cell(2, 0).toStdString(), rows.cell(1, 0).toStdString());
        EXPECT_EQ(rows.record(2)->message_date.toStdString(), rows.record(1)->message_date.toStdString());
    }
}

// The date is the stored text, not a local time: in the hour a clock change skips it still shows.
TEST_F(Selection, AlertDateInTheHourAClockChangeSkips)
{
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/London");
    tzset();
    msg_record m = alert("CASE-1", MEDIA_CASE_OPENED, ALERT_RED);
    m.message_date = "2026/03/29 01:30:00";
    k.receive(m);
    select(CaseLists::RedOpen, 0);
    EXPECT_EQ(alerts(CaseLists::RedOpen).cell(0, 0), "2026/03/29 01:30:00");
    EXPECT_EQ(alerts(CaseLists::RedOpen).record(0)->message_date, "2026/03/29 01:30:00");
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
}

TEST_F(Selection, HistoryTabReadsItsOwnColumns)
{
    openRed("CASE-H");
    k.lists.historyCases().appendRow({"2026/03/13 10:14:00", "Lone Worker", "", "1", "CASE-H"});
    k.lists.historyCases().setCurrentRow(0);
    k.lists.showTab(CaseLists::History);
    sel.caseGrid_EnterCell(CaseLists::History);
    EXPECT_EQ(k.state.appSettings.selected_case.case_id, "CASE-H");
    EXPECT_EQ(k.state.appSettings.selected_case.alert_type, ALERT_AMBER);
    EXPECT_EQ(k.lists.historyAlerts().entries(), 1);
    EXPECT_EQ(view.focus.last(), "grid_historycases");
}

// Play follows the Stop at once, or, while the SIP call before it has not cleared, when it
// clears and the case is still the one selected; nothing waits.
TEST_F(Selection, LiveCallStartsAtOnceOrWhenTheCallClears)
{
    openRed("CASE-1");
    openRed("CASE-2");
    k.calls.registered = QStringList{"CASE-1", "CASE-2"};

    select(CaseLists::RedOpen, 0);
    EXPECT_EQ(k.calls.events, (QStringList{"stop", "select CASE-1", "play"}));

    k.calls.events.clear();
    k.state.sip_call_established = 1;
    select(CaseLists::RedOpen, 1);
    EXPECT_EQ(k.calls.events, (QStringList{"stop", "select CASE-2"}));
    EXPECT_FALSE(k.state.grid_loading);
    k.state.sip_call_established = 0;
    sel.sipCallCleared();
    sel.sipCallCleared();
    EXPECT_EQ(k.calls.events, (QStringList{"stop", "select CASE-2", "play"}));

    // Another case chosen before the call clears: its own selection decides.
    k.calls.events.clear();
    k.state.sip_call_established = 1;
    select(CaseLists::RedOpen, 0);
    k.calls.registered.removeAll("CASE-2");
    select(CaseLists::RedOpen, 1);
    sel.sipCallCleared();
    EXPECT_EQ(k.calls.events, (QStringList{"stop", "select CASE-1", "stop", "select CASE-2"}));

    k.calls.events.clear();
    k.state.sip_call_established = 0;
    k.state.appSettings.silentmodeActive = true;
    select(CaseLists::RedOpen, 0);
    EXPECT_EQ(k.calls.events, (QStringList{"stop", "select CASE-1"}));
}

TEST_F(Selection, OpenCaseTimerSelectsTheNewCaseAndPlays)
{
    k.lists.tmrClickOpenCase().setInterval(1);
    k.calls.registered = QStringList{"CASE-1"};
    openRed("CASE-1");
    EXPECT_TRUE(k.lists.tmrClickOpenCase().isActive());
    // The selection's own Play, then the timer's.
    EXPECT_TRUE(
        testing_support::waitForOwn([&] { return k.calls.plays == 2; }, 1 + testing_support::kLoadSlackMs));
    EXPECT_EQ(k.calls.plays, 2);
    EXPECT_FALSE(k.lists.tmrClickOpenCase().isActive());
    EXPECT_EQ(k.calls.events.first(), "stop");
    EXPECT_EQ(view.decisions.back().content.text, "Alarm raised");
}

TEST_F(Selection, CaseClosedBeforeTheTimerFires)
{
    openRed("CASE-1");
    k.receive(alert("CASE-1", MEDIA_CASE_CLOSED, ALERT_RED));
    ASSERT_EQ(cases(CaseLists::RedOpen).entries(), 0);
    const int plays = k.calls.plays;
    sel.tmrClickOpenCase_Timer();
    EXPECT_TRUE(k.t.logTexts().contains("get_case_alerts() No Cases Available"));
    // The empty list has no case on show.
    EXPECT_EQ(k.t.logTexts().last(), "get_case_alerts() reloading console, case ID  (MEM)");
    EXPECT_EQ(k.calls.plays, plays + 1);
    EXPECT_FALSE(k.lists.tmrClickOpenCase().isActive());
}

// A question holds the lists when the timer fires: the case, on show since it arrived, is
// selected once the question is answered, then played; lists held for more than 30 s give the
// case up.
TEST_F(Selection, TimerDuringAQuestion)
{
    console_test::followHandler(k, sel);
    k.calls.registered = QStringList{"CASE-1"};
    openRed("CASE-1");
    k.lists.tmrClickOpenCase().stop();
    ASSERT_EQ(view.decisions.size(), 1u);
    k.state.grid_loading = true;
    sel.tmrClickOpenCase_Timer();
    QTest::qWait(3 * CaseSelection::kReselectPollMs);
    EXPECT_EQ(k.calls.plays, 0);
    k.state.grid_loading = false;
    // The selection's own Play, then the timer's, at its next look.
    EXPECT_TRUE(testing_support::waitForOwn([&] { return k.calls.plays == 2; },
                                            CaseSelection::kReselectPollMs + testing_support::kLoadSlackMs));
    EXPECT_EQ(k.calls.plays, 2);
    EXPECT_EQ(view.decisions.size(), 1u);
    EXPECT_EQ(k.state.appSettings.selected_case.case_id, "CASE-1");

    k.state.grid_loading = true;
    sel.tmrClickOpenCase_Timer();
    k.t.clock.advanceMs(CaseSelection::kReselectLimitMs);
    const QString givenUp = "tmrClickOpenCase_Timer() case lists busy for 30 s, case ID CASE-1 not selected";
    EXPECT_TRUE(testing_support::waitForOwn([&] { return k.t.logTexts().last() == givenUp; },
                                            CaseSelection::kReselectPollMs + testing_support::kLoadSlackMs));
    k.state.grid_loading = false;
    QTest::qWait(3 * CaseSelection::kReselectPollMs);
    EXPECT_EQ(view.decisions.size(), 1u);
    EXPECT_EQ(k.calls.plays, 2);
}

// The taken case comes on show in the managed list; the timer selects it again only while that
// list is on show.
TEST_F(Selection, ManagedTimerSelectsOnlyOnItsTab)
{
    openRed("CASE-1");
    k.lists.tmrClickOpenCase().stop();
    k.receive(alert("CASE-1", MEDIA_TAKE_OWNERSHIP, ALERT_RED));
    ASSERT_TRUE(k.lists.tmrClickManagedCase().isActive());
    sel.tmrClickManagedCase_Timer();
    EXPECT_EQ(k.lists.currentTab(), CaseLists::RedManaged);
    EXPECT_EQ(k.state.appSettings.selected_case.case_id, "CASE-1");
    EXPECT_EQ(alerts(CaseLists::RedManaged).entries(), 2);
    const size_t shown = view.decisions.size();
    k.lists.showTab(CaseLists::Amber);
    sel.tmrClickManagedCase_Timer();
    EXPECT_EQ(view.decisions.size(), shown);
    EXPECT_EQ(k.lists.currentTab(), CaseLists::Amber);
}

// Responders are rebuilt once from the case's teams when none of the shown kinds is stored, in
// the teams' order; the main team is added only when its id occurs in none of them.
TEST_F(Selection, RespondersRebuiltOnce)
{
    k.addTeamMember("TA01", "RS01", "Zed Ormic");
    k.addTeamMember("TB01", "RS02", "Amy Post");
    k.addTeamMember("T001", "RS03", "Main Member");
    openRed("CASE-1");
    k.message().exec("UPDATE alertcase SET ormic_team = 'TA01', post_record_team = 'TB01', "
                     "zrv_team_id = 'T001' WHERE case_id = 'CASE-1'");
    k.message().exec("DELETE FROM alertcase_responders");

    select(CaseLists::RedOpen, 0);
    const QStringList log = k.t.logTexts();
    EXPECT_EQ(log.filter("rebuild_responders() CASE ID = CASE-1").size(), 1);
    EXPECT_EQ(log.filter(QRegularExpression("^db_store_case_responders\\(\\) caseid = CASE-1, TeamID")),
              (QStringList{"db_store_case_responders() caseid = CASE-1, TeamID = TA01, Media Type = 31",
                           "db_store_case_responders() caseid = CASE-1, TeamID = TB01, Media Type = 23",
                           "db_store_case_responders() caseid = CASE-1, TeamID = T001, Media Type = 23"}));
    const GridModel& grid = k.lists.responders();
    EXPECT_EQ(column(grid, 1), (QStringList{"Amy Post", "Main Member"}));
    EXPECT_EQ(grid.cell(0, 0), " ");
    EXPECT_EQ(grid.cell(0, 3), "RS02");
    EXPECT_EQ(grid.cell(0, 5), "Team TB01 is not a valid team");
    EXPECT_EQ(grid.iconKey(0, 0), image_list_key(get_media_type_name(MEDIA_POST_RECORD_TEAM)));
    EXPECT_EQ(grid.iconKey(0, 4), "teammembervalid");

    // A responder who has left the team keeps the row, marked so; nothing is rebuilt.
    k.system().exec("DELETE FROM c_teams_members WHERE public_id = 'RS02'");
    select(CaseLists::RedOpen, 0);
    EXPECT_EQ(k.t.logTexts().filter("rebuild_responders()").size(), 1);
    EXPECT_EQ(column(grid, 1), (QStringList{"Amy Post", "Main Member"}));
    EXPECT_EQ(grid.iconKey(0, 4), "teammemberinvalid");

    // A main team inside a longer team id counts as stored: nothing is added, and a case that
    // stays without responders is rebuilt at each selection.
    k.addTeamMember("T01", "RS04", "Inner Member");
    openRed("CASE-2");
    k.message().exec(
        "UPDATE alertcase SET ormic_team = 'XT01', zrv_team_id = 'T01' WHERE case_id = 'CASE-2'");
    k.message().exec("DELETE FROM alertcase_responders WHERE case_id = 'CASE-2'");
    select(CaseLists::RedOpen, 1);
    select(CaseLists::RedOpen, 1);
    EXPECT_EQ(k.t.logTexts().filter("rebuild_responders() CASE ID = CASE-2").size(), 2);
    EXPECT_EQ(k.t.logTexts().filter("caseid = CASE-2, TeamID = T01,").size(), 0);
    EXPECT_EQ(k.lists.responders().entries(), 0);
}

// Both paths decide from the row's own message; a live audio feed loads the live call.
TEST_F(Selection, MessageViewOfBothPaths)
{
    openRed("CASE-1");
    for (qint16 media : {MEDIA_PLAIN, MEDIA_AUDIO, MEDIA_IMAGE, MEDIA_MAP_OFFLINE_2, MEDIA_LIVEAUDIO_FEED}) {
        msg_record m = alert("CASE-1", media, ALERT_RED);
        m.message_text = "see https://maps.example/x now";
        db_write_message(k.state, k.message(), "inbox", m);
    }
    select(CaseLists::RedOpen, 0);
    const GridModel& rows = alerts(CaseLists::RedOpen);
    ASSERT_EQ(rows.entries(), 6);
    EXPECT_TRUE(k.calls.liveLoads.isEmpty());
    for (int row = 0; row < rows.entries(); ++row) {
        SCOPED_TRACE(row);
        alerts(CaseLists::RedOpen).setCurrentRow(row);
        sel.alertGrid_EnterCell(CaseLists::RedOpen);
        MessageViewDecision expected = show_alert_message(row + 1, *rows.record(row));
        expected.disableOpenMedia = true;
        EXPECT_EQ(view.decisions.back(), expected);
        EXPECT_EQ(view.focus.last(), "grid_opencases_alerts");
    }
    k.state.appSettings.lw_sort_descending = true;
    select(CaseLists::RedOpen, 0);
    EXPECT_EQ(rows.record(0)->media_type, MEDIA_LIVEAUDIO_FEED);
    EXPECT_EQ(view.decisions.back(), show_case_message(1, *rows.record(0)));
    EXPECT_TRUE(view.decisions.back().loadLiveCall);
    EXPECT_EQ(k.calls.liveLoads, QStringList{"CASE-1"});
}

// Rows the handler adds carry their message too, and the case path shows them.
TEST_F(Selection, HandlerRowsCarryTheirMessage)
{
    k.addUser("ZC01", "Alert Centre");
    openRed("CASE-1");
    select(CaseLists::RedOpen, 0);
    msg_record audio = alert("CASE-1", MEDIA_AUDIO, ALERT_RED);
    audio.message_text = "clip https://media.example/a.wav";
    k.receive(audio);
    const GridModel& rows = alerts(CaseLists::RedOpen);
    ASSERT_EQ(rows.entries(), 2);
    ASSERT_NE(rows.record(1), nullptr);
    EXPECT_EQ(rows.record(1)->message_text, audio.message_text);
    EXPECT_EQ(rows.background(1, 0), GridModel::Background::Light);
    const GridModel& wemb = k.lists.operatorMessages();
    ASSERT_NE(wemb.record(wemb.entries() - 1), nullptr);
    EXPECT_EQ(wemb.record(wemb.entries() - 1)->media_type, MEDIA_AUDIO);

    sel.casesChanged();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.decisions.back(), show_case_message(2, *rows.record(1)));
    EXPECT_EQ(view.decisions.back().player, MessageViewDecision::Player::ShowStopped);
}

TEST_F(Selection, HighlightFollowsTheSelection)
{
    using Bg = GridModel::Background;
    openRed("CASE-1", {"first", "second"});
    openRed("CASE-2");
    select(CaseLists::RedOpen, 0);
    select(CaseLists::RedOpen, 1);
    EXPECT_EQ(cases(CaseLists::RedOpen).background(0, 0), Bg::Light);
    EXPECT_EQ(cases(CaseLists::RedOpen).background(0, 1), Bg::White);
    EXPECT_EQ(cases(CaseLists::RedOpen).background(1, 3), Bg::Light);

    select(CaseLists::RedOpen, 0);
    GridModel& rows = alerts(CaseLists::RedOpen);
    EXPECT_EQ(rows.background(1, 1), Bg::Grid);
    rows.setCurrentRow(1);
    sel.alertGrid_EnterCell(CaseLists::RedOpen);
    rows.setCurrentRow(0);
    sel.alertGrid_EnterCell(CaseLists::RedOpen);
    EXPECT_EQ(rows.background(0, 5), Bg::Light);
    EXPECT_EQ(rows.background(1, 0), Bg::Light);
    EXPECT_EQ(rows.background(1, 5), Bg::White);
}

TEST_F(Selection, FocusRules)
{
    for (const char* id : {"A-1"})
        k.store.db_create_alert_case(alert(id, MEDIA_SOS, ALERT_AMBER));
    openRed("R-1");
    k.receive(alert("R-1", MEDIA_TAKE_OWNERSHIP, ALERT_RED));
    k.lists.load_case_grids();
    struct Case
    {
        int tab;
        bool loading;
        bool visible;
        QString focus;
    };
    for (const Case& c :
         {Case{CaseLists::Amber, false, false, "grid_opencases_amber"},
          Case{CaseLists::Amber, true, true, ""}, Case{CaseLists::RedManaged, false, false, ""},
          Case{CaseLists::RedManaged, false, true, "grid_managedcases"}}) {
        SCOPED_TRACE(c.tab);
        view.focus.clear();
        sel.setConsoleLoading(c.loading);
        k.console.visible = c.visible;
        k.lists.showTab(c.tab);
        sel.caseGrid_EnterCell(c.tab);
        EXPECT_EQ(view.focus.join(","), c.focus);
    }
    k.state.grid_loading = true;
    const int decisions = int(view.decisions.size());
    sel.caseGrid_EnterCell(CaseLists::Amber);
    sel.alertGrid_EnterCell(CaseLists::RedManaged);
    EXPECT_EQ(int(view.decisions.size()), decisions);
}
