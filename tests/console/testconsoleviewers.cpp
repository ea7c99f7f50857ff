/*
 * Checks the two register viewers, timed personal alerts and on duty, from the messages that fill
 * their registers to the cells, captions and window order the operator sees. Messages go in
 * through the cases kit, a show call opens the viewer, and the tests then call its timer handlers
 * directly instead of waiting for the timers. The kit's clock moves only when a test advances it,
 * so dates and refresh captions can be compared to the second. Calls that put a window on top are
 * recorded in order, not carried out.
 */
#include "cases/caseskit.h"
#include "cases/gridmodel.h"
#include "console/ui/alertwindows.h"
#include "console/ui/registerviewers.h"
#include "support/widgetsupport.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include <gtest/gtest.h>

using namespace cases_test;

namespace {

// Both windows write into the one list, so a test can compare the order of steps between viewer
// and console. Each entry starts with the window's object name, which must therefore be set.
struct RecordingLayer final : WindowLayer
{
    void setTopMost(QWidget& window, bool topMost) override
    {
        steps << window.objectName() + (topMost ? " top-most" : " not top-most");
    }
    void activate(QWidget& window) override { steps << window.objectName() + " active"; }
    QStringList steps;
};

// The viewers hold on to the kit, the layer and the console, so they are declared last: built
// after these and destroyed before them.
struct ViewerKit
{
    ViewerKit() { console.setObjectName("frmZRVConsole"); }

    // The minutes lead the text and decide the place in the list: with 30 it reads "30, Expires in
    // 30 minutes".
    void openTpa(const QString& caseId, const QString& worker, int minutes)
    {
        msg_record m = alert(caseId, 28, 2);
        m.asset_id = worker;
        m.message_text = QString::number(minutes) + ", Expires in " + QString::number(minutes) + " minutes";
        k.receive(m);
    }
    void onDuty(const QString& worker, const QString& text)
    {
        msg_record m = alert("", 40, 0);
        m.asset_id = worker;
        m.message_text = text;
        k.receive(m);
    }

    CasesKit k;
    RecordingLayer layer;
    QWidget console;
    RegisterViewers viewers{k.state, k.registers, k.lists, layer, [this] { return &console; }, nullptr};
};

// The rest is the grid's width less the other columns and 200, and never below 0. For the personal
// alerts 20000 - 8450 - 200 = 11350; at 8651 one twip is left, at 8650 none, and 7000 would give
// -1650 but counts as 0.
TEST(RegisterViewers, NoteColumnTakesTheRestLessTwoHundredTwips)
{
    struct Case
    {
        int grid;
        int tpa;
        int onduty;
    };
    // The other columns: 8450 twips for the timed personal alerts, 7300 for on duty.
    for (const Case& c :
         {Case{20000, 11350, 12500}, Case{8651, 1, 1151}, Case{8650, 0, 1150}, Case{7000, 0, 0}}) {
        EXPECT_EQ(noteColumnWidth(c.grid, tpa_grid_columns()), c.tpa) << c.grid;
        EXPECT_EQ(noteColumnWidth(c.grid, onduty_grid_columns()), c.onduty) << c.grid;
    }
}

TEST(RegisterViewers, TpaViewerListsByExpiryRefreshesWithItsCaptionAndIsOpenedOnce)
{
    ViewerKit kit;
    kit.k.addUser("LW02", "Second Worker", "0722");
    kit.openTpa("CASE-P1", "LW01", 30);
    kit.openTpa("CASE-P2", "LW02", 10);
    kit.viewers.show_tpa_viewer();
    RegisterViewer* viewer = kit.viewers.tpaViewer();
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->isMaximized());
    // The caption is the kit's time plus the 5000 ms update interval: 10:15:07 gives 10:15:12.
    // After the 61 seconds below it is 10:16:08, hence 10:16:13.
    EXPECT_EQ(viewer->windowTitle(), "Active Timed Personal Alert - Next Refresh at 10:15:12");
    EXPECT_EQ(kit.layer.steps, QStringList("frmTPAViewer top-most"));
    ASSERT_EQ(viewer->grid().entries(), 2);
    EXPECT_EQ(viewer->grid().cell(0, 2), "Second Worker");
    EXPECT_EQ(viewer->grid().cell(1, 2), "Lone Worker");
    QTableView& view = viewer->gridView();
    EXPECT_EQ(view.objectName(), "grid_tpa");
    // The first two columns are hidden but still hold data: the case id is read from column 1
    // below.
    EXPECT_TRUE(view.isColumnHidden(0) && view.isColumnHidden(1) && !view.isColumnHidden(2));
    EXPECT_EQ(view.horizontalHeader()->height(), 20);
    EXPECT_EQ(view.rowHeight(0), 50);
    EXPECT_EQ(viewer->tmrUpdate().interval(), 5000);
    EXPECT_EQ(viewer->tmrManage().interval(), 50);
    testing_support::saveScreenshot(*viewer, "frmTPAViewer");

    // Shown again while open: only brought up.
    kit.viewers.show_tpa_viewer();
    EXPECT_EQ(kit.viewers.tpaViewer(), viewer);
    EXPECT_EQ(kit.layer.steps.last(), "frmTPAViewer active");

    kit.k.t.clock.advanceMs(61000);
    kit.openTpa("CASE-P3", "LW01", 5);
    viewer->tmrUpdate_Timer();
    EXPECT_EQ(viewer->windowTitle(), "Active Timed Personal Alert - Next Refresh at 10:16:13");
    ASSERT_EQ(viewer->grid().entries(), 2) << "the new alert of LW01 ended its earlier one";
    // The five minutes of CASE-P3 run out before the ten of CASE-P2, so it comes first.
    EXPECT_EQ(viewer->grid().cell(0, 1), "CASE-P3");

    viewer->close();
    EXPECT_FALSE(viewer->tmrUpdate().isActive());
    EXPECT_FALSE(viewer->tmrManage().isActive());
    // Closing only schedules the deletion. No event loop runs here, so the deferred delete is
    // delivered by hand; only then does tpaViewer() return null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(kit.viewers.tpaViewer());
    kit.viewers.show_tpa_viewer();
    EXPECT_TRUE(kit.viewers.tpaViewer()) << "a closed viewer opens afresh";
}

// Both viewers show their date as stored, in the form of their column, even for a time that the
// spring clock change skips.
TEST(RegisterViewers, DatesShowAsStoredInAnHourTheClockChangeSkips)
{
    testing_support::ScopedTimeZone zone("Europe/London");
    ViewerKit kit;
    kit.openTpa("CASE-P1", "LW01", 30);
    kit.onDuty("LW01", "Starting rounds");
    // The times are written straight into the tables because they do not exist on a London clock:
    // on that day it goes from 01:00 to 02:00. Any passage through local time would move them.
    kit.k.message().exec("UPDATE tpa SET tpa_expiry = '2026-03-29 01:30:00'");
    kit.k.message().exec("UPDATE onduty SET date_onduty = '2026-03-29 01:45:00'");
    kit.viewers.show_tpa_viewer();
    kit.viewers.show_onduty_viewer();
    const auto shown = [](RegisterViewer* viewer, int column) {
        return viewer->gridView().model()->index(0, column).data().toString();
    };
    EXPECT_EQ(shown(kit.viewers.tpaViewer(), 6), " 2026/03/29 01:30:00");
    EXPECT_EQ(shown(kit.viewers.ondutyViewer(), 4), " 2026/03/29 01:45:00");
}

TEST(RegisterViewers, OnDutyViewerOpensAtDesignSizeInOrderOfGoingOnDuty)
{
    ViewerKit kit;
    kit.k.addUser("LW02", "Second Worker", "0722");
    kit.onDuty("LW02", "Night shift");
    // One second apart, so the order rests on the time: LW02 went first and stays first, although
    // LW01 has the lower id.
    kit.k.t.clock.advanceMs(1000);
    kit.onDuty("LW01", "Starting rounds");
    kit.viewers.show_onduty_viewer();
    RegisterViewer* viewer = kit.viewers.ondutyViewer();
    ASSERT_TRUE(viewer);
    EXPECT_FALSE(viewer->isMaximized());
    EXPECT_EQ(viewer->size(), QSize(635, 289));
    EXPECT_EQ(viewer->windowTitle(), "OnDuty Manager - Next Refresh at 10:15:13");
    EXPECT_EQ(viewer->gridView().objectName(), "grid_OnDuty");
    ASSERT_EQ(viewer->grid().entries(), 2);
    EXPECT_EQ(viewer->grid().cell(0, 1), "Second Worker");
    EXPECT_EQ(viewer->grid().cell(0, 4), " 2026/03/13 10:15:07");
    EXPECT_EQ(viewer->grid().cell(1, 1), "Lone Worker");
    // The "Note" column gets what the window leaves: 635 px less 7300 and 200 twips.
    EXPECT_EQ(viewer->gridView().columnWidth(5), (635 * 15 - 7500) / 15);
    testing_support::saveScreenshot(*viewer, "frmOnDutyViewer");
}

TEST(RegisterViewers, YieldTheTopToTheConsoleOnceWhileRedCasesWait)
{
    ViewerKit kit;
    kit.viewers.show_onduty_viewer();
    RegisterViewer& viewer = *kit.viewers.ondutyViewer();
    // Opening the viewer has already recorded a step, which would spoil the comparisons below.
    kit.layer.steps.clear();
    viewer.tmrManage_Timer();
    EXPECT_TRUE(kit.layer.steps.isEmpty()) << "no red case waits";

    kit.k.receive(alert("CASE-R1", 10, 2));
    // The first tick with a red case hands over the top in three steps. The second case arrives
    // while the first still waits, so the next tick must add nothing.
    viewer.tmrManage_Timer();
    kit.k.receive(alert("CASE-R2", 10, 2));
    viewer.tmrManage_Timer();
    EXPECT_EQ(kit.layer.steps, QStringList({"frmOnDutyViewer not top-most", "frmZRVConsole top-most",
                                            "frmOnDutyViewer active"}));
    EXPECT_TRUE(viewer.tmrManage().isActive());

    kit.layer.steps.clear();
    // With the red list empty the first tick takes the console down from the top, and the second
    // finds nothing left to do.
    kit.k.lists.caseGrid(CaseLists::RedOpen).clearRows();
    viewer.tmrManage_Timer();
    viewer.tmrManage_Timer();
    EXPECT_EQ(kit.layer.steps, QStringList("frmZRVConsole not top-most"))
        << "the viewer is not made top-most again";
}

} // namespace
