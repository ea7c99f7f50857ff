#pragma once

#include <QString>
#include <QStringList>

#include <array>

// Where a control sits, in twips; positions inside a tab control count from its top left
// corner, tab strip included.
struct ControlBox
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    bool operator==(const ControlBox&) const = default;
};

struct AlertsGridBox
{
    ControlBox box;
    // Column widths; column 5 ("Alert Content") takes the rest of the grid's width.
    std::array<int, 8> columns{};

    bool operator==(const AlertsGridBox&) const = default;
};

// The console's controls that the layout places. The window reads it from its controls,
// runs a layout pass and applies what comes back; a control keeps a value that could not be
// applied, so the view can apply every field.
struct ConsoleGeometry
{
    ControlBox lblAssetDetails;
    ControlBox frDetails;
    ControlBox frMediaPanel;
    bool frMediaPanelVisible = true;
    ControlBox txtProfile4;
    ControlBox tsAlertDetails;
    ControlBox rtfMessage;
    ControlBox wmp;
    ControlBox tbrMedia;
    ControlBox grid_responders;
    ControlBox tree_lw;
    ControlBox tree_assets;

    ControlBox tsAlerts;
    ControlBox sbDovrane;
    ControlBox grid_opencases;
    ControlBox grid_managedcases;
    ControlBox grid_opencases_amber;
    ControlBox grid_opencases_white;
    ControlBox grid_historycases;
    AlertsGridBox grid_opencases_alerts;
    AlertsGridBox grid_managedcases_alerts;
    AlertsGridBox grid_opencases_alerts_amber;
    AlertsGridBox grid_opencases_alerts_white;
    AlertsGridBox grid_historycases_alerts;
    ControlBox lblDashBoard;

    bool operator==(const ConsoleGeometry&) const = default;
};

struct ConsoleLayoutInput
{
    // The client area, toolbar and status bar included.
    int scaleWidth = 0;
    int scaleHeight = 0;
    // Height of the strip of tabs of the case tab control.
    int tabHeight = 0;
    bool minimised = false;
    bool sip_disabled = false;
    bool wmpVisible = false;
};

struct ConsoleLayoutResult
{
    ConsoleGeometry geometry;
    // Minimising hides the window; nothing is laid out then.
    bool hideWindow = false;
    // At most one line for each procedure that met a value it could not apply.
    QStringList logLines;
};

namespace console_layout {

inline constexpr int kCaseGridWidth = 7000;
inline constexpr int kGridGap = 100;

// The controls where the window's design puts them; what the layout sets is left for its
// first pass.
ConsoleGeometry design();

// The whole window. Switching tabs to reach the controls of hidden pages is not needed here,
// so the shown tab never changes. The caller runs zrvtoolbar_refresh after applying it.
ConsoleLayoutResult resize_form(const ConsoleGeometry& old, const ConsoleLayoutInput& input);
// The detail row only; the message view runs it after showing an alert.
ConsoleLayoutResult resize_form_alert_details(const ConsoleGeometry& old, const ConsoleLayoutInput& input);

} // namespace console_layout
