/*
 * Sends messages through the case handler and checks what they leave behind: database rows,
 * entries in the case lists, alarm requests, calls to the console and live audio, and log lines. A
 * test builds a msg_record with alert(), changes the fields it is about and passes it to
 * k.receive(); the partly read line goes straight to store_message(). Everything hangs on one
 * CasesKit per test, whose settings and case on show in k.state steer the handler. Recorded calls
 * pile up within a test, so several tests clear them or note a count before the step they check.
 */
#include "caseskit.h"
#include "common/eventlog.h"
#include "messages/codes.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <functional>
#include <gtest/gtest.h>

using namespace cases_test;

namespace {

// A request to stop the alarm is recorded as a call with no file and all three flags false, so
// tests compare against this value.
const AlarmCall kStop{"", false, false, false};

class StoreMessage : public ::testing::Test
{
protected:
    // The alarm file has to exist on disk as well as be named in the settings, since a red case
    // makes no request once the file is removed. The settings here let an unmanaged red case sound
    // without a test having to ask for it.
    StoreMessage()
    {
        redFile = k.t.sandbox.file("red.wav");
        testing_support::writeFile(redFile, "RIFF");
        k.state.appSettings.lw_red_audioNotifyFile = redFile;
        k.state.appSettings.lw_red_playaudionotify = true;
        k.state.appSettings.lw_red_playunmanaged = true;
    }
    int inboxRows(const QString& caseId)
    {
        return k.count(k.message(), "SELECT count(*) FROM inbox WHERE message_source_id = '" + caseId + "'");
    }

    CasesKit k;
    QString redFile;
};

TEST_F(StoreMessage, RedCaseOpensIsListedAndSoundsTheAlarm)
{
    // The case is filed under the server of wire part 22, not the sender of part 17.
    msg_record opened = alert("CASE-R1", MEDIA_CASE_OPENED, ALERT_RED);
    opened.zrv_server_id = "S1";
    k.receive(opened);

    // open_date is the message's own time, 10:14:00, and not the clock's 10:15:07. A case_status
    // of 0 is a case nobody has taken yet; it becomes 3 when ownership is taken and 1 when the
    // case is closed.
    EXPECT_EQ(k.value(k.message(),
                      "SELECT brell_id || '|' || zrv_server_id || '|' || case_status || '|' || "
                      "operator_id || '|' || open_date FROM alertcase WHERE case_id = 'CASE-R1'"),
              "S1|S1|0|OP01|2026-03-13 10:14:00");
    EXPECT_EQ(k.value(k.message(), "SELECT account_info FROM alertcase_extended WHERE case_id = 'CASE-R1'"),
              "Keys at reception");
    EXPECT_EQ(inboxRows("CASE-R1"), 1);
    EXPECT_EQ(k.value(k.message(), "SELECT message_status || '|' || seq_num FROM inbox"), "1|1");

    GridModel& open = k.lists.caseGrid(CaseLists::RedOpen);
    ASSERT_EQ(open.entries(), 1);
    EXPECT_EQ(open.cell(0, 1), "Lone Worker");
    EXPECT_EQ(open.caseId(0), "CASE-R1");
    EXPECT_EQ(k.lists.tabCaption(CaseLists::RedOpen), "Red Alerts UnManaged (1)");
    EXPECT_TRUE(k.lists.tmrClickOpenCase().isActive());
    EXPECT_FALSE(k.state.grid_loading);
    EXPECT_EQ(k.alarm.calls, (std::vector<AlarmCall>{{redFile, true, true, false}}));
    // The case is brought forward for the console to show, in its list on show.
    EXPECT_EQ(open.currentRow(), -1);
    // Receiving a case does not select its row: the forward request waits until applyForward() is
    // called, which then picks the row and the tab. That is why currentRow() is -1 before the call
    // and 0 after it.
    ASSERT_TRUE(k.lists.applyForward());
    EXPECT_EQ(open.currentRow(), 0);
    EXPECT_EQ(k.lists.currentTab(), CaseLists::RedOpen);
}

TEST_F(StoreMessage, RedAlarmRequestsFollowTheSilentSettings)
{
    struct Case
    {
        bool silentmodeActive;
        bool playsilentmode;
        size_t requests;
    };
    // The requests add up as if from two separate grounds: one when silent mode is off, one when
    // lw_red_playsilentmode is set. Off and set gives 1 + 1 = 2, on and not set gives 0.
    for (const Case& c :
         {Case{false, true, 2}, Case{false, false, 1}, Case{true, true, 1}, Case{true, false, 0}}) {
        k.alarm.calls.clear();
        k.state.appSettings.silentmodeActive = c.silentmodeActive;
        k.state.appSettings.lw_red_playsilentmode = c.playsilentmode;
        k.receive(alert(QStringLiteral("CASE-S%1%2").arg(c.silentmodeActive).arg(c.playsilentmode),
                        MEDIA_CASE_OPENED, ALERT_RED));
        EXPECT_EQ(k.alarm.calls.size(), c.requests) << c.silentmodeActive << c.playsilentmode;
    }
    k.alarm.calls.clear();
    // lw_red_playsilentmode is still false from the last round, and with silent mode off that gave
    // one request above. That none comes now is due to the missing file alone.
    QFile::remove(redFile);
    k.state.appSettings.silentmodeActive = false;
    k.receive(alert("CASE-NOFILE", MEDIA_CASE_OPENED, ALERT_RED));
    EXPECT_TRUE(k.alarm.calls.empty());
}

TEST_F(StoreMessage, OwnershipMovesTheCaseOnceAndClosingTakesItOff)
{
    // With descending order a new alert goes to row 0, so the SOS (media type 35) must stand above
    // the case-opened row (media type 10) that the test appends by hand.
    k.state.appSettings.lw_sort_descending = true;
    k.receive(alert("CASE-M0", MEDIA_CASE_OPENED, ALERT_RED));
    k.receive(alert("CASE-M1", MEDIA_CASE_OPENED, ALERT_RED));
    // The console has put the case on show with its first alert; the next goes on top.
    k.state.appSettings.selected_case.case_id = "CASE-M1";
    k.lists.alertGrid(CaseLists::RedOpen).appendRow({"", "", "", "", "", "Case opened", "10", "CASE-M1"});
    k.receive(alert("CASE-M1", MEDIA_SOS, ALERT_RED));
    EXPECT_EQ(k.lists.alertGrid(CaseLists::RedOpen).entries(), 2);
    EXPECT_EQ(k.lists.alertGrid(CaseLists::RedOpen).cell(0, 6), "35");

    // The message carries no alert type, so the move to the red managed list has to rest on the
    // type stored with the case. The status goes to 3, one of the two unmanaged rows is left, and
    // both tab captions follow.
    k.receive(alert("CASE-M0", MEDIA_TAKE_OWNERSHIP, ALERT_NONE));
    EXPECT_EQ(k.value(k.message(), "SELECT case_status FROM alertcase WHERE case_id = 'CASE-M0'"), "3");
    EXPECT_EQ(k.lists.caseGrid(CaseLists::RedOpen).entries(), 1);
    EXPECT_EQ(k.lists.caseGrid(CaseLists::RedManaged).caseId(0), "CASE-M0");
    EXPECT_EQ(k.lists.tabCaption(CaseLists::RedManaged), "Red Alerts Managed (1)");
    EXPECT_EQ(k.lists.tabCaption(CaseLists::RedOpen), "Red Alerts UnManaged (1)");
    ASSERT_TRUE(k.lists.applyForward());
    EXPECT_EQ(k.lists.currentTab(), CaseLists::RedManaged);
    EXPECT_EQ(k.lists.caseGrid(CaseLists::RedManaged).currentRow(), 0);
    EXPECT_TRUE(k.lists.tmrClickManagedCase().isActive());

    // Its one inbox row carries the case's alert type, not the message's 0.
    EXPECT_EQ(k.value(k.message(), "SELECT group_concat(alert_type) FROM inbox WHERE media_type = 7"), "2");

    // Stopped by hand so that a restart would show. A second ownership message, here the SMS kind,
    // for a case already managed must neither add a row nor start the timer again.
    k.lists.tmrClickManagedCase().stop();
    k.receive(alert("CASE-M0", MEDIA_TAKE_OWNERSHIP_SMS, ALERT_RED));
    EXPECT_EQ(k.lists.caseGrid(CaseLists::RedManaged).entries(), 1);
    EXPECT_FALSE(k.lists.tmrClickManagedCase().isActive());

    // Closing the managed case leaves the unmanaged one sounding.
    k.alarm.calls.clear();
    k.receive(alert("CASE-M0", MEDIA_CASE_CLOSED, ALERT_RED));
    EXPECT_EQ(k.lists.caseGrid(CaseLists::RedManaged).entries(), 0);
    EXPECT_EQ(k.lists.tabCaption(CaseLists::RedManaged), "Red Alerts Managed (0)");
    EXPECT_TRUE(k.alarm.calls.empty());
    // The close comment is dated by the clock, 10:15:07, not by the message's 10:14:00.
    EXPECT_EQ(k.value(k.message(),
                      "SELECT case_status || '|' || close_comment FROM alertcase WHERE case_id = 'CASE-M0'"),
              "1|Case has been closed by Alert Centre, 2026/03/13 10:15:07");

    // The last unmanaged red case closed: the alarm stops.
    k.receive(alert("CASE-M1", MEDIA_CASE_CLOSED, ALERT_RED));
    EXPECT_EQ(k.lists.caseGrid(CaseLists::RedOpen).entries(), 0);
    ASSERT_FALSE(k.alarm.calls.empty());
    EXPECT_EQ(k.alarm.calls.back(), kStop);
}

// The server's close stops the live stream of the case on show only when it closes that case: a
// close said again for a case closed before leaves the case on show, and its stream, alone.
TEST_F(StoreMessage, ACloseStopsTheStreamOnlyOfTheCaseOnShow)
{
    // CASE-S1 is opened and closed beforehand so that its later close finds a case that is already
    // closed.
    k.receive(alert("CASE-S1", MEDIA_CASE_OPENED, ALERT_RED));
    k.receive(alert("CASE-S1", MEDIA_CASE_CLOSED, ALERT_RED));
    k.receive(alert("CASE-S2", MEDIA_CASE_OPENED, ALERT_RED));
    k.lists.tmrClickOpenCase().stop();
    // The console has put it on show.
    k.state.appSettings.selected_case.case_id = "CASE-S2";
    // The first close may have stopped a stream too, so the checks go by the difference from this
    // count, not by a fixed number.
    const int stops = k.calls.stops;
    k.receive(alert("CASE-S1", MEDIA_CASE_CLOSED, ALERT_RED));
    EXPECT_EQ(k.calls.stops, stops);
    EXPECT_EQ(k.state.appSettings.selected_case.case_id, "CASE-S2");

    k.receive(alert("CASE-S2", MEDIA_CASE_CLOSED, ALERT_RED));
    EXPECT_EQ(k.calls.stops, stops + 1);
}

TEST_F(StoreMessage, LastUnmanagedCaseTakenStopsTheAlarm)
{
    k.receive(alert("CASE-T1", MEDIA_CASE_OPENED, ALERT_RED));
    k.alarm.calls.clear();
    // Taking ownership empties the unmanaged red list just as a close does, and the alarm follows
    // that list: exactly one stop and no other call.
    k.receive(alert("CASE-T1", MEDIA_TAKE_OWNERSHIP, ALERT_RED));
    EXPECT_EQ(k.alarm.calls, (std::vector<AlarmCall>{kStop}));
}

TEST_F(StoreMessage, AmberAndWhiteCasesGoToTheirListsOrOnlyToTheDatabase)
{
    k.receive(alert("CASE-A1", MEDIA_CASE_OPENED, ALERT_AMBER));
    k.receive(alert("CASE-W1", MEDIA_CASE_OPENED, ALERT_WHITE));
    EXPECT_EQ(k.lists.caseGrid(CaseLists::Amber).caseId(0), "CASE-A1");
    EXPECT_EQ(k.lists.tabCaption(CaseLists::Amber), "Amber Alerts (1)");
    EXPECT_EQ(k.lists.caseGrid(CaseLists::White).caseId(0), "CASE-W1");
    EXPECT_FALSE(k.lists.tmrClickOpenCase().isActive());

    // Hiding a colour keeps new cases off its list and nothing more. Both lists stay at 1 entry,
    // while alertcase gains both cases and the inbox gains two rows between them.
    k.state.appSettings.dv_hide_amber = true;
    k.state.appSettings.dv_hide_white = true;
    k.receive(alert("CASE-A2", MEDIA_CASE_OPENED, ALERT_AMBER));
    k.receive(alert("CASE-W2", MEDIA_CASE_OPENED, ALERT_WHITE));
    EXPECT_EQ(k.lists.caseGrid(CaseLists::Amber).entries(), 1);
    EXPECT_EQ(k.lists.caseGrid(CaseLists::White).entries(), 1);
    EXPECT_EQ(k.count(k.message(), "SELECT count(*) FROM alertcase WHERE case_id IN ('CASE-A2', 'CASE-W2')"),
              2);
    EXPECT_EQ(inboxRows("CASE-A2") + inboxRows("CASE-W2"), 2);
}

TEST_F(StoreMessage, EveryMessageKeepsExactlyOneInboxRow)
{
    k.receive(alert("CASE-W3", MEDIA_CASE_OPENED, ALERT_WHITE));
    // Alert type 0 about a white case: written before the alert route, not again on it.
    k.receive(alert("CASE-W3", MEDIA_SOS, ALERT_NONE));
    EXPECT_EQ(inboxRows("CASE-W3"), 2);
    // The second message came with alert type 0 and is stored as 3, the white type of its case, so
    // the inbox row shows the type without a look at the case.
    EXPECT_EQ(k.value(k.message(), "SELECT group_concat(alert_type) FROM inbox WHERE message_source_id = "
                                   "'CASE-W3'"),
              "3,3");
    // Unknown alert types, and a message whose case is stored with type 0.
    k.receive(alert("CASE-X7", MEDIA_SOS, 7));
    k.receive(alert("CASE-X-", MEDIA_SOS, -1));
    k.receive(alert("CASE-Z0", MEDIA_CASE_OPENED, ALERT_NONE));
    k.receive(alert("CASE-Z0", MEDIA_SOS, ALERT_RED));
    EXPECT_EQ(inboxRows("CASE-X7"), 1);
    EXPECT_EQ(inboxRows("CASE-X-"), 1);
    EXPECT_EQ(inboxRows("CASE-Z0"), 2);
    // The register messages end after their register step, as they always have.
    k.receive(alert("CASE-TPA", MEDIA_TPA_OPENED, ALERT_RED));
    EXPECT_EQ(inboxRows("CASE-TPA"), 0);
}

TEST_F(StoreMessage, MissingLoneWorkerIsStoredAndListedByItsId)
{
    msg_record m = alert("CASE-U1", MEDIA_CASE_OPENED, ALERT_RED);
    // LW99 has no entry in c_users, so there is no name to list and the id takes its place in
    // column 1. The case still gets its inbox row and its alarm.
    m.asset_id = "LW99";
    k.receive(m);
    EXPECT_EQ(inboxRows("CASE-U1"), 1);
    ASSERT_EQ(k.lists.caseGrid(CaseLists::RedOpen).entries(), 1);
    EXPECT_EQ(k.lists.caseGrid(CaseLists::RedOpen).cell(0, 1), "LW99");
    EXPECT_EQ(k.alarm.calls.size(), 1u);
    EXPECT_TRUE(k.t.logTexts().contains("WARNING - store_message() Lone worker LW99 of case CASE-U1 is not "
                                        "in c_users, stored and listed by its id"));

    // And so when the lists load, saying so once however often they load.
    k.lists.load_case_grids();
    k.lists.load_case_grids();
    EXPECT_EQ(k.lists.caseGrid(CaseLists::RedOpen).cell(0, 1), "LW99");
    EXPECT_EQ(k.t.logTexts().filter("WARNING - Lone worker LW99 of case CASE-U1 is not in c_users").size(),
              1);
}

TEST_F(StoreMessage, RegistersListOnlyKnownLoneWorkers)
{
    // The five kinds end alike: an unknown lone worker means no row in tpa or onduty and one skip
    // line for each message. The text "30" can be read as minutes, so the skip cannot be put down
    // to a bad text.
    for (qint16 media :
         {MEDIA_TPA_OPENED, MEDIA_TPA_NOTE, MEDIA_TPA_EXPIRED, MEDIA_ON_DUTY, MEDIA_OFF_DUTY}) {
        msg_record m = alert("CASE-U2", media, ALERT_RED);
        m.asset_id = "LW99";
        m.message_text = "30";
        k.receive(m);
    }
    EXPECT_EQ(k.count(k.message(), "SELECT count(*) FROM tpa"), 0);
    EXPECT_EQ(k.count(k.message(), "SELECT count(*) FROM onduty"), 0);
    const QStringList skipped = k.t.logTexts().filter("register step skipped");
    ASSERT_EQ(skipped.size(), 5);
    EXPECT_EQ(
        skipped.first(),
        "store_message() register step skipped for media 28 of case CASE-U2, lone worker LW99 is not in "
        "c_users");
    // Skipping is a normal outcome, kept apart from the failure exit, which would also stop the
    // alarm.
    EXPECT_TRUE(k.t.logTexts().filter("store_message() error").isEmpty());
}

TEST_F(StoreMessage, CasesOpenBeforeStartUpAreListedAndKeepTheirAlarm)
{
    // Stored by an earlier run: only the start of the case logic puts them on the lists.
    k.store.db_create_alert_case(alert("CASE-OLD1", MEDIA_CASE_OPENED, ALERT_RED));
    k.store.db_create_alert_case(alert("CASE-OLD2", MEDIA_CASE_OPENED, ALERT_RED));
    k.cases.start();
    EXPECT_EQ(k.lists.caseGrid(CaseLists::RedOpen).entries(), 2);
    EXPECT_EQ(k.lists.tabCaption(CaseLists::RedOpen), "Red Alerts UnManaged (2)");

    // An opening repeated for a case already listed sounds the alarm but must not list it twice.
    // The next step bears this out: taking CASE-OLD1 brings the unmanaged list from 2 rows to 1.
    k.receive(alert("CASE-OLD1", MEDIA_CASE_OPENED, ALERT_RED));
    EXPECT_EQ(k.alarm.calls, (std::vector<AlarmCall>{{redFile, true, true, false}}));

    k.receive(alert("CASE-OLD1", MEDIA_TAKE_OWNERSHIP, ALERT_NONE));
    EXPECT_EQ(k.lists.caseGrid(CaseLists::RedOpen).entries(), 1);
    ASSERT_EQ(k.lists.caseGrid(CaseLists::RedManaged).entries(), 1);
    EXPECT_EQ(k.lists.caseGrid(CaseLists::RedManaged).caseId(0), "CASE-OLD1");
}

TEST_F(StoreMessage, TeamMessagesStoreRespondersOnce)
{
    k.addTeamMember("T022", "RS01", "Responder One");
    k.addTeamMember("T022", "RS02", "Responder Two");
    k.addUser("RS01", "Responder One", "0711");
    k.receive(alert("CASE-R2", MEDIA_CASE_OPENED, ALERT_RED));
    msg_record team = alert("CASE-R2", MEDIA_PRE_RECORD_TEAM, ALERT_RED);
    team.message_text = "T022";
    k.receive(team);
    // The second copy finds both responders stored: the table stays at 2 rows, not 4, and the log
    // gets one "Already stored" line per member, 2 in all.
    k.receive(team);
    EXPECT_EQ(k.value(k.message(), "SELECT pre_record_team FROM alertcase WHERE case_id = 'CASE-R2'"),
              "T022");
    EXPECT_EQ(k.count(k.message(), "SELECT count(*) FROM alertcase_responders WHERE case_id = 'CASE-R2' AND "
                                   "responder_type = 22"),
              2);
    // The phone number comes from c_users, not from the team list. RS02 is a member without an
    // entry there and is stored all the same, with an empty number.
    EXPECT_EQ(k.value(k.message(), "SELECT phone_1 FROM alertcase_responders WHERE public_id = 'RS01'"),
              "0711");
    EXPECT_EQ(k.value(k.message(), "SELECT phone_1 FROM alertcase_responders WHERE public_id = 'RS02'"), "");
    EXPECT_EQ(inboxRows("CASE-R2"), 1);
    EXPECT_EQ(k.t.logTexts().filter("Already stored for Media Type 22").size(), 2);

    // A team message for a case without a row still stores the responders, and from another
    // sender no case is made.
    team.message_source_id = "CASE-NONE";
    team.brell_id = "PC01";
    k.receive(team);
    EXPECT_EQ(k.value(k.message(), "SELECT count(*) FROM alertcase WHERE case_id = 'CASE-NONE'"), "0");
    EXPECT_EQ(k.count(k.message(), "SELECT count(*) FROM alertcase_responders WHERE case_id = 'CASE-NONE'"),
              2);
}

TEST_F(StoreMessage, RegisterMessagesMakeTheirRegisterCalls)
{
    msg_record tpa = alert("CASE-P1", MEDIA_TPA_OPENED, ALERT_RED);
    // The minutes are read from the front of the text and added to the message's time: 10:14:00
    // plus 30 minutes is 10:44:00. Counting from the clock would give 10:45:07.
    tpa.message_text = "30, Expires in 30 minutes";
    k.receive(tpa);
    EXPECT_EQ(k.value(k.message(),
                      "SELECT tpa_minutes || '|' || tpa_expiry || '|' || active || '|' || loneworker_name "
                      "FROM tpa"),
              "30|2026-03-13 10:44:00|-1|Lone Worker");
    msg_record note = alert("CASE-P1", MEDIA_TPA_NOTE, ALERT_RED);
    note.message_text = "Gone to site 4";
    k.receive(note);
    k.receive(alert("CASE-P1", MEDIA_TPA_CLOSED_BY_OWNER, ALERT_RED));
    EXPECT_EQ(k.value(k.message(), "SELECT message || '|' || active || '|' || closed FROM tpa"),
              "Gone to site 4|0|2026-03-13 00:00:00");

    msg_record on = alert("", MEDIA_ON_DUTY, ALERT_WHITE);
    on.message_text = "Starting rounds";
    k.receive(on);
    // Going on duty twice makes two rows. One off-duty message ends both, so none stays active,
    // but its text is written to just one of them.
    k.receive(on);
    msg_record off = alert("", MEDIA_OFF_DUTY, ALERT_WHITE);
    off.message_text = "Done";
    k.receive(off);
    EXPECT_EQ(k.count(k.message(), "SELECT count(*) FROM onduty"), 2);
    EXPECT_EQ(k.count(k.message(), "SELECT count(*) FROM onduty WHERE active <> 0"), 0);
    EXPECT_EQ(k.count(k.message(), "SELECT count(*) FROM onduty WHERE message_offduty = 'Done'"), 1);
    // Only the timed personal alert made a case; on and off duty never do.
    EXPECT_EQ(k.count(k.message(), "SELECT count(*) FROM alertcase WHERE case_id <> 'CASE-P1'"), 0);
    EXPECT_EQ(k.count(k.message(), "SELECT count(*) FROM inbox WHERE media_type IN ('28', '40', '41')"), 0);
}

TEST_F(StoreMessage, PlainSilentAndUnstoredMessages)
{
    msg_record plain = alert("", MEDIA_PLAIN, ALERT_NONE);
    plain.brell_id = "PC01";
    plain.message_text = "";
    plain.message_from_name = "447700900123";
    k.receive(plain);
    ASSERT_EQ(k.state.msgStackQueued.size(), 1u);
    const QueuedMessage& queued = k.state.msgStackQueued.front();
    EXPECT_EQ(queued.from_name, "(UnKnown)");
    EXPECT_EQ(queued.text, "(empty)");
    EXPECT_FALSE(queued.packet.contains('\t'));
    // A packet of 27 parts has 26 separators; in the queued copy each tab has become a dot, a
    // carriage return and a dot.
    EXPECT_EQ(queued.packet.count(".\r."), 26);
    EXPECT_EQ(queued.columns(),
              QStringList({"(UnKnown)", "Normal", "0", "ZC01", plain.message_id, "1", "L", "(empty)", "False",
                           "D2026/03/13 10:14:00ZC01" + plain.message_id, queued.packet}));
    EXPECT_TRUE(k.state.queued_message_waiting);

    msg_record silent = plain;
    silent.message_id = "SILENT000000000000000000000001";
    // Style 9 makes the message silent: it is written to the inbox, which then has 2 rows, but
    // does not join the queue, which stays at 1.
    silent.message_style = "9";
    k.receive(silent);
    EXPECT_EQ(k.state.msgStackQueued.size(), 1u);
    EXPECT_EQ(k.count(k.message(), "SELECT count(*) FROM inbox"), 2);

    // 42 from an alert connection is a plain message; 16 writes nothing.
    msg_record noCase = alert("CASE-42", MEDIA_NO_CASE, ALERT_NONE);
    k.receive(noCase);
    EXPECT_EQ(k.state.msgStackQueued.size(), 2u);
    EXPECT_EQ(k.count(k.message(), "SELECT count(*) FROM alertcase"), 0);
    k.receive(alert("CASE-16", MEDIA_ORIGINAL_DOCUMENT, ALERT_RED));
    EXPECT_EQ(k.count(k.message(), "SELECT count(*) FROM inbox"), 3);
    EXPECT_EQ(k.count(k.message(), "SELECT count(*) FROM alertcase"), 0);
}

TEST_F(StoreMessage, ContactNumberUpdatesOnlyThePhone)
{
    msg_record m = alert("", MEDIA_LONEWORKER_CONTACT_NUMBER, ALERT_RED);
    // The text closes the quote and adds a condition that is true for all rows. Pasted into the
    // UPDATE it would change OP01 as well, so OP01's empty number shows that the text went in as a
    // value.
    m.message_text = "0800' OR '1'='1";
    // Set beforehand because the handler must leave the flag as it found it, not simply clear it.
    k.state.grid_loading = true;
    k.receive(m);
    EXPECT_EQ(k.value(k.system(), "SELECT phone_1 FROM c_users WHERE public_id = 'LW01'"), "0800' OR '1'='1");
    EXPECT_EQ(k.value(k.system(), "SELECT phone_1 FROM c_users WHERE public_id = 'OP01'"), "");
    EXPECT_EQ(k.console.treeRebuilds, 1);
    EXPECT_TRUE(k.state.grid_loading);
    EXPECT_EQ(k.count(k.message(), "SELECT count(*) FROM inbox"), 0);
    EXPECT_TRUE(k.alarm.calls.empty());
    // The log shows the statement with each quote doubled, as an SQL literal needs it, while the
    // column keeps the single quotes.
    EXPECT_TRUE(k.t.logTexts().contains("MEDIA_LONEWORKER_CONTACT_NUMBER - UPDATE c_users SET phone_1 = "
                                        "'0800'' OR ''1''=''1' WHERE public_id = 'LW01'"));

    // A number too long for its column is refused and the old one kept.
    m.message_text = "012345678901234567890123";
    k.receive(m);
    EXPECT_EQ(k.value(k.system(), "SELECT phone_1 FROM c_users WHERE public_id = 'LW01'"), "0800' OR '1'='1");
}

TEST_F(StoreMessage, LiveAudioFeedReachesTheRegisterAndTheSelectedStream)
{
    msg_record feed = alert("CASE-L1", MEDIA_LIVEAUDIO_FEED, ALERT_RED);
    // The parts of a feed text are joined by character 31, the unit separator. A first part of 3
    // starts play and 2 stops it, provided the message's case is the one on show; otherwise the
    // feed is passed on to the register and nothing is played or stopped.
    feed.message_text = QStringList{"3", "10.0.0.1", "5004"}.join(QChar(31));
    k.receive(feed);
    EXPECT_EQ(k.calls.feeds, QStringList{feed.message_text});
    EXPECT_EQ(k.calls.plays + k.calls.stops, 0);

    k.state.appSettings.selected_case.case_id = "CASE-L1";
    k.receive(feed);
    EXPECT_EQ(k.calls.plays, 1);
    feed.message_text = "2";
    k.receive(feed);
    EXPECT_EQ(k.calls.stops, 1);
    feed.message_text = "";
    k.receive(feed);
    EXPECT_EQ(k.calls.feeds.size(), 4);
    EXPECT_EQ(k.count(k.message(), "SELECT count(*) FROM inbox"), 0);
}

TEST_F(StoreMessage, MapAlertsOfOpenRedCasesGoToTheMapBox)
{
    k.state.appSettings.launchmapstobrowser = true;
    k.receive(alert("CASE-G1", MEDIA_CASE_OPENED, ALERT_RED));
    msg_record map = alert("CASE-G1", MEDIA_MAP, ALERT_RED);
    map.message_text = "Map https://maps.example/?q=1%20Main%20St";
    k.receive(map);
    EXPECT_EQ(k.console.mapTexts, QStringList{map.message_text});
    EXPECT_TRUE(k.t.logTexts().contains("store_message() Launch Map to Browser CASE-G1, first link of Map "
                                        "https://maps.example/?q=1%20Main%20St"));

    // An amber map alert stays out of the map box, and so does the red one once silent mode is
    // active, hence the count stays at the 1 from above.
    msg_record amber = alert("CASE-G2", MEDIA_MAP, ALERT_AMBER);
    k.receive(amber);
    k.state.appSettings.silentmodeActive = true;
    k.receive(map);
    EXPECT_EQ(k.console.mapTexts.size(), 1);
}

TEST_F(StoreMessage, FailureExitLogsAndStopsTheAlarm)
{
    // With the table renamed, statements on alertcase fail and the message takes the failure exit.
    // That exit logs three error lines, the last of them carrying the packet itself with its tabs.
    k.message().exec("ALTER TABLE alertcase RENAME TO alertcase_gone");
    QString line;
    const msg_record m = alert("CASE-F1", MEDIA_SOS, ALERT_RED);
    k.receive(m);
    const QStringList texts = k.t.logTexts();
    EXPECT_EQ(texts.filter("store_message() error ").size(), 3);
    EXPECT_TRUE(texts.last().startsWith("store_message() error MSG\t01\t"));
    EXPECT_EQ(k.alarm.calls, (std::vector<AlarmCall>{kStop}));
    // The flag is back at false after the failure exit too, just as after a message that was
    // stored.
    EXPECT_FALSE(k.state.grid_loading);
    // The next message is handled normally.
    k.message().exec("ALTER TABLE alertcase_gone RENAME TO alertcase");
    k.receive(alert("CASE-F2", MEDIA_CASE_OPENED, ALERT_RED));
    EXPECT_EQ(k.lists.caseGrid(CaseLists::RedOpen).entries(), 1);
}

// Text from the server, of any length, costs the log a few KB: each line that carries it shows
// its start and its length.
TEST_F(StoreMessage, FiveMegabytesOfServerTextGrowTheLogByAFewKB)
{
    const QString text(5 * 1024 * 1024, QLatin1Char('t'));
    k.state.appSettings.launchmapstobrowser = true;
    // Each row gives the SQL to run first and the start of the one line expected to carry the
    // text. The store failure comes last since its rename is not undone.
    const struct
    {
        const char* name;
        qint16 media;
        const char* before;
        // The start of the line that carries the text.
        const char* line;
    } cases[] = {
        {"alert of a new case", MEDIA_CASE_OPENED, "", "db_write_message() LW01, 10, "},
        {"team message", MEDIA_POST_RECORD_TEAM, "", "store_message() MEDIA_POST_RECORD_TEAM - CASE-T23, "},
        {"contact number", MEDIA_LONEWORKER_CONTACT_NUMBER, "",
         "MEDIA_LONEWORKER_CONTACT_NUMBER - UPDATE c_users SET phone_1 = '"},
        {"map alert", MEDIA_MAP, "", "store_message() Launch Map to Browser CASE-T5, "},
        {"store failure", MEDIA_SOS, "ALTER TABLE alertcase RENAME TO alertcase_gone",
         "store_message() error MSG\t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        k.message().exec(c.before);
        // Both log files are removed so that the byte count below covers this one message. The
        // previous file is counted too, since the log may roll over while the message is handled.
        QFile::remove(k.t.log->logFilePath());
        QFile::remove(k.t.log->previousLogFilePath());
        msg_record m = alert(QStringLiteral("CASE-T%1").arg(c.media), c.media, ALERT_RED);
        m.message_text = text;
        const qsizetype linesBefore = k.t.logTexts().size();
        k.receive(m);
        const qint64 bytes =
            QFileInfo(k.t.log->logFilePath()).size() + QFileInfo(k.t.log->previousLogFilePath()).size();
        // The text is 5,242,880 bytes and the limit 16,384, so even one uncut copy in the log
        // would break it.
        EXPECT_LT(bytes, 16 * 1024);
        QStringList carrying;
        for (const QString& line : k.t.logTexts().mid(linesBefore))
            if (line.startsWith(QLatin1String(c.line)))
                carrying << line;
        ASSERT_EQ(carrying.size(), 1);
        EXPECT_LT(carrying[0].size(), 2000);
        // A cut line shows three dots and the full length in characters, so a reader can tell how
        // much is left out.
        EXPECT_TRUE(
            carrying[0].contains(QRegularExpression(QStringLiteral("\\.\\.\\. \\(\\d+ characters\\)"))))
            << carrying[0].right(60).toStdString();
    }
}

// A case id of any length from the server: the lines of the case store and of the responders
// that carry it keep a log line's part of it, and say that the id is too long and how long.
TEST_F(StoreMessage, ALongCaseIdKeepsALogLinesPart)
{
    // Both ids are far past the 30 characters their columns take, so the case and the long message
    // are refused by the database layer but still listed.
    const QString caseId(100'000, QLatin1Char('c'));
    const QString longId(100'000, QLatin1Char('i'));
    k.addTeamMember("T022", "RS01", "Responder One");
    msg_record team = alert(caseId, MEDIA_PRE_RECORD_TEAM, ALERT_RED);
    team.message_text = "T022";
    msg_record longMessage = alert("CASE-L1", MEDIA_SOS, ALERT_RED);
    longMessage.message_id = longId;
    const qsizetype linesBefore = k.t.logTexts().size();
    k.receive(alert(caseId, MEDIA_CASE_OPENED, ALERT_RED));
    k.receive(team);
    k.receive(alert(caseId, MEDIA_CASE_CLOSED, ALERT_RED));
    k.receive(longMessage);
    const QStringList added = k.t.logTexts().mid(linesBefore);
    const QString shown = cutForLog(caseId);
    for (const QString& line :
         {"db_create_alert_case() User LW01, " + shown, "db_create_alert_case() New LW01, " + shown,
          "WARNING - db_create_alert_case() Case " + shown +
              " not stored, listed until the console ends: case_id of 100000 characters, Field "
              "'alertcase.case_id' is too small for the data (at most 30 characters)",
          "db_store_case_responders() caseid = " + shown + ", TeamID = T022, Media Type = 22",
          "Case " + shown + " closed",
          "store_message() Message " + cutForLog(longId) +
              " of case CASE-L1 not stored, listed all the same: Field 'inbox.message_id' is too small for "
              "the data (at most 30 characters)"})
        EXPECT_TRUE(added.contains(line)) << line.left(70).toStdString();

    // Every id of a message, of every kind, at that length: no line of the handler's is longer
    // than a few cut parts.
    const qsizetype before = k.t.logTexts().size();
    for (const qint16 media :
         {MEDIA_CASE_OPENED, MEDIA_SOS, MEDIA_PRE_RECORD_TEAM, MEDIA_TPA_OPENED, MEDIA_LIVEAUDIO_FEED,
          MEDIA_LONEWORKER_CONTACT_NUMBER, MEDIA_CASE_CLOSED_NOTE}) {
        msg_record m = alert(longId, media, ALERT_RED);
        m.message_id = m.asset_id = m.message_source_pid = longId;
        k.receive(m);
    }
    k.state.appSettings.selected_case.case_id = longId;
    k.receive(alert(longId, MEDIA_SOS, ALERT_RED));
    // The limit is 4,400 characters, room for about four cut parts, while a single uncut id would
    // be 100,000.
    for (const QString& line : k.t.logTexts().mid(before))
        EXPECT_LT(line.size(), 4 * 1100) << line.left(70).toStdString();
}

// In each round an ordinary red SOS is altered by change, received, and looked at by check. Before
// check come the rules that hold for all rows: one inbox row, no error line and grid_loading
// released.
TEST_F(StoreMessage, RobustnessTable)
{
    struct Case
    {
        const char* name;
        std::function<void(msg_record&)> change;
        std::function<void(const msg_record&)> check;
    };
    const QString megabyte(1024 * 1024, QLatin1Char('m'));
    const std::vector<Case> cases = {
        {"unknown media type", [](msg_record& m) { m.media_type = 999; },
         [&](const msg_record& m) {
             // findCase() gives a row number, so 0 means the case was found in the first row, not
             // that it is absent.
             EXPECT_EQ(k.lists.caseGrid(CaseLists::RedOpen).findCase(m.message_source_id), 0);
             EXPECT_EQ(k.lists.alertGrid(CaseLists::RedOpen).iconKey(0, 4), "information");
         }},
        {"alert type 7", [](msg_record& m) { m.alert_type = 7; },
         [&](const msg_record& m) { EXPECT_EQ(k.store.db_get_case_alert_type(m.message_source_id), 7); }},
        {"alert type -1", [](msg_record& m) { m.alert_type = -1; },
         [&](const msg_record& m) { EXPECT_EQ(k.store.db_get_case_status(m.message_source_id), CASE_OPEN); }},
        // A case id longer than its column makes no case row: the message keeps its inbox row
        // without the id, the case is held and listed, and the refusal is logged.
        {"31-character case id", [](msg_record& m) { m.message_source_id = QString(31, 'L'); },
         [&](const msg_record& m) {
             EXPECT_EQ(k.count(k.message(), "SELECT count(*) FROM alertcase"), 0);
             EXPECT_EQ(k.count(k.message(), "SELECT count(*) FROM inbox WHERE message_source_id IS NULL"), 1);
             EXPECT_EQ(k.t.logTexts().filter("WARNING - db_create_alert_case() Case ").size(), 1);
             EXPECT_EQ(k.lists.caseGrid(CaseLists::RedOpen).findCase(m.message_source_id), 0);
         }},
        {"1 MB text", [&](msg_record& m) { m.message_text = megabyte; },
         [&](const msg_record&) {
             EXPECT_EQ(k.count(k.message(), "SELECT length(message_text) FROM inbox"), megabyte.size());
         }},
        {"unknown sender", [](msg_record& m) { m.brell_id = "ZZ99"; },
         [&](const msg_record&) {
             EXPECT_EQ(k.count(k.message(), "SELECT count(*) FROM alertcase"), 0);
             EXPECT_EQ(k.state.msgStackQueued.size(), 1u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows go first and the lists are loaded after, so the lists come up empty; the other
        // way round they would keep the last round's case.
        k.message().exec("DELETE FROM inbox; DELETE FROM alertcase;");
        k.lists.load_case_grids();
        k.state.msgStackQueued.clear();
        // The id is cut to the 30 characters that case_id can take, which leaves the 31-character
        // row as the one that exceeds the column.
        msg_record m = alert(QStringLiteral("CASE-%1").arg(c.name).left(30), MEDIA_SOS, ALERT_RED);
        // The case on show, so that its alert is listed.
        k.state.appSettings.selected_case.case_id = m.message_source_id;
        // The change comes after the case on show is set, so the row that replaces the case id
        // sends a message about another case than the one on show.
        c.change(m);
        k.receive(m);
        EXPECT_EQ(k.count(k.message(), "SELECT count(*) FROM inbox"), 1);
        EXPECT_TRUE(k.t.logTexts().filter("store_message() error").isEmpty());
        EXPECT_FALSE(k.state.grid_loading);
        c.check(m);
    }
}

TEST_F(StoreMessage, SqlShapedTextsAreStoredLiterally)
{
    k.addConnection("';--", "x'); DROP TABLE c_users;--", true);
    k.addUser("'OR'", "O'Brien'); DROP TABLE c_users");
    msg_record m = alert("C'); DROP TABLE alertcase;--", MEDIA_SOS, ALERT_RED);
    for (QString* id : {&m.message_from, &m.message_to, &m.message_source_pid, &m.wemb_id, &m.zrv_team_id,
                        &m.tessary_team_id, &m.zrv_server_id})
        *id = "';--";
    m.brell_id = "';--";
    m.asset_id = "'OR'";
    m.server_id = "';";
    m.message_id = "x'); DROP TABLE inbox;--";
    m.message_text = "'); DELETE FROM inbox; --";
    m.message_from_name = "Robert'); DROP TABLE inbox;--";
    m.message_to_name = "'; UPDATE alertcase SET x=1;--";
    m.message_type = "'-";
    m.message_type_text = "');DROP TABLE x;--";
    m.message_style = "'";
    k.receive(m);
    // Columns and fields are joined in the same order. A NULL in one column would make the whole
    // joined text NULL, so the comparison also shows that none is missing.
    EXPECT_EQ(k.value(k.message(),
                      "SELECT message_id || message_text || message_from_name || message_to_name || "
                      "message_source_id || asset_id || brell_id || message_style FROM inbox"),
              m.message_id + m.message_text + m.message_from_name + m.message_to_name + m.message_source_id +
                  m.asset_id + m.brell_id + m.message_style);
    EXPECT_EQ(k.value(k.message(), "SELECT case_id || operator_id || zrv_team_id FROM alertcase"),
              m.message_source_id + "';--';--");
    EXPECT_EQ(k.lists.caseGrid(CaseLists::RedOpen).cell(0, 1), "O'Brien'); DROP TABLE c_users");
    EXPECT_EQ(k.count(k.system(), "SELECT count(*) FROM c_users"), 3);
}

// What a message stores (its case and inbox row) is one commit, made before the console is
// brought up: a console killed or hung there has kept the alert.
TEST_F(StoreMessage, AMessageIsStoredInOneCommitBeforeItIsShown)
{
    // A second connection sees committed data alone, so what it reads is what would be left if the
    // process ended at that moment.
    SQLite::Database reader(k.state.appSettings.SysPath.toStdString() + "kv_message.mdb",
                            SQLite::OPEN_READONLY);
    int seenShown = -1;
    k.console.visible = true;
    // onFront runs while the console is being brought up, in the middle of receive(). One case
    // plus one inbox row gives 2; a value still at -1 would mean it was not called.
    k.console.onFront = [&] {
        SQLite::Statement q(reader, "SELECT (SELECT count(*) FROM alertcase) + (SELECT count(*) FROM inbox)");
        q.executeStep();
        seenShown = q.getColumn(0).getInt();
    };
    StatementCounter commits(k.message(), "COMMIT");
    k.receive(alert("CASE-TX", MEDIA_CASE_OPENED, ALERT_RED));
    EXPECT_EQ(seenShown, 2);
    EXPECT_EQ(commits.count(), 1);
}

TEST_F(StoreMessage, AMessageArrivingMidwayIsHandledAfterTheFirst)
{
    k.console.visible = true;
    // The second message arrives from inside the handling of the first, on the same call stack. It
    // must wait: handled at once, it would replace msg_in() while the first message is still being
    // worked on.
    k.console.onFront = [&] {
        k.console.onFront = nullptr;
        k.receive(alert("CASE-N2", MEDIA_CASE_OPENED, ALERT_RED));
        // Not handled yet: the first message is still being handled.
        EXPECT_EQ(k.lists.caseGrid(CaseLists::RedOpen).entries(), 1);
    };
    k.receive(alert("CASE-N1", MEDIA_CASE_OPENED, ALERT_RED));
    // By the time the outer receive() returns, the waiting message has been handled as well, and
    // msg_in() holds the last one, CASE-N2.
    EXPECT_EQ(k.lists.caseGrid(CaseLists::RedOpen).entries(), 2);
    EXPECT_EQ(k.handler.msg_in().message_source_id, "CASE-N2");
}

TEST_F(StoreMessage, APartlyReadLineIsHandledForThePartsItHas)
{
    QString line;
    msg_to_packet(alert("CASE-CUT", MEDIA_CASE_OPENED, ALERT_RED), line);
    // Cut after the media type: the last two parts are missing, the rest is handled.
    k.handler.store_message(0, line.section('\t', 0, 24));
    EXPECT_FALSE(k.handler.msg_in().parse_ok);
    EXPECT_EQ(k.lists.caseGrid(CaseLists::RedOpen).caseId(0), "CASE-CUT");
    EXPECT_EQ(inboxRows("CASE-CUT"), 1);
}

TEST_F(StoreMessage, CompactionBetweenMessagesLeavesTheHandlerWorking)
{
    k.receive(alert("CASE-C1", MEDIA_CASE_OPENED, ALERT_RED));
    // Compaction runs between two messages of the same case, so the handler must work on the
    // compacted database and go on numbering: the SOS gets seq_num 2, not 1 again.
    k.dbs.db_compact_and_repair_messages();
    k.receive(alert("CASE-C1", MEDIA_SOS, ALERT_RED));
    k.receive(alert("CASE-C2", MEDIA_CASE_OPENED, ALERT_RED));
    EXPECT_EQ(inboxRows("CASE-C1"), 2);
    EXPECT_EQ(k.value(k.message(), "SELECT max(seq_num) FROM inbox WHERE message_source_id = 'CASE-C1'"),
              "2");
    EXPECT_EQ(k.lists.caseGrid(CaseLists::RedOpen).entries(), 2);
    EXPECT_TRUE(k.t.logTexts().filter("store_message() error").isEmpty());
}

} // namespace
