// Cases whose ids are too long for the case table, past the bounds of what the console holds of
// them, through the program's console: a case let go leaves its list and its count at once and is
// on show no longer, its alerts stay with the refused ones until it comes back, and the log keeps
// a line's part of every id.
#include "common/eventlog.h"
#include "messages/codes.h"
#include "programconsole.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

using namespace cases_test;

namespace {

// The program's console on screen, its unmanaged red list on show.
struct HeldConsole : ProgramConsole
{
    HeldConsole()
    {
        host.setCases(cases);
        host.loadConsole();
        console().show();
        QApplication::processEvents();
    }
    ~HeldConsole() { host.unload(); }

    frmZRVConsole& console() { return *host.window(); }
    QString tabText(int tab) { return console().findChild<QTabWidget*>("tsAlerts")->tabText(tab); }
    int rowsShown(const char* grid) { return console().findChild<QTableView*>(grid)->model()->rowCount(); }
    QString idShown() { return console().findChild<QLineEdit*>("txtProfile_3")->text(); }
    bool manageOn() { return console().findChild<QAction*>("case_deal")->isEnabled(); }
    void clickRedRow(int row)
    {
        QTableView* view = console().findChild<QTableView*>("grid_opencases");
        view->scrollTo(view->model()->index(row, 1));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(row, 1)).center());
    }

    GridModel& red = cases.lists.caseGrid(CaseLists::RedOpen);
    GridModel& amber = cases.lists.caseGrid(CaseLists::Amber);
};

} // namespace

// Red cases, the oldest of them on show by the operator's click, then amber cases, one a slice,
// of a lone worker missing from the users table, until the oldest of both lists are let go: past
// the count of cases and past the characters of their ids.
TEST(AppHeldBounds, ACaseLetGoLeavesItsListAndIsOnShowNoLonger)
{
    const struct Bound
    {
        const char* bound;
        qsizetype idChars;
        int reds;
        int ambers;
        int held;
        // Of the first red case's alerts, those still kept with the refused ones when it comes
        // back: they keep a thousand alerts, so a thousand newer cases have pushed its out.
        int kept;
    } bounds[] = {
        {"count", 40, 200, 1100, int(CaseStore::kMaxHeldCases), 0},
        // Four cases with ids of a million characters fit in the bound, a fifth does not.
        {"characters", 1'000'000, 2, 5, 4, 1},
    };
    const auto pastTheBound = [](const Bound& b) {
        HeldConsole c;
        const auto caseId = [&](const char* list, int n) {
            return QStringLiteral("HELD-%1%2-")
                .arg(QLatin1String(list))
                .arg(n)
                .leftJustified(b.idChars, u'x');
        };
        const auto caption = [&](int tab) { return c.tabText(tab).toStdString(); };
        std::vector<msg_record> reds;
        for (int n = 0; n < b.reds; ++n)
            reds.push_back(alert(caseId("R", n), MEDIA_CASE_OPENED, ALERT_RED));
        c.receive(reds);
        // The newest case's own re-selection is not this test's.
        c.cases.lists.tmrClickOpenCase().stop();
        c.clickRedRow(0);
        ASSERT_TRUE(c.k.state.appSettings.selected_case.case_id == caseId("R", 0));
        ASSERT_EQ(c.idShown().toStdString(), "LW01");

        for (int n = 0; n < b.ambers; ++n) {
            msg_record m = alert(caseId("A", n), MEDIA_CASE_OPENED, ALERT_AMBER);
            m.asset_id = m.message_source_pid = "LW99";
            c.receive(m);
            const int redsHeld = std::clamp(b.held - n - 1, 0, b.reds);
            ASSERT_EQ(caption(CaseLists::RedOpen),
                      QStringLiteral("Red Alerts UnManaged (%1)").arg(redsHeld).toStdString())
                << "amber case " << n;
            ASSERT_EQ(c.rowsShown("grid_opencases"), redsHeld) << "amber case " << n;
            // The case on show went first: nothing is on show after it.
            if (redsHeld < b.reds) {
                ASSERT_EQ(c.red.currentRow(), -1) << "amber case " << n;
                ASSERT_EQ(c.idShown().toStdString(), "");
                ASSERT_FALSE(c.manageOn());
            }
        }
        EXPECT_EQ(caption(CaseLists::Amber), QStringLiteral("Amber Alerts (%1)").arg(b.held).toStdString());
        EXPECT_EQ(c.rowsShown("grid_opencases_amber"), b.held);
        EXPECT_EQ(c.amber.findCase(caseId("A", b.ambers - b.held)), 0);
        EXPECT_EQ(c.k.t.logTexts().filter(" no longer held, for newer ones").size(),
                  b.reds + b.ambers - b.held);

        // A reload lists what the lists hold.
        c.cases.lists.load_case_grids();
        QApplication::processEvents();
        EXPECT_EQ(caption(CaseLists::RedOpen), "Red Alerts UnManaged (0)");
        EXPECT_EQ(caption(CaseLists::Amber), QStringLiteral("Amber Alerts (%1)").arg(b.held).toStdString());

        // The first case let go comes back with its next alert, on show with what is kept of its
        // alerts; the oldest amber case makes room for it.
        c.receive(alert(caseId("R", 0), MEDIA_SOS, ALERT_RED));
        EXPECT_EQ(caption(CaseLists::RedOpen), "Red Alerts UnManaged (1)");
        EXPECT_EQ(c.red.currentRow(), 0);
        EXPECT_EQ(c.idShown().toStdString(), "LW01");
        EXPECT_EQ(c.rowsShown("grid_opencases_alerts"), b.kept + 1);
        EXPECT_EQ(caption(CaseLists::Amber),
                  QStringLiteral("Amber Alerts (%1)").arg(b.held - 1).toStdString());
        EXPECT_TRUE(c.k.t.logTexts().contains("get_case_alerts() Case " + cutForLog(caseId("R", 0)) +
                                              " loaded successfully"));

        // A held case has no properties to show: the message saying so shows a part of its id.
        c.console().findChild<QAction*>("case_props")->trigger();
        ASSERT_EQ(c.k.t.prompt.shown.size(), 1u);
        EXPECT_TRUE(c.k.t.prompt.shown[0].text.startsWith("Failed to locate Case Details, HELD-R0-"));
        EXPECT_LT(c.k.t.prompt.shown[0].text.size(), 4200);

        // No line is longer than a few cut parts of its texts.
        const QStringList lines = c.k.t.logTexts();
        const auto longest =
            std::max_element(lines.begin(), lines.end(),
                             [](const QString& a, const QString& b) { return a.size() < b.size(); });
        ASSERT_NE(longest, lines.end());
        EXPECT_LT(longest->size(), 4 * 1100) << longest->left(70).toStdString();
    };
    for (const Bound& b : bounds) {
        SCOPED_TRACE(b.bound);
        pastTheBound(b);
    }
}
