/*
 * Tests the case history search against a database seeded around a fixed clock time. A test starts
 * a search through one of the two click handlers, waits for the finished signal, and only then
 * reads the grid, the date boxes, the tab caption, the prompts and the log. Starting and finishing
 * are separate because the list fills over several event-loop turns. The last test uses that gap
 * to receive an alert and to start a second search while the first is still filling.
 */
#include "../cases/caseskit.h"
#include "console/casehistory.h"
#include "console/caseselection.h"
#include "messages/codes.h"
#include "selectionkit.h"
#include "support/ownclock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace cases_test;
using console_test::QuietDetails;

namespace {

class History : public ::testing::Test
{
protected:
    History()
    {
        k.addUser("LW02", "Bob");
        k.addUser("LW03", "Cy");
        k.addUser("LW04", "Di");
        // The four workers cover the department filter's branches: D1, an empty string, NULL and
        // D2. LW99, used by C5, is not added here and stands for a worker without a user row.
        k.system().exec("UPDATE c_users SET department = 'D1' WHERE public_id = 'LW01'");
        k.system().exec("UPDATE c_users SET department = '' WHERE public_id = 'LW02'");
        k.system().exec("UPDATE c_users SET department = NULL WHERE public_id = 'LW03'");
        k.system().exec("UPDATE c_users SET department = 'D2' WHERE public_id = 'LW04'");
        // The clock stands at 2026-03-13 10:15:07.
        addCase("C1", "2026-03-13 08:00:00", "LW01", ALERT_RED);
        // C2 and C3 lie one second apart on either side of midnight on 6 March, so a lower bound
        // that is off by a second or a day changes the 7-day result.
        addCase("C2", "2026-03-06 00:00:00", "LW02", ALERT_AMBER);
        addCase("C3", "2026-03-05 23:59:59", "LW03", ALERT_WHITE);
        addCase("C4", "2026-02-01 12:00:00", "LW04", ALERT_RED);
        addCase("C5", "2026-03-12 09:00:00", "LW99", ALERT_AMBER);
        // C6 opens later than the clock's 10:15:07 but on the same day, and C7 opens at the next
        // midnight. A search up to now lists C6 and not C7, so the upper bound reaches to the end
        // of its day.
        addCase("C6", "2026-03-13 23:59:59", "LW01", ALERT_AMBER);
        addCase("C7", "2026-03-14 00:00:00", "LW01", ALERT_WHITE);
    }

    void addCase(const QString& id, const QString& opened, const QString& asset, int alertType)
    {
        SQLite::Statement insert(k.message(),
                                 "INSERT INTO alertcase (case_id, case_status, open_date, asset_id, "
                                 "alert_type) VALUES (?, 1, ?, ?, ?)");
        insert.bind(1, id.toStdString());
        insert.bind(2, opened.toStdString());
        insert.bind(3, asset.toStdString());
        insert.bind(4, alertType);
        insert.exec();
    }

    // Runs the search to its end.
    void finish()
    {
        // The spy is created after the search was started, so it relies on searchFinished coming
        // in a later event-loop turn. A signal sent from within the click call would be missed and
        // the wait would time out.
        QSignalSpy done(&history, &CaseHistory::searchFinished);
        ASSERT_TRUE(testing_support::waitForOwn(done, 10000));
    }

    // Keeps the grid's row order, so comparing the result also checks the sorting.
    QStringList listed() const
    {
        QStringList ids;
        for (int row = 0; row < k.lists.historyCases().entries(); ++row)
            ids << k.lists.historyCases().caseId(row);
        return ids;
    }

    CasesKit k;
    int entered = 0;
    // Must stay below k and entered: members are built in declaration order, and this one takes
    // parts of k and a callback that changes entered. It is also destroyed before them.
    CaseHistory history{k.state, k.access, k.lists, [this] { ++entered; }};
};

HistoryFilters department(const QString& text, const QString& id)
{
    HistoryFilters f;
    f.departmentText = text;
    f.departmentId = id;
    return f;
}

HistoryFilters loneWorker(const QString& text, const QString& id)
{
    HistoryFilters f;
    f.loneWorkerText = text;
    f.loneWorkerId = id;
    return f;
}

// The position in the array picks the alert type: index 1 gives the amber cases and index 2 the
// red ones. With several set, the lowest index wins.
HistoryFilters options(std::array<bool, 4> chosen)
{
    HistoryFilters f;
    f.alertTypeOptions = chosen;
    return f;
}

struct SearchCase
{
    const char* name;
    int quick; // -1: the Search button with the boxes below
    QString from;
    QString to;
    HistoryFilters filters;
    QStringList listed;
    // Expected box texts once the search has ended; "0" in the from box means no lower limit.
    QString fromAfter;
    QString toAfter;
};

} // namespace

TEST_F(History, SearchRules)
{
    const QString now = "2026/03/13 10:15:07";
    // Newest opening date first, the order in which the grid lists them.
    const QStringList all = {"C7", "C6", "C1", "C5", "C2", "C3", "C4"};
    // Seven days back from 13 March is 6 March at 00:00:00, which takes in C2 and leaves out C3.
    // For department D1, C2 (empty) and C4 (D2) drop out, while C3 (NULL) and C5 (no user row)
    // stay. Reversed dates are swapped for the query only; the boxes keep them as entered.
    const SearchCase table[] = {
        {"show all", 5, "2026/01/01", "2026/01/02", {}, all, "0", now},
        {"today", 0, "", "", {}, {"C6", "C1"}, "2026/03/13", "2026/03/13"},
        {"7 days: eight calendar days", 1, "", "", {}, {"C6", "C1", "C5", "C2"}, "2026/03/06", "2026/03/13"},
        {"14 days", 2, "", "", {}, {"C6", "C1", "C5", "C2", "C3"}, "2026/02/27", "2026/03/13"},
        {"only a to date: no date condition", -1, "", "2026/02/01", {}, all, "0", "2026/02/01"},
        {"only a from date: up to now", -1, "2026/03/12", "", {}, {"C6", "C1", "C5"}, "2026/03/12", now},
        {"reversed dates swapped",
         -1,
         "2026/03/13",
         "2026/03/05",
         {},
         {"C6", "C1", "C5", "C2", "C3"},
         "2026/03/13",
         "2026/03/05"},
        {"first selected option",
         -1,
         "",
         "",
         options({false, true, true, false}),
         {"C6", "C5", "C2"},
         "0",
         now},
        {"red", -1, "", "", options({false, false, true, false}), {"C1", "C4"}, "0", now},
        {"department: empty text out, no value and missing worker in",
         -1,
         "",
         "",
         department("Sales", "D1"),
         {"C7", "C6", "C1", "C5", "C3"},
         "0",
         now},
        {"blank department text filters nothing", -1, "", "", department(QString(30, ' '), "D1"), all, "0",
         now},
        {"lone worker", -1, "", "", loneWorker("Lone Worker", "LW01"), {"C7", "C6", "C1"}, "0", now},
        {"lone-worker id not of 4 characters", -1, "", "", loneWorker("Short", "LW0"), all, "0", now},
        {"injection-shaped id matches nothing", -1, "", "", loneWorker("X", "'or'"), {}, "0", now},
    };
    for (const SearchCase& c : table) {
        SCOPED_TRACE(c.name);
        // One CaseHistory serves the whole table and a search rewrites its boxes, so both are set
        // again for each row.
        history.setSearchFROM(c.from);
        history.setSearchTO(c.to);
        if (c.quick >= 0)
            history.cmdQuickSearch_Click(c.quick, c.filters);
        else
            history.cmdSearch_Click(c.filters);
        finish();
        EXPECT_EQ(listed(), c.listed);
        EXPECT_EQ(history.searchFROM(), c.fromAfter);
        EXPECT_EQ(history.searchTO(), c.toAfter);
        EXPECT_EQ(k.lists.tabCaption(CaseLists::History),
                  QStringLiteral("Case History (%1)").arg(c.listed.size()));
    }
    EXPECT_TRUE(k.t.prompt.shown.empty());
}

TEST_F(History, RowsSelectionAndTab)
{
    // A stale alert row, so that the later count of 0 proves the search cleared this list.
    k.lists.historyAlerts().appendRow({"left over"});
    history.cmdQuickSearch_Click(1, {});
    finish();
    const GridModel& grid = k.lists.historyCases();
    ASSERT_EQ(grid.entries(), 4);
    // The range gives C6, C1, C5, C2, so row 2 is C5, whose worker has no user row.
    const int missing = 2;
    EXPECT_EQ((QStringList{grid.cell(missing, 0), grid.cell(missing, 1), grid.cell(missing, 2),
                           grid.cell(missing, 3), grid.cell(missing, 4)}),
              (QStringList{"2026/03/12 09:00:00", "LW99", "", "1", "C5"}));
    // The alert type column has no text; its value is carried by the icon key.
    EXPECT_EQ(grid.iconKey(missing, 2), get_alert_type_name(ALERT_AMBER));
    EXPECT_EQ(grid.background(missing, 0), GridModel::Background::Light);
    EXPECT_EQ(grid.background(missing, 1), GridModel::Background::Grid);
    EXPECT_TRUE(
        k.t.logTexts().contains("WARNING - Lone worker LW99 of case C5 is not in c_users, listed by its id"));
    EXPECT_EQ(grid.currentRow(), 0);
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(k.lists.historyAlerts().entries(), 0);
    EXPECT_EQ(k.lists.currentTab(), CaseLists::History);

    // Nothing found: no row to select, the caption counts 0.
    history.cmdSearch_Click(loneWorker("X", "NONE"));
    finish();
    EXPECT_EQ(grid.entries(), 0);
    EXPECT_EQ(grid.currentRow(), -1);
    // Still 1 from the first search: an empty result does not call the selection callback.
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(k.lists.tabCaption(CaseLists::History), "Case History (0)");
}

TEST_F(History, FailureIsLoggedAndShown)
{
    // Without the table the query fails. The wait below still succeeds, because a failed search
    // also sends searchFinished.
    k.message().exec("DROP TABLE alertcase");
    history.cmdSearch_Click({});
    finish();
    ASSERT_EQ(k.t.prompt.shown.size(), 1u);
    const auto& box = k.t.prompt.shown.front();
    EXPECT_EQ(box.title, "db_load_history");
    EXPECT_EQ(box.icon, Prompt::Icon::Critical);
    EXPECT_TRUE(k.t.logTexts().contains("db_load_history() error - " + box.text));
    EXPECT_FALSE(k.state.grid_loading);
    EXPECT_EQ(k.lists.tabCaption(CaseLists::History), "Case History (0)");
}

// A long history fills between event-loop turns: alerts arriving meanwhile are listed and can be
// selected, and a new search replaces the running one with its selection.
TEST_F(History, FillRunsBetweenTurns)
{
    // Enough rows that one event-loop turn cannot finish the fill. Their 2025 dates sort them
    // last, and their worker LW02 keeps them out of the LW01 search below.
    k.message().exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
                     "INSERT INTO alertcase (case_id, case_status, open_date, asset_id, alert_type) "
                     "SELECT printf('BULK%06d', i), 1, '2025-01-01 00:00:00', 'LW02', 1 FROM n");
    QuietDetails view;
    CaseSelection selection(k.state, k.access, k.lists, k.responders, k.calls, k.console, view);

    history.cmdQuickSearch_Click(5, {});
    QCoreApplication::processEvents();
    ASSERT_TRUE(history.filling());
    // The loading flag is down between turns although the fill goes on, and the row selection
    // below has to work in that state.
    EXPECT_FALSE(k.state.grid_loading);

    k.receive(alert("RED-NEW", MEDIA_CASE_OPENED, ALERT_RED));
    GridModel& red = k.lists.caseGrid(CaseLists::RedOpen);
    ASSERT_EQ(red.findCase("RED-NEW"), 0);
    red.setCurrentRow(0);
    selection.caseGrid_EnterCell(CaseLists::RedOpen);
    EXPECT_EQ(k.state.appSettings.selected_case.case_id, "RED-NEW");
    EXPECT_TRUE(history.filling());

    history.cmdSearch_Click(loneWorker("Lone Worker", "LW01"));
    finish();
    // RED-NEW sorts between C6 (23:59:59) and C1 (08:00:00).
    EXPECT_EQ(listed(), (QStringList{"C7", "C6", "RED-NEW", "C1"}));
    EXPECT_EQ(entered, 1);
    // One more turn would let a leftover step of the replaced search run; the count staying at 1
    // shows that only the second search made a selection.
    QCoreApplication::processEvents();
    EXPECT_EQ(entered, 1);
}
