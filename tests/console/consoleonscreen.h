#pragma once

#include "connection/connectiontestkit.h"
#include "console/consolelayout.h"
#include "localdb/gridlayouts.h"

#include <QPoint>
#include <QString>

// The real console's window on a virtual display, where the tests that click it place it.
namespace console_on_screen {

// The fixed layout of a console window of 1024 by 768 pixels.
inline ConsoleGeometry layoutAt1024()
{
    constexpr int kTwips = localdb::kTwipsPerPixel;
    ConsoleLayoutInput in;
    in.scaleWidth = 1024 * kTwips;
    in.scaleHeight = 768 * kTwips;
    in.tabHeight = 25 * kTwips;
    in.sip_disabled = true;
    return console_layout::resize_form(console_layout::design(), in).geometry;
}

// A point of the window, in pixels, at an offset from a box of the layout.
inline QPoint inBox(const ControlBox& box, int dx, int dy)
{
    return QPoint(box.left / localdb::kTwipsPerPixel + dx, box.top / localdb::kTwipsPerPixel + dy);
}

// The middle of the case grid (the strip of tabs cancels out: a page starts under it, and the
// grid counts from the strip).
inline QPoint caseGridMiddle()
{
    const ConsoleGeometry g = layoutAt1024();
    return QPoint(
        (g.tsAlerts.left + g.grid_opencases.left + g.grid_opencases.width / 2) / localdb::kTwipsPerPixel,
        (g.tsAlerts.top + g.grid_opencases.top + g.grid_opencases.height / 2) / localdb::kTwipsPerPixel);
}

// At 1024x768 in the top left corner, with the focus: the fixed layout the clicks aim at.
inline void placeConsole(const connection_testkit::VirtualDisplay& x, const QString& window)
{
    x.xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"), window, QStringLiteral("1024"),
               QStringLiteral("768")});
    x.xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), window, QStringLiteral("0"),
               QStringLiteral("0")});
    x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
}

} // namespace console_on_screen
