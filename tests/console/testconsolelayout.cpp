#include "console/consolelayout.h"

#include <gtest/gtest.h>

using namespace console_layout;

namespace {

constexpr int kTwipsPerPixel = 15;
constexpr int kDesignClientWidth = 20820;
constexpr int kDesignClientHeight = 11055;
constexpr int kTabHeight = 360;
const QString kDetailsError = QStringLiteral("resize_form_alert_details() error - Invalid property value");
const QString kFormError = QStringLiteral("resize_form() error - Invalid property value");

ConsoleLayoutInput client(int width, int height)
{
    ConsoleLayoutInput in;
    in.scaleWidth = width;
    in.scaleHeight = height;
    in.tabHeight = kTabHeight;
    return in;
}

// The window as it stands after its first showing at the design size.
ConsoleGeometry laidOutAtDesignSize()
{
    return resize_form(design(), client(kDesignClientWidth, kDesignClientHeight)).geometry;
}

std::vector<const AlertsGridBox*> alertsGrids(const ConsoleGeometry& g)
{
    return {&g.grid_opencases_alerts, &g.grid_managedcases_alerts, &g.grid_opencases_alerts_amber,
            &g.grid_opencases_alerts_white, &g.grid_historycases_alerts};
}

} // namespace

TEST(ConsoleLayout, DesignSizePlacesEveryControl)
{
    const ConsoleLayoutResult r = resize_form(design(), client(kDesignClientWidth, kDesignClientHeight));
    const ConsoleGeometry& g = r.geometry;
    EXPECT_TRUE(r.logLines.isEmpty());
    EXPECT_FALSE(r.hideWindow);

    struct Row
    {
        const char* what;
        int actual;
        int expected;
    };
    const Row rows[] = {
        {"heading width", g.lblAssetDetails.width, 20820},
        {"detail tabs left", g.tsAlertDetails.left, 10525},
        {"detail tabs width", g.tsAlertDetails.width, 10295},
        {"message width", g.rtfMessage.width, 10095},
        {"player top", g.wmp.top, 1625},
        {"player width", g.wmp.width, 10095},
        {"media toolbar where the hidden player would be", g.tbrMedia.top, 1625},
        {"media toolbar left", g.tbrMedia.left, 120},
        {"media toolbar width", g.tbrMedia.width, 10095},
        {"responders width", g.grid_responders.width, 10095},
        {"lone workers width", g.tree_lw.width, 10095},
        {"assets width", g.tree_assets.width, 10095},
        {"details width kept with SIP", g.frDetails.width, 8265},
        {"case tabs left", g.tsAlerts.left, 60},
        {"case tabs top", g.tsAlerts.top, 4615},
        {"case tabs width", g.tsAlerts.width, 20700},
        {"case tabs height", g.tsAlerts.height, 6085},
        {"history cases width", g.grid_historycases.width, 7000},
        {"history cases top kept", g.grid_historycases.top, 2280},
        {"history cases height", g.grid_historycases.height, 3600},
        {"history alerts top kept", g.grid_historycases_alerts.box.top, 2220},
        {"history alerts height", g.grid_historycases_alerts.box.height, 3600},
        {"banner left", g.lblDashBoard.left, 120},
        {"banner width", g.lblDashBoard.width, 20460},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.what;

    for (const ControlBox* box :
         {&g.grid_opencases, &g.grid_managedcases, &g.grid_opencases_amber, &g.grid_opencases_white})
        EXPECT_EQ(*box, (ControlBox{120, 480, 7000, 5295}));
    for (const AlertsGridBox* grid : alertsGrids(g)) {
        EXPECT_EQ(grid->box.left, 7220);
        EXPECT_EQ(grid->box.width, 13380);
        EXPECT_EQ(grid->columns[5], 10430);
    }
    for (const AlertsGridBox* grid : {&g.grid_opencases_alerts, &g.grid_managedcases_alerts,
                                      &g.grid_opencases_alerts_amber, &g.grid_opencases_alerts_white})
        EXPECT_EQ(grid->box.top, 480);
}

TEST(ConsoleLayout, DetailRowFollowsSipAndPlayer)
{
    const ConsoleGeometry before = laidOutAtDesignSize();

    ConsoleLayoutInput shown = client(kDesignClientWidth, kDesignClientHeight);
    shown.wmpVisible = true;
    EXPECT_EQ(resize_form_alert_details(before, shown).geometry.tbrMedia.top, 1625 + 675);

    ConsoleLayoutInput noSip = client(kDesignClientWidth, kDesignClientHeight);
    noSip.sip_disabled = true;
    const ConsoleLayoutResult r = resize_form(before, noSip);
    EXPECT_FALSE(r.geometry.frMediaPanelVisible);
    EXPECT_EQ(r.geometry.frDetails.width, 10365);
    EXPECT_EQ(r.geometry.txtProfile4.width, 10365 - 3540 - 10);
    EXPECT_EQ(r.geometry.tsAlertDetails.left, 10525);
    EXPECT_TRUE(r.logLines.isEmpty());

    // Detail tabs narrower than 200 leave their contents one twip wide.
    const ConsoleLayoutResult narrow = resize_form_alert_details(before, client(10525 + 150, 9000));
    EXPECT_EQ(narrow.geometry.tsAlertDetails.width, 150);
    for (const ControlBox* box :
         {&narrow.geometry.rtfMessage, &narrow.geometry.wmp, &narrow.geometry.tbrMedia,
          &narrow.geometry.grid_responders, &narrow.geometry.tree_lw, &narrow.geometry.tree_assets})
        EXPECT_EQ(box->width, 1);
    EXPECT_TRUE(narrow.logLines.isEmpty());
}

TEST(ConsoleLayout, TinyWindowKeepsWhatItCannotTakeAndLogsEachProcedureOnce)
{
    const ConsoleGeometry before = laidOutAtDesignSize();
    const ConsoleLayoutResult r = resize_form(before, client(200 * kTwipsPerPixel, 150 * kTwipsPerPixel));

    // Only the sizes that stay positive change; the rules after a skipped one read the kept value.
    ConsoleGeometry expected = before;
    expected.lblAssetDetails.width = 3000;
    expected.tsAlerts.width = 3000 - 2 * 60;
    expected.lblDashBoard.width = 2880 - 2 * 120;
    EXPECT_EQ(r.geometry, expected);
    EXPECT_EQ(r.logLines, (QStringList{kDetailsError, kFormError}));
}

TEST(ConsoleLayout, AlertsGridTooNarrowForItsColumnsKeepsColumnFiveEverywhere)
{
    const ConsoleGeometry before = laidOutAtDesignSize();
    const ConsoleLayoutResult r = resize_form(before, client(9000, kDesignClientHeight));

    EXPECT_EQ(r.geometry.grid_opencases_alerts.box.width, 9000 - 120 - 7320);
    for (const AlertsGridBox* grid : alertsGrids(r.geometry))
        EXPECT_EQ(grid->columns[5], 10430);
    EXPECT_EQ(r.logLines, (QStringList{kDetailsError, kFormError}));
}

TEST(ConsoleLayout, MinimisedHidesAndLaysOutNothing)
{
    const ConsoleGeometry before = laidOutAtDesignSize();
    ConsoleLayoutInput in = client(0, 0);
    in.minimised = true;
    const ConsoleLayoutResult r = resize_form(before, in);
    EXPECT_TRUE(r.hideWindow);
    EXPECT_EQ(r.geometry, before);
    EXPECT_TRUE(r.logLines.isEmpty());
}
