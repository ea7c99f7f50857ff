/*
 * Computes where the console's controls go from the old geometry and the window's measures,
 * without touching a widget. resize_form takes a copy of the old geometry through the detail row
 * first, then through a second pass for the case tabs, the stretching column and the dashboard
 * label. Many lines read values that earlier ones have just written, so the order of statements
 * inside the helpers matters. A skipped size leaves the old value in place, and whatever is
 * derived from it afterwards uses that old value.
 */
#include "console/consolelayout.h"

namespace console_layout {

namespace {

// What the old forms engine answered to a size it could not take; the log line carries it.
const QString kInvalidPropertyValue = QStringLiteral("Invalid property value");
constexpr int kColumnRestMargin = 300;
constexpr int kRestColumn = 5;

// One procedure's pass: a size that would be negative is skipped, the control keeps its old
// one, and the pass goes on; the last failure is logged once at the end.
class Pass
{
public:
    // Keeps a reference, so the result must outlive the pass.
    explicit Pass(ConsoleLayoutResult& result) : m_result(result) {}

    // Positions may be negative, so they are stored unchecked.
    void position(int& field, int value) { field = value; }
    void size(int& field, int value)
    {
        // Zero is accepted; only a value below it is refused.
        if (value < 0) {
            m_lastError = kInvalidPropertyValue;
            return;
        }
        field = value;
    }
    void finish(const QString& procedure)
    {
        if (!m_lastError.isEmpty())
            m_result.logLines << procedure + QStringLiteral("() error - ") + m_lastError;
    }

private:
    ConsoleLayoutResult& m_result;
    QString m_lastError;
};

void layOutAlertDetails(ConsoleGeometry& g, const ConsoleLayoutInput& in, Pass& pass)
{
    pass.size(g.lblAssetDetails.width, in.scaleWidth);
    if (in.sip_disabled) {
        // Nothing here sets this back to true or narrows the frame again, so both carry over in
        // the geometry passed in.
        g.frMediaPanelVisible = false;
        // The frame grows to the panel's right edge, with the design's values 8400 + 2025 - 60 =
        // 10365. The text box is sized from that new width, 10365 - 3540 - 10 = 6815, so it has to
        // come second.
        pass.size(g.frDetails.width, g.frMediaPanel.left + g.frMediaPanel.width - g.frDetails.left);
        pass.size(g.txtProfile4.width, g.frDetails.width - g.txtProfile4.left - 10);
    }
    // The detail tabs keep the panel's place whether or not the panel is shown.
    pass.position(g.tsAlertDetails.left, g.frMediaPanel.left + g.frMediaPanel.width + kGridGap);
    // The design's values put the left edge at 10525; a client area narrower than that gives a
    // negative width, and the old one stays.
    pass.size(g.tsAlertDetails.width, in.scaleWidth - g.tsAlertDetails.left);

    // The floor of 1 keeps a tab control narrower than 200 from making the content sizes below
    // fail.
    const int contentWidth = g.tsAlertDetails.width - 200 < 0 ? 1 : g.tsAlertDetails.width - 200;
    pass.size(g.rtfMessage.width, contentWidth);
    const int belowMessage = g.rtfMessage.top + g.rtfMessage.height + 50;
    pass.position(g.wmp.top, belowMessage);
    pass.size(g.wmp.width, contentWidth);
    // The toolbar closes up under the message when the player is hidden: 360 + 1215 + 50 = 1625
    // with the design's values, or 1625 + 675 = 2300 below a visible player.
    pass.position(g.tbrMedia.top, in.wmpVisible ? g.wmp.top + g.wmp.height : belowMessage);
    pass.position(g.tbrMedia.left, g.rtfMessage.left);
    pass.size(g.tbrMedia.width, contentWidth);
    for (ControlBox* box : {&g.grid_responders, &g.tree_lw, &g.tree_assets})
        pass.size(box->width, contentWidth);
}

void layOutCaseTabs(ConsoleGeometry& g, const ConsoleLayoutInput& in, Pass& pass)
{
    pass.position(g.tsAlerts.left, g.frDetails.left);
    pass.position(g.tsAlerts.top, g.frDetails.top + g.frDetails.height + kGridGap);
    // With the design's values the top is 1140 + 3375 + 100 = 4615, so the height is scaleHeight -
    // 4615 - 255 - 100.
    pass.size(g.tsAlerts.height, in.scaleHeight - g.tsAlerts.top - g.sbDovrane.height - kGridGap);
    pass.size(g.tsAlerts.width, in.scaleWidth - 2 * g.tsAlerts.left);

    ControlBox& cases = g.grid_opencases;
    ControlBox* const otherCases[] = {&g.grid_opencases_amber, &g.grid_opencases_white, &g.grid_managedcases};
    pass.size(cases.width, kCaseGridWidth);
    for (ControlBox* box : otherCases) {
        pass.size(box->width, cases.width);
        pass.position(box->top, cases.top);
    }
    pass.size(g.grid_historycases.width, cases.width);
    // The first grid is the model: the others copy its stored height, so they stay equal to it
    // even when this size is skipped.
    pass.size(cases.height, g.tsAlerts.height - in.tabHeight - cases.top + 50);
    for (ControlBox* box : otherCases)
        pass.size(box->height, cases.height);
    // The history page gives up the dashboard label's height. When that leaves less than nothing,
    // the grid keeps its old height and its alerts grid follows it.
    pass.size(g.grid_historycases.height, cases.height - g.lblDashBoard.height);
    pass.size(g.grid_historycases_alerts.box.height, g.grid_historycases.height);

    ControlBox& alerts = g.grid_opencases_alerts.box;
    ControlBox* const tabAlerts[] = {&g.grid_opencases_alerts_amber.box, &g.grid_opencases_alerts_white.box,
                                     &g.grid_managedcases_alerts.box};
    // The history alerts grid shares left and width with the others but not top and height, since
    // its page has the label above; hence two lists.
    ControlBox* const otherAlerts[] = {&g.grid_opencases_alerts_amber.box, &g.grid_opencases_alerts_white.box,
                                       &g.grid_managedcases_alerts.box, &g.grid_historycases_alerts.box};
    pass.position(alerts.top, cases.top);
    for (ControlBox* box : tabAlerts)
        pass.position(box->top, alerts.top);
    pass.position(alerts.left, cases.left + cases.width + kGridGap);
    for (ControlBox* box : otherAlerts)
        pass.position(box->left, alerts.left);
    // Both gaps and the case grid come off: with left at 120 + 7000 + 100 = 7220, a tab control
    // 19080 wide leaves 11760.
    pass.size(alerts.width, g.tsAlerts.width - (alerts.left + kGridGap));
    for (ControlBox* box : otherAlerts)
        pass.size(box->width, alerts.width);
    pass.size(alerts.height, cases.height);
    for (ControlBox* box : tabAlerts)
        pass.size(box->height, alerts.height);
}

void layOutRestColumn(ConsoleGeometry& g, Pass& pass)
{
    const auto& columns = g.grid_opencases_alerts.columns;
    int fixed = 0;
    for (int c = 0; c < kRestColumn; ++c)
        fixed += columns[size_t(c)];
    // The first grid's columns are measured for all five grids, so their fixed columns must match.
    // The design's add up to 1750 + 450 + 450 = 2650, and a grid 11760 wide gives 11760 - 2650 -
    // 300 = 8810. Columns after the stretching one are not counted; the design has them at 0.
    const int rest = g.grid_opencases_alerts.box.width - fixed - kColumnRestMargin;
    for (AlertsGridBox* grid :
         {&g.grid_opencases_alerts, &g.grid_managedcases_alerts, &g.grid_opencases_alerts_amber,
          &g.grid_opencases_alerts_white, &g.grid_historycases_alerts})
        pass.size(grid->columns[kRestColumn], rest);
}

} // namespace

ConsoleGeometry design()
{
    ConsoleGeometry g;
    g.lblAssetDetails = {0, 840, 0, 255};
    g.frDetails = {60, 1140, 8265, 3375};
    g.frMediaPanel = {8400, 1140, 2025, 3375};
    g.txtProfile4 = {3540, 240, 4635, 3060};
    g.tsAlertDetails = {0, 1140, 0, 3375};
    g.rtfMessage = {120, 360, 0, 1215};
    g.wmp = {120, 0, 0, 675};
    g.sbDovrane = {0, 0, 0, 255};
    // Every case grid sits at the left of its page like the first.
    for (ControlBox* box :
         {&g.grid_opencases, &g.grid_managedcases, &g.grid_opencases_amber, &g.grid_opencases_white})
        *box = {120, 480, 0, 0};
    g.grid_historycases = {120, 2280, 0, 0};
    // The layout pass never moves this top, so it must be right here.
    g.grid_historycases_alerts.box = {0, 2220, 0, 0};
    g.lblDashBoard = {0, 360, 0, 1695};
    const std::array<int, 8> alertColumns{1750, 0, 0, 450, 450, 1500, 0, 0};
    for (AlertsGridBox* grid :
         {&g.grid_opencases_alerts, &g.grid_managedcases_alerts, &g.grid_opencases_alerts_amber,
          &g.grid_opencases_alerts_white, &g.grid_historycases_alerts})
        grid->columns = alertColumns;
    return g;
}

ConsoleLayoutResult resize_form_alert_details(const ConsoleGeometry& old, const ConsoleLayoutInput& input)
{
    ConsoleLayoutResult result{old, false, {}};
    Pass pass(result);
    layOutAlertDetails(result.geometry, input, pass);
    pass.finish(QStringLiteral("resize_form_alert_details"));
    return result;
}

ConsoleLayoutResult resize_form(const ConsoleGeometry& old, const ConsoleLayoutInput& input)
{
    // The old geometry goes back untouched, so no size derived from a minimised window's client
    // area is stored.
    if (input.minimised)
        return {old, true, {}};
    ConsoleLayoutResult result = resize_form_alert_details(old, input);
    // A second pass with its own error, so one resize can log a line under each procedure's name.
    Pass pass(result);
    ConsoleGeometry& g = result.geometry;
    layOutCaseTabs(g, input, pass);
    // Needs the alerts grid's width that layOutCaseTabs has just set.
    layOutRestColumn(g, pass);
    pass.position(g.lblDashBoard.left, 120);
    pass.size(g.lblDashBoard.width, g.tsAlerts.width - 2 * g.lblDashBoard.left);
    pass.finish(QStringLiteral("resize_form"));
    return result;
}

} // namespace console_layout
