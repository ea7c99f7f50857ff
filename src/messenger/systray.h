#pragma once

#include <QString>
#include <Qt>

// The rules of the messaging tray icon that need no window.
namespace systray {

// The tray state: the icon is to be added, the add call was the last, the icon is shown and
// modified on every tick, the icon was removed.
enum State : qint16
{
    ToAdd = -1,
    Added = 0,
    Shown = 1,
    Removed = 2
};

// The tooltip as the notification area takes it: 64 characters at most.
inline constexpr int kTooltipLength = 64;
QString tooltipText(const QString& text);

// The flags the diagnostic tooltip shows, and the number of loaded windows.
struct Flags
{
    bool CS = false;
    bool MS = false;
    bool CNM = false;
    bool SD = false;
    bool AU = false;
    bool MA = false;
};
bool anySet(const Flags& flags);
QString diagnosticTooltip(const Flags& flags, int loadedWindows);
// "<account> connected to <server>", both trimmed.
QString connectedTooltip(const QString& accountName, const QString& serverName);

// The name of a mouse message of the icon (512 to 521), "OTHER....: <n>" for any other.
QString mouseMessageName(int message);
inline constexpr int kLeftButtonUp = 514;
inline constexpr int kLeftDoubleClick = 515;
inline constexpr int kRightButtonUp = 517;
inline constexpr int kMiddleButtonUp = 520;

// The three window items of the menu, by the host form's visibility and state.
struct WindowItems
{
    bool maximize = true;
    bool minimize = true;
    bool restore = true;
};
WindowItems windowItems(bool visible, Qt::WindowStates states);

// main_window_state of a window state: 0 normal, 1 minimised, 2 maximised; and back.
qint16 windowStateCode(Qt::WindowStates states);
Qt::WindowStates windowStatesOf(qint16 code);

} // namespace systray
