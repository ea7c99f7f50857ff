/*
 * Works out the texts and codes of the tray icon: its tooltips, the names of its mouse messages,
 * the menu's window items and the stored code of a window state. The functions keep no state, so
 * the caller passes in the flags and window states it has read.
 */
#include "messenger/systray.h"

namespace systray {

QString tooltipText(const QString& text)
{
    return text.left(kTooltipLength);
}

bool anySet(const Flags& f)
{
    return f.CS || f.MS || f.CNM || f.MA || f.SD || f.AU;
}

QString diagnosticTooltip(const Flags& f, int loadedWindows)
{
    const auto b = [](bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); };
    return QStringLiteral("CS=") + b(f.CS) + QStringLiteral(",MS=") + b(f.MS) + QStringLiteral(",CNM=") +
           b(f.CNM) + QStringLiteral(",SD=") + b(f.SD) + QStringLiteral(",AU=") + b(f.AU) +
           QStringLiteral(",MA=") + b(f.MA) + QStringLiteral(",FC=") + QString::number(loadedWindows);
}

QString connectedTooltip(const QString& accountName, const QString& serverName)
{
    return accountName.trimmed() + QStringLiteral(" connected to ") + serverName.trimmed();
}

QString mouseMessageName(int message)
{
    static const char* const names[] = {"MOUSEMOVE",   "LBUTTONDOWN",  "LBUTTONUP",     "LBUTTONDBLCLK",
                                        "RBUTTONDOWN", "RBUTTONUP",    "RBUTTONDBLCLK", "MBUTTONDOWN",
                                        "MBUTTONUP",   "MBUTTONDBLCLK"};
    // Keeps the index inside the table: 514 gives names[2], LBUTTONUP, while 522 goes on to the
    // OTHER text.
    if (message >= 512 && message <= 521)
        return QLatin1String(names[message - 512]);
    return QStringLiteral("OTHER....: ") + QString::number(message);
}

WindowItems windowItems(bool visible, Qt::WindowStates states)
{
    // Tested first, so a hidden window counts as minimised even if its state says maximised.
    if (!visible || states & Qt::WindowMinimized)
        return {true, false, true};
    if (states & Qt::WindowMaximized)
        return {false, true, false};
    if (states & Qt::WindowFullScreen)
        return {true, true, true};
    return {true, true, false};
}

qint16 windowStateCode(Qt::WindowStates states)
{
    // Qt can set minimised and maximised together; minimised wins, so such a window gives 1.
    if (states & Qt::WindowMinimized)
        return 1;
    if (states & Qt::WindowMaximized)
        return 2;
    return 0;
}

Qt::WindowStates windowStatesOf(qint16 code)
{
    switch (code) {
    case 1:
        return Qt::WindowMinimized;
    case 2:
        return Qt::WindowMaximized;
    // Any other code opens as a normal window.
    default:
        return Qt::WindowNoState;
    }
}

} // namespace systray
