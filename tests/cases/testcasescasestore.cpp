/*
 * Checks how alert cases are stored, listed, updated, closed and purged, by driving the case
 * classes against SQLite tables and reading the rows back with plain SQL. A test feeds an alert
 * either straight into the store, which leaves the lists alone until load_case_grids is called, or
 * through the kit's receive, which drives the store and the lists together. System data such as
 * users and message data such as cases are reached through separate databases, so a test can close
 * or spoil one while the other keeps working. Log lines count as results too, often compared word
 * for word. Times taken from the clock are compared with the kit's 2026-03-13 10:15:07.
 */
#include "app/sqlaccountinfo.h"
#include "caseskit.h"
#include "messages/codes.h"
#include "messages/dbwritemessage.h"
#include "messages/recipients.h"
#include "support/ownclock.h"
#include "sync/sqllink.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace cases_test;

namespace {

// GoogleTest builds a new fixture for each test, so every test starts with its own kit. The exact
// row counts and the queries without a WHERE clause depend on that.
class CaseStoreTest : public ::testing::Test
{
protected:
    CasesKit k;
};

TEST(CaseDuration, MinuteBoundariesAndNegativeSpans)
{
    // The base sits on the last second of a minute, so that counting elapsed seconds and counting
    // minute boundaries give different answers.
    const QDateTime base(QDate(2026, 3, 13), QTime(10, 0, 59));
    struct Case
    {
        QDateTime end;
        const char* text;
    };
    // Minutes are counted by the clock's minute, not by 60 elapsed seconds: 10:00:59 to 10:01:00
    // is one second but gives 01 Min(s), while 10:00:00 lies in the same minute and gives 00.
    // Longer spans are split up: 1500 minutes are 1440 + 60, so 1 day 01 hour; 3007 are 2880 + 120
    // + 7, so 2 days 02 hours 07. An end before the start gives zero, not a negative span.
    for (const Case& c : {Case{QDateTime(QDate(2026, 3, 13), QTime(10, 1, 0)), "0 Day(s) 00 Hours 01 Min(s)"},
                          Case{QDateTime(QDate(2026, 3, 13), QTime(10, 0, 0)), "0 Day(s) 00 Hours 00 Min(s)"},
                          Case{base.addSecs(1500 * 60), "1 Day(s) 01 Hours 00 Min(s)"},
                          Case{base.addSecs(3007 * 60), "2 Day(s) 02 Hours 07 Min(s)"},
                          Case{base.addDays(-3), "0 Day(s) 00 Hours 00 Min(s)"}})
        EXPECT_EQ(format_case_duration(base, c.end), c.text) << c.end.toString().toStdString();
}

TEST_F(CaseStoreTest, CreationLookupsAndTheMirroredAnswers)
{
    msg_record m = alert("CASE-C1", MEDIA_SOS, ALERT_AMBER);
    // The message carries its date with dots, while the column is expected to hold it with dashes,
    // the form that the later date comparisons in SQL rely on.
    m.message_date = "2026.03.13 10:14:00";
    m.mirrored_connection = true;
    EXPECT_TRUE(k.store.db_create_alert_case(m));
    EXPECT_EQ(k.value(k.message(), "SELECT open_date FROM alertcase"), "2026-03-13 10:14:00");
    EXPECT_EQ(k.store.db_get_case_status("CASE-C1"), CASE_OPEN);
    EXPECT_EQ(k.store.db_get_case_alert_type("CASE-C1"), ALERT_AMBER);
    EXPECT_TRUE(k.store.db_get_case_mirrored("CASE-C1"));
    // An unknown case answers -1 because 0 is already the status of an open case. The alert type
    // and the mirrored flag have no such separate answer: 0 and false come back.
    EXPECT_EQ(k.store.db_get_case_status("NONE"), -1);
    EXPECT_EQ(k.store.db_get_case_alert_type("NONE"), 0);
    EXPECT_FALSE(k.store.db_get_case_mirrored("NONE"));

    // A second message changes nothing; a case-opened one repoints the case at its server.
    m.alert_type = ALERT_RED;
    m.zrv_server_id = "ZC09";
    EXPECT_FALSE(k.store.db_create_alert_case(m));
    // The text is the two columns joined: brell_id ZC01 and alert_type 1. The red type and the
    // server ZC09 of the second message have therefore left the row as it was.
    EXPECT_EQ(k.value(k.message(), "SELECT brell_id || alert_type FROM alertcase"), "ZC011");
    m.media_type = MEDIA_CASE_OPENED;
    // The answer is still false, since no case was created, but both server columns now hold ZC09.
    // The alert type stays 1: even a case-opened message does not turn an amber case red.
    EXPECT_FALSE(k.store.db_create_alert_case(m));
    EXPECT_EQ(k.value(k.message(), "SELECT brell_id || zrv_server_id || alert_type FROM alertcase"),
              "ZC09ZC091");
    // Three calls for one case leave one extended row, so the repeated calls add none.
    EXPECT_EQ(k.count(k.message(), "SELECT count(*) FROM alertcase_extended"), 1);
}

TEST_F(CaseStoreTest, ExtendedRowKeepsApostrophesAndIsSkippedForUnknownWorkers)
{
    // The doubled quotes are SQL escaping; the stored text is O'Brien's van. Creating the case
    // copies it from the system database to the message database, and an apostrophe left unescaped
    // on the way would break the statement.
    k.system().exec("UPDATE c_users SET account_info = 'O''Brien''s van' WHERE public_id = 'LW01'");
    EXPECT_TRUE(k.store.db_create_alert_case(alert("CASE-E1", MEDIA_SOS, ALERT_RED)));
    EXPECT_EQ(k.value(k.message(), "SELECT account_info FROM alertcase_extended"), "O'Brien's van");

    msg_record stranger = alert("CASE-E2", MEDIA_SOS, ALERT_RED);
    // LW77 has no row in c_users. The case itself must still be created and answer true; just the
    // extended row, which is filled from that user, is left out, with a log line naming the worker
    // and the case.
    stranger.asset_id = "LW77";
    EXPECT_TRUE(k.store.db_create_alert_case(stranger));
    EXPECT_EQ(k.count(k.message(), "SELECT count(*) FROM alertcase_extended WHERE case_id = 'CASE-E2'"), 0);
    EXPECT_TRUE(
        k.t.logTexts().contains("db_create_alert_case() User LW77 not found in table c_users, , CASE-E2"));
}

// A case whose id is too long for its row is held instead, once; a case without an id is none.
TEST_F(CaseStoreTest, ACaseIsReportedCreatedOnlyWhenItsRowWasSavedOrHeld)
{
    EXPECT_TRUE(k.store.db_create_alert_case(alert(QString(31, 'C'), MEDIA_SOS, ALERT_RED)));
    // The same 31 letters in lower case answer false: they count as the case already held, so ids
    // are matched without regard to letter case.
    EXPECT_FALSE(k.store.db_create_alert_case(alert(QString(31, 'c'), MEDIA_SOS, ALERT_RED)));
    EXPECT_FALSE(k.store.db_create_alert_case(alert("", MEDIA_SOS, ALERT_RED)));
    // Neither long id reached the table. The true answer above therefore stands for a case kept in
    // memory, and a caller cannot take it as proof of a row.
    EXPECT_EQ(k.count(k.message(), "SELECT count(*) FROM alertcase"), 0);
    EXPECT_EQ(k.t.logTexts().filter("WARNING - db_create_alert_case() Case ").size(), 1);
    EXPECT_EQ(k.t.logTexts().filter("ERROR - Function db_create_alert_case failed with ").size(), 1);
}

// A server sending case after case that the table refuses gets only the bounds' worth held: the
// oldest go, and the newest stays held whatever its size.
TEST_F(CaseStoreTest, HeldCasesKeepToTheirBounds)
{
    // Pads each id to 31 characters, the length that the table refuses in the test above, so that
    // every one of these cases has to be held in memory. The number keeps the ids distinct.
    const auto heldId = [](size_t n) { return QStringLiteral("HELD-%1-").arg(n).leftJustified(31, u'x'); };
    // The loop includes the bound itself and so makes one case more than may be held. Exactly one
    // has to go, and the checks below expect it to be number 0, the oldest, with number 1 still
    // there.
    for (size_t n = 0; n <= CaseStore::kMaxHeldCases; ++n)
        k.store.db_create_alert_case(alert(heldId(n), MEDIA_SOS, ALERT_RED));
    EXPECT_EQ(k.store.heldCases(CASE_OPEN, ALERT_RED).size(), CaseStore::kMaxHeldCases);
    EXPECT_FALSE(k.store.held(heldId(0)));
    EXPECT_TRUE(k.store.held(heldId(1)));
    EXPECT_TRUE(k.store.held(heldId(CaseStore::kMaxHeldCases)));

    // This id alone uses up the whole allowance of characters. All the earlier cases are dropped
    // to make room, and the new one stays although nothing else fits beside it.
    const QString huge(CaseStore::kMaxHeldChars, u'h');
    k.store.db_create_alert_case(alert(huge, MEDIA_SOS, ALERT_RED));
    ASSERT_EQ(k.store.heldCases(CASE_OPEN, ALERT_RED).size(), 1u);
    EXPECT_TRUE(k.store.held(huge));
}

TEST_F(CaseStoreTest, StatusFailureIsLoggedNotShown)
{
    k.store.db_create_alert_case(alert("CASE-S1", MEDIA_SOS, ALERT_RED));
    // The trigger makes SQLite refuse any update of the table with the text 'locked'. That text
    // has to turn up in the log, while the operator gets no message box.
    k.message().exec(
        "CREATE TRIGGER refuse BEFORE UPDATE ON alertcase BEGIN SELECT RAISE(ABORT, 'locked'); END");
    k.store.db_set_case_status("CASE-S1", CASE_MANAGED);
    EXPECT_TRUE(k.t.prompt.shown.empty());
    EXPECT_TRUE(k.t.logTexts().contains("An error occured, locked"));
}

TEST_F(CaseStoreTest, CaseCloseUpdatesItsListAndLogsAMissingCase)
{
    // Going through receive puts the case on the lists as well as in the table. It is opened, then
    // taken over, so the close has a managed red case to remove.
    k.receive(alert("CASE-K1", MEDIA_CASE_OPENED, ALERT_RED));
    k.receive(alert("CASE-K1", MEDIA_TAKE_OWNERSHIP, ALERT_RED));
    k.lists.applyForward();
    k.lists.case_close("CASE-K1", "Done");
    EXPECT_EQ(k.lists.tabCaption(CaseLists::RedManaged), "Red Alerts Managed (0)");
    EXPECT_EQ(k.lists.currentTab(), CaseLists::RedManaged);
    // Status 1 is closed. The three columns are joined without separators, and the closing date is
    // the kit's clock time, not a date from the alert.
    EXPECT_EQ(k.value(k.message(), "SELECT case_status || close_comment || close_date FROM alertcase"),
              "1Done2026-03-13 10:15:07");

    // The apostrophe comes out doubled in the logged statement, which shows that the id is escaped
    // before it goes into the SQL. A case that is not found ends in this log line.
    k.lists.case_close("NO'CASE", "x");
    EXPECT_TRUE(
        k.t.logTexts().contains("case_close()SELECT * FROM alertcase WHERE case_id = 'NO''CASE', FAILED"));

    k.state.appSettings.dv_hide_amber = true;
    k.receive(alert("CASE-K2", MEDIA_CASE_OPENED, ALERT_AMBER));
    // Taken after the case has arrived, so that only what the close itself does to the console is
    // measured. With the amber list hidden the console must not change, yet the row must still be
    // closed.
    const int changes = k.console.changes;
    k.lists.case_close("CASE-K2", "Hidden");
    EXPECT_EQ(k.console.changes, changes);
    EXPECT_EQ(k.value(k.message(), "SELECT case_status FROM alertcase WHERE case_id = 'CASE-K2'"), "1");
}

TEST_F(CaseStoreTest, ListsLoadFromTheDatabase)
{
    // Creating cases through the store alone does not touch the lists, so what is seen below can
    // only have come from load_case_grids.
    for (const char* id : {"AM-OPEN", "AM-MAN1", "AM-MAN2"})
        k.store.db_create_alert_case(alert(id, MEDIA_SOS, ALERT_AMBER));
    k.store.db_set_case_status("AM-MAN1", CASE_MANAGED);
    k.store.db_set_case_status("AM-MAN2", CASE_MANAGED);
    k.store.db_create_alert_case(alert("RED-1", MEDIA_SOS, ALERT_RED));
    k.lists.load_case_grids();
    // Amber has one list for open and managed cases together, hence 1 + 2 = 3 entries. Red cases
    // are split by status over two lists.
    EXPECT_EQ(k.lists.caseGrid(CaseLists::Amber).entries(), 3);
    EXPECT_EQ(k.lists.caseGrid(CaseLists::Amber).caseId(0), "AM-OPEN");
    EXPECT_EQ(k.lists.tabCaption(CaseLists::Amber), "Amber Alerts (3)");
    EXPECT_EQ(k.lists.tabCaption(CaseLists::RedOpen), "Red Alerts UnManaged (1)");
    EXPECT_EQ(k.lists.tabCaption(CaseLists::White), "White Messages (0)");
}

// A reload orders each status by opening date, then case id, reads the users in one query
// whatever the number of cases, and leaves the operator on the tab they were looking at.
TEST_F(CaseStoreTest, ReloadOrdersCasesReadsUsersOnceAndKeepsTheTab)
{
    k.addUser("LW02", "Second Worker");
    // Creates a case with its own date, worker and alert type, the three values that decide where
    // it is listed and which name it shows.
    const auto open = [&](const char* id, const char* date, const char* worker, qint16 type) {
        msg_record m = alert(id, MEDIA_SOS, type);
        m.message_date = date;
        m.asset_id = worker;
        k.store.db_create_alert_case(m);
    };
    // The red cases go in out of order on purpose. Sorted by date, R-X (11 March) comes first,
    // then R-C (12 March); R-A and R-B share 13 March 09:00, so their ids decide, and R-A comes
    // before R-B although it was added later.
    open("R-B", "2026/03/13 09:00:00", "LW01", ALERT_RED);
    open("R-C", "2026/03/12 23:00:00", "LW02", ALERT_RED);
    open("R-A", "2026/03/13 09:00:00", "LW02", ALERT_RED);
    open("R-X", "2026/03/11 08:00:00", "LW99", ALERT_RED);
    open("A-MAN", "2026/03/01 08:00:00", "LW01", ALERT_AMBER);
    open("A-OPEN", "2026/03/13 08:00:00", "LW01", ALERT_AMBER);
    k.store.db_set_case_status("A-MAN", CASE_MANAGED);

    k.lists.showTab(CaseLists::Amber);
    // The spy and the counter start after showTab, so they see the reload alone. Six cases and
    // three different worker ids must still cost a single query on c_users.
    QSignalSpy shown(&k.lists, &CaseLists::tabShown);
    StatementCounter users(k.system(), "c_users");
    k.lists.load_case_grids();
    EXPECT_EQ(users.count(), 1);
    EXPECT_EQ(shown.count(), 0);
    EXPECT_EQ(k.lists.currentTab(), CaseLists::Amber);

    const GridModel& red = k.lists.caseGrid(CaseLists::RedOpen);
    QStringList ids, names;
    // Column 0 of the grid is the opening date and column 1 the worker's name. LW99 has no user
    // row, so its id stands in for the name and one warning is logged.
    for (int row = 0; row < red.entries(); ++row)
        ids << red.caseId(row), names << red.cell(row, 1);
    EXPECT_EQ(ids, (QStringList{"R-X", "R-C", "R-A", "R-B"}));
    EXPECT_EQ(names, (QStringList{"LW99", "Second Worker", "Second Worker", "Lone Worker"}));
    EXPECT_EQ(red.cell(0, 0), "2026/03/11 08:00:00");
    // Open before managed, whatever the dates.
    EXPECT_EQ(k.lists.caseGrid(CaseLists::Amber).caseId(0), "A-OPEN");
    EXPECT_EQ(k.lists.caseGrid(CaseLists::Amber).caseId(1), "A-MAN");
    EXPECT_EQ(k.t.logTexts().filter("WARNING - Lone worker LW99 of case R-X is not in c_users").size(), 1);
}

// With the system file closed the name lookup fails as a whole: every case shows its worker's id,
// and the one error line says why, without calling any worker missing.
TEST_F(CaseStoreTest, AFailedNameLookupListsTheCasesByIdWithOneErrorLine)
{
    for (const char* id : {"R-1", "R-2"}) {
        msg_record m = alert(id, MEDIA_SOS, ALERT_RED);
        m.asset_id = "LW01";
        k.store.db_create_alert_case(m);
    }
    // Remembers where the log stood, so that mid(before) below holds just the lines of the reload.
    // Comparing the whole list also proves that no warning about a worker slipped in.
    const qsizetype before = k.t.logTexts().size();
    // Only the system database is closed. The cases are in the message database and can still be
    // read, which is why both rows must appear even though no name can be looked up.
    k.dbs.close(LocalDatabases::System);
    k.lists.load_case_grids();
    k.dbs.open(LocalDatabases::System);
    const GridModel& red = k.lists.caseGrid(CaseLists::RedOpen);
    ASSERT_EQ(red.entries(), 2);
    EXPECT_EQ(red.cell(0, 1), "LW01");
    EXPECT_EQ(red.cell(1, 1), "LW01");
    EXPECT_EQ(k.t.logTexts().mid(before),
              QStringList{"load_cases_grid() error - Object invalid or no longer set."});
}

// The list shows the stored opening date as it is, whatever the time zone makes of it: here a
// time inside the spring clock change, a date that is none, and a midnight, shown as the date
// alone as the alert list beside it shows one.
TEST_F(CaseStoreTest, ReloadShowsStoredDatesAsTheyAre)
{
    // In London the clocks go from 01:00 straight to 02:00 on 29 March 2026, so 01:30 does not
    // exist there that day. Passing the stored text through a local time could shift it or make it
    // invalid.
    testing_support::ScopedTimeZone zone("Europe/London");
    k.store.db_create_alert_case(alert("R-GAP", MEDIA_SOS, ALERT_RED));
    k.store.db_create_alert_case(alert("R-BAD", MEDIA_SOS, ALERT_RED));
    k.store.db_create_alert_case(alert("R-MID", MEDIA_SOS, ALERT_RED));
    // The dates are written straight into the table, past the store, so that the reload meets
    // exactly these texts.
    k.message().exec("UPDATE alertcase SET open_date = '2026-03-29 01:30:00' WHERE case_id = 'R-GAP'");
    k.message().exec("UPDATE alertcase SET open_date = '2026-02-30 08:00:00' WHERE case_id = 'R-BAD'");
    k.message().exec("UPDATE alertcase SET open_date = '2026-03-30 00:00:00' WHERE case_id = 'R-MID'");
    k.lists.load_case_grids();
    const GridModel& red = k.lists.caseGrid(CaseLists::RedOpen);
    ASSERT_EQ(red.entries(), 3);
    EXPECT_EQ(red.cell(red.findCase("R-GAP"), 0), "2026/03/29 01:30:00");
    // 30 February cannot be read as a date, so the cell is blank, but the case still has its row
    // and can be found by id.
    EXPECT_EQ(red.cell(red.findCase("R-BAD"), 0), "");
    EXPECT_EQ(red.cell(red.findCase("R-MID"), 0), "2026/03/30");
    // After a reload the last of the three rows, index 2, is the current one.
    EXPECT_EQ(red.currentRow(), 2);
}

TEST_F(CaseStoreTest, LoginCheckClosesOpenCasesWithoutTheOperator)
{
    k.addTeamMember("T001", "OP01", "Operator One");
    msg_record mine = alert("CASE-MINE", MEDIA_SOS, ALERT_RED);
    msg_record gone = alert("CASE-GONE", MEDIA_SOS, ALERT_RED);
    gone.zrv_team_id = "T002";
    // A copy of the record outside the operator's team that differs only in its id. It is set to
    // managed below and must survive: the check looks at open cases only.
    msg_record managed = gone;
    managed.message_source_id = "CASE-MANAGED";
    for (const msg_record& m : {mine, gone, managed})
        k.store.db_create_alert_case(m);
    k.store.db_set_case_status("CASE-MANAGED", CASE_MANAGED);

    // For each open case the check asks whether the operator is still in its team. CASE-GONE
    // belongs to T002, where OP01 was not added, so it goes from 0 to 1; CASE-MANAGED keeps its 3.
    k.responders.validate_open_case_responders();
    EXPECT_EQ(k.state.appSettings.reload_case_grids, 1);
    EXPECT_EQ(k.value(k.message(), "SELECT group_concat(case_id || ':' || case_status, ' ') FROM alertcase"),
              "CASE-MINE:0 CASE-GONE:1 CASE-MANAGED:3");
    // The close leaves a message in the inbox saying why. The empty outbox checked below shows
    // that this is a local record and that nothing is queued for the server.
    EXPECT_EQ(k.value(k.message(),
                      "SELECT message_text || '|' || media_type || '|' || message_style || '|' || "
                      "seq_num || '|' || server_id || '|' || zrv_server_id FROM inbox"),
              "Operator One is no longer a responder for this case|9|6|1|XX|ZC01");
    EXPECT_TRUE(k.t.logTexts().contains(
        "CASE ID CASE-GONE CLOSED, RESPONDER Operator One IS NO LONGER PART OF THE RESPONSE TEAM"));
    EXPECT_TRUE(k.state.msgStackOutbox[0].isEmpty());

    // A second run finds no case to close and puts the reload flag back to 0, so the flag speaks
    // for the latest run only.
    k.responders.validate_open_case_responders();
    EXPECT_EQ(k.state.appSettings.reload_case_grids, 0);

    // Without an operator id there is no membership to check. The log line names CASE-MINE because
    // it is the one case still open.
    k.state.lUser.public_id.clear();
    k.responders.validate_open_case_responders();
    EXPECT_TRUE(k.t.logTexts().contains("validate_case_responder(CASE-MINE) lUser.public_id is BLANK "));
}

TEST_F(CaseStoreTest, PurgeTakesOldCasesWithEverythingOfTheirsInOneGo)
{
    // Gives each case a row in alertcase, in inbox and in tpa, so that the purge can be checked in
    // all the tables that belong to a case.
    const auto openOn = [&](const char* id, const char* date) {
        msg_record m = alert(id, MEDIA_SOS, ALERT_RED);
        m.message_date = date;
        k.store.db_create_alert_case(m);
        db_write_message(k.state, k.message(), "inbox", m);
        k.registers.db_open_tpa(m, user_profile{});
    };
    // OLD and NEW are one second apart, on either side of midnight. A purge up to 5 March takes
    // the whole of that day, so OLD goes and NEW stays.
    openOn("OLD", "2024/03/05 23:59:59");
    openOn("NEW", "2024/03/06 00:00:00");
    openOn("OLD-MANAGED", "2024/02/01 08:00:00");
    k.store.db_set_case_status("OLD-MANAGED", CASE_MANAGED);
    k.message().exec("INSERT INTO onduty (loneworker_id, loneworker_name, active) VALUES ('LW01', 'Old', 0)");
    // The next two statements make the tpa dates disagree with their cases. NEW's entry is old
    // though its case is kept, and OLD gets an entry from 2025. Both must go, so an entry is
    // removed either for its own date or along with its case.
    k.message().exec("UPDATE tpa SET tpa_opened = '2024-01-01 00:00:00' WHERE case_id = 'NEW'");
    k.message().exec("INSERT INTO tpa (loneworker_id, case_id, loneworker_name, tpa_opened, active) VALUES "
                     "('LW01', 'OLD', 'x', '2025-01-01 00:00:00', 0)");

    k.lists.load_case_grids();
    ASSERT_EQ(k.lists.caseGrid(CaseLists::RedOpen).entries(), 2);
    // The console shows the lists: they follow the purge.
    k.state.console_loaded = true;
    // The answer counts cases, not rows: OLD and OLD-MANAGED make 2, whatever went from the other
    // tables. Being managed does not protect an old case.
    EXPECT_EQ(k.lists.purge(QDate(2024, 3, 5)), 2);
    EXPECT_EQ(k.lists.caseGrid(CaseLists::RedManaged).entries(), 0);
    EXPECT_EQ(k.lists.caseGrid(CaseLists::RedOpen).caseId(0), "NEW");
    EXPECT_EQ(k.lists.tabCaption(CaseLists::RedOpen), "Red Alerts UnManaged (1)");
    EXPECT_EQ(k.value(k.message(), "SELECT group_concat(case_id) FROM alertcase"), "NEW");
    EXPECT_EQ(k.value(k.message(), "SELECT group_concat(message_source_id) FROM inbox"), "NEW");
    EXPECT_EQ(k.count(k.message(), "SELECT count(*) FROM tpa"), 0);
    // The row inserted by hand is for someone no longer on duty, and the purge still leaves it
    // alone.
    EXPECT_EQ(k.count(k.message(), "SELECT count(*) FROM onduty"), 1);
    EXPECT_EQ(k.count(k.message(), "SELECT count(*) FROM alertcase_extended"), 1);

    const int lines = k.t.logTexts().size();
    // The same purge again finds nothing and answers an empty list. The logged range ends at
    // 23:59:59, which is what makes the given day count as a whole.
    EXPECT_TRUE(purge_data(k.state, k.access, QDate(2024, 3, 5)).isEmpty());
    EXPECT_EQ(k.t.logTexts().mid(lines),
              (QStringList{
                  "purge_data() Started ",
                  "purge_data() SELECT case_id FROM alertcase WHERE open_date BETWEEN #1799-01-01 00:00:00#  "
                  "AND #2024-3-5 23:59:59#  ORDER BY open_date ",
                  "purge_data() 0 Records to purge"}));
}

TEST_F(CaseStoreTest, PurgeFailureLeavesEverything)
{
    k.store.db_create_alert_case(alert("OLD", MEDIA_SOS, ALERT_RED));
    // Refuses the delete with the text 'held'. The extended row must still be there afterwards, so
    // no part of the purge may remain once one delete fails.
    k.message().exec(
        "CREATE TRIGGER refuse BEFORE DELETE ON alertcase BEGIN SELECT RAISE(ABORT, 'held'); END");
    EXPECT_TRUE(purge_data(k.state, k.access, QDate(2027, 1, 1)).isEmpty());
    EXPECT_EQ(k.count(k.message(), "SELECT count(*) FROM alertcase_extended"), 1);
    // An empty answer would also come back when there is nothing to purge. This line is what shows
    // that the purge was tried and failed.
    EXPECT_TRUE(k.t.logTexts().contains("purge_data() error - held"));
}

// A link that answers when the test says so. It keeps the callback of the latest request and does
// not clear it when called, so a test can answer at once, late or after the request was given up.
class ScriptedLink final : public AccountInfoSource
{
public:
    void fetchAccountInfo(const QString& publicId, std::function<void(AccountInfoAnswer)> done) override
    {
        asked << publicId;
        pending = std::move(done);
    }
    void sql_disconnect() override { ++disconnects; }
    QStringList asked;
    std::function<void(AccountInfoAnswer)> pending;
    int disconnects = 0;
};

TEST_F(CaseStoreTest, AccountInfoArrivesLaterAndReachesTheCase)
{
    // Declared before the refresh that uses it, and so destroyed after it.
    ScriptedLink link;
    AccountInfoRefresh refresh(k.state, k.access, k.store, link);
    // The request is made before the case exists, and the case is created while it is still open.
    // The answer must reach both the user's row and the extended row of CASE-I1.
    refresh.update_user_info("LW01", "CASE-I1");
    k.store.db_create_alert_case(alert("CASE-I1", MEDIA_CASE_OPENED, ALERT_RED));
    // Only one request runs at a time. The second is turned away with a log line and never reaches
    // the link, so asked still holds a single LW01.
    refresh.update_user_info("LW01", "CASE-I2");
    EXPECT_TRUE(k.t.logTexts().contains("update_user_info() Busy Processing."));
    EXPECT_EQ(link.asked, QStringList{"LW01"});

    link.pending({AccountInfoAnswer::Outcome::Found, "Dog on site, O'Neil's", {}});
    EXPECT_EQ(k.value(k.system(), "SELECT account_info FROM c_users WHERE public_id = 'LW01'"),
              "Dog on site, O'Neil's");
    EXPECT_EQ(k.value(k.message(), "SELECT account_info FROM alertcase_extended"), "Dog on site, O'Neil's");
    EXPECT_FALSE(refresh.busy());

    // An empty case id asks for the user's sake alone, with no case to update.
    refresh.update_user_info("LW02", "");
    link.pending({AccountInfoAnswer::Outcome::NotFound, {}, {}});
    EXPECT_TRUE(k.t.logTexts().contains("update_user_info() Account Info for LW02 not Found on Server."));

    refresh.update_user_info("LW01", "CASE-I1");
    link.pending({AccountInfoAnswer::Outcome::Failed, {}, "not connected"});
    EXPECT_TRUE(k.t.logTexts().contains("update_user_info() error  not connected"));
    EXPECT_EQ(link.disconnects, 1);

    // A link that does not answer in time is given up, and its late answer dropped.
    constexpr int kTimeoutMs = 5;
    refresh.setTimeoutMs(kTimeoutMs);
    refresh.update_user_info("LW01", "CASE-I1");
    // The time-out runs on a real timer, which a loaded machine may hold up.
    EXPECT_TRUE(testing_support::waitForOwn([&] { return !refresh.busy(); },
                                            kTimeoutMs + testing_support::kLoadSlackMs));
    EXPECT_TRUE(k.t.logTexts().contains("update_user_info() error  timed out"));
    // This calls the callback of the request that has already timed out. The user's text must stay
    // as the first answer left it.
    link.pending({AccountInfoAnswer::Outcome::Found, "Too late", {}});
    EXPECT_EQ(k.value(k.system(), "SELECT account_info FROM c_users WHERE public_id = 'LW01'"),
              "Dog on site, O'Neil's");
}

TEST_F(CaseStoreTest, ConnectionChecks)
{
    EXPECT_TRUE(is_zrv_connection(k.state, k.access, "ZC01"));
    EXPECT_FALSE(is_zrv_connection(k.state, k.access, "PC01"));
    // An empty id is turned away early: its id line is logged but no RESULT line follows, as the
    // exact list below shows.
    EXPECT_FALSE(is_zrv_connection(k.state, k.access, ""));
    // PC01 is a connection, but not of the kind that is_zrv_connection accepts, so the two
    // functions must disagree on it.
    EXPECT_TRUE(db_is_connection(k.state, k.access, "PC01"));
    EXPECT_FALSE(db_is_connection(k.state, k.access, "LW01"));
    const QStringList texts = k.t.logTexts();
    EXPECT_EQ(texts.filter("is_zrv_connection()"),
              (QStringList{"is_zrv_connection() APPG ID = ZC01", "is_zrv_connection() RESULT = True",
                           "is_zrv_connection() APPG ID = PC01", "is_zrv_connection() RESULT = False",
                           "is_zrv_connection() APPG ID = "}));

    // A table that cannot be read answers False, with a log line.
    k.core().exec("ALTER TABLE c_brell_connections RENAME TO gone");
    EXPECT_FALSE(db_is_connection(k.state, k.access, "PC01"));
    EXPECT_FALSE(is_zrv_connection(k.state, k.access, "ZC01"));
    EXPECT_EQ(k.t.logTexts().filter("ERROR - Function db_is_connection failed with ").size(), 1);
    EXPECT_EQ(k.t.logTexts().filter("ERROR - Function is_zrv_connection failed with ").size(), 1);
}

TEST_F(CaseStoreTest, RegisterEdges)
{
    user_profile worker;
    worker.public_id = "LW01";
    worker.account_name = "Lone Worker";
    worker.phone_2 = "0799";
    // The text should start with the number of minutes. With "abc" both the minutes and the expiry
    // stay NULL, yet the entry is opened; -1 is the stored form of true.
    msg_record first = alert("CASE-1", MEDIA_TPA_OPENED, ALERT_RED);
    first.message_text = "abc";
    k.registers.db_open_tpa(first, worker);
    EXPECT_EQ(k.value(k.message(), "SELECT quote(tpa_minutes) || quote(tpa_expiry) || active FROM tpa"),
              "NULLNULL-1");
    msg_record second = alert("CASE-2", MEDIA_TPA_OPENED, ALERT_RED);
    second.message_text = "45";
    // Opening a second entry for the same worker closes the first, so that one stays active. The
    // closing time is the date at midnight, without the clock's 10:15:07.
    k.registers.db_open_tpa(second, worker);
    EXPECT_EQ(k.value(k.message(),
                      "SELECT group_concat(case_id || ':' || active || ':' || ifnull(closed, '-'), ' ') "
                      "FROM tpa"),
              "CASE-1:0:2026-03-13 00:00:00 CASE-2:-1:-");
    // A note of 161 characters is skipped whole, with a log line, not cut to fit. The shorter one
    // is stored even though CASE-1 was closed above: the entry is found by its case, active or
    // not.
    msg_record note = alert("CASE-1", MEDIA_TPA_NOTE, ALERT_RED);
    note.message_text = QString(161, 'n');
    k.registers.db_set_tpa_note(note);
    EXPECT_TRUE(k.t.logTexts().filter("db_set_tpa_note() skipped: ").size() == 1);
    note.message_text = "Note";
    k.registers.db_set_tpa_note(note);
    EXPECT_EQ(k.value(k.message(), "SELECT message FROM tpa WHERE case_id = 'CASE-1'"), "Note");

    // Neither a note nor a close for a worker who was never on duty may create a row.
    k.registers.db_set_offduty_note("LW01", "Never on");
    k.registers.db_close_onduty("LW01");
    EXPECT_EQ(k.count(k.message(), "SELECT count(*) FROM onduty"), 0);
    msg_record on = alert("", MEDIA_ON_DUTY, ALERT_WHITE);
    // The 2020 date must not be stored: going on duty is dated by the console's clock.
    on.message_date = "2020/01/01 08:00:00";
    k.registers.db_open_onduty(on, worker);
    EXPECT_EQ(k.value(k.message(), "SELECT date_onduty || phone_2 FROM onduty"), "2026-03-13 10:15:070799");
}

TEST_F(CaseStoreTest, AccountInfoThroughTheSqlLinkThatIsNotConnected)
{
    // The connection is never opened, so the request has to fail. The failure still arrives
    // through the link's thread and not inside the call, which is why busy is true straight
    // afterwards.
    mod_sql sql(k.state);
    SqlAccountInfo link(sql);
    AccountInfoRefresh refresh(k.state, k.access, k.store, link);
    refresh.update_user_info("LW01", "CASE-1");
    EXPECT_TRUE(refresh.busy()) << "the answer comes later, from the link's thread";
    // Not connected, the link answers at once from its thread.
    EXPECT_TRUE(testing_support::waitForOwn([&] { return !refresh.busy(); }));
    // The pattern asks for some text after the two spaces but does not fix its wording, which
    // comes from the link. The last check makes sure that a failure leaves the stored account info
    // alone.
    EXPECT_EQ(k.t.logTexts().filter(QRegularExpression("^update_user_info\\(\\) error  .+")).size(), 1);
    EXPECT_EQ(k.value(k.system(), "SELECT account_info FROM c_users WHERE public_id = 'LW01'"),
              "Keys at reception");
}

TEST_F(CaseStoreTest, CasesNoLongerListedAreStillUpdated)
{
    // Taken over while not listed: managed in the database, the lists as they were.
    k.store.db_create_alert_case(alert("CASE-OFF", MEDIA_SOS, ALERT_RED));
    // Received for a case that is in the table but on no list: the status changes, no row appears
    // and the timer is not started.
    k.receive(alert("CASE-OFF", MEDIA_TAKE_OWNERSHIP, ALERT_RED));
    EXPECT_EQ(k.store.db_get_case_status("CASE-OFF"), CASE_MANAGED);
    EXPECT_EQ(k.lists.caseGrid(CaseLists::RedManaged).entries(), 0);
    EXPECT_FALSE(k.lists.tmrClickManagedCase().isActive());

    // The case on show, closed while not listed: its tab's alert list is still emptied, shown and
    // recounted.
    k.state.appSettings.selected_case.case_id = "CASE-OFF";
    // The row gives the close something to empty, and showing Amber first makes the move back to
    // the managed tab visible.
    k.lists.alertGrid(CaseLists::RedManaged).appendRow({"x"});
    k.lists.showTab(CaseLists::Amber);
    k.lists.case_close("CASE-OFF", "Gone");
    EXPECT_EQ(k.lists.alertGrid(CaseLists::RedManaged).entries(), 0);
    EXPECT_EQ(k.lists.currentTab(), CaseLists::RedManaged);
    EXPECT_EQ(k.lists.tabCaption(CaseLists::RedManaged), "Red Alerts Managed (0)");
}

} // namespace
