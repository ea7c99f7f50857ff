/*
 * Turns each timer tick's input into the tray's icon, tooltip, balloon and pop-up requests, and
 * maps mouse and menu actions to commands. A connected tick with the gate open either continues an
 * episode of unmanaged red cases or ends it. While disconnected or silenced, neither branch runs,
 * so the episode's state is frozen rather than reset. The caller carries out whatever the result
 * asks for.
 */
#include "console/consoletray.h"

#include "common/appstate.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Drops the fraction: 5999 ms counts as 5 seconds.
qint64 wholeSeconds(qint64 ms)
{
    return ms / 1000;
}

} // namespace

TrayTickResult ConsoleTray::tmrFlash_Timer(const TrayInput& in)
{
    TrayTickResult out;
    // Moves forward on every tick that finds packets waiting, so the balloon's delay counts from
    // the last such tick.
    if (in.receivedWaiting)
        m_lastWaitingMs = in.nowMs;
    const QString tip = QLatin1String(product::kProductName) + QLatin1Char(',') + product::versionText() +
                        QStringLiteral(", ") + in.server_name;
    out.tooltip = tip.left(kTipLength).leftJustified(kTipLength, QLatin1Char(' '));

    const qint64 now = wholeSeconds(in.nowMs);
    // Either silent flag closes the gate, but mini mode overrides both.
    const bool gateClosed = (in.silentmodeActive || in.lw_red_playsilentmode) && !in.lw_red_miniMode;
    if (in.connected) {
        // Each tick ends with a frame of at least 1, so this runs only if the very first tick is
        // already connected.
        if (m_tray_frame == 0) {
            m_tray_frame = 1;
            m_tray_direction_up = true;
            m_tray_last_popup = now;
        }
        m_tray_balloon_text =
            kCrLf + QString::number(in.unmanagedRed) + QStringLiteral(" UnManaged Red Alert  ") + kCrLf +
            QString::number(in.managedRed) + QStringLiteral(" Managed Red Alert") + kCrLf + QLatin1Char(' ');
    }
    if (in.connected && !gateClosed && in.unmanagedRed > 0) {
        m_tray_red_active = true;
        if (!in.consoleVisible) {
            if (!in.lw_red_miniMode) {
                // The comparison is strict and in whole seconds: after a pop-up at second 100 the
                // next comes at 106, or at 101 when it is an episode's first.
                const qint64 threshold = m_tray_first_popup ? 0 : 5;
                if (!m_tray_last_popup || now - *m_tray_last_popup > threshold) {
                    out.restoreConsole = true;
                    m_tray_last_popup = now;
                    m_tray_first_popup = false;
                }
            } else if (!in.alert_popup_showing) {
                out.showSmallPopup = true;
            }
        } else {
            m_tray_first_popup = false;
            // Restarted while the console is visible, so hiding it does not bring it straight
            // back.
            m_tray_last_popup = now;
        }
        if (!in.citrix_mode) {
            stepAnimation();
            out.balloon = nextBalloon(in);
        }
    } else if (in.connected && !gateClosed) {
        // True only on the first quiet tick, because the flag is cleared next.
        out.reAddIcon = m_tray_red_active;
        m_tray_red_active = false;
        m_tray_frame = 0;
        m_tray_first_popup = true;
        m_tray_last_popup = now;
        m_postedBalloonText.clear();
    }

    // Passing the icon to the view counts a frame of 0 as image 1, from then on.
    if (m_tray_frame == 0)
        m_tray_frame = 1;
    out.iconKey = in.connected ? QStringLiteral("imlZRV%1").arg(m_tray_frame) : QStringLiteral("wembOff");

    if (in.exit_requested) {
        out.exitProgram = true;
        out.logLine = QStringLiteral("Critrix Unloading, Terminating Application");
    }
    return out;
}

void ConsoleTray::stepAnimation()
{
    // One frame a tick: 1, 2, ... 10, 9, ... 1, 1, 2, ...
    if (m_tray_direction_up) {
        if (++m_tray_frame <= kImages)
            return;
        // Stepping past the last image turns round and falls through, so the same tick already
        // shows 9.
        m_tray_frame = kImages;
        m_tray_direction_up = false;
    }
    if (--m_tray_frame >= 1)
        return;
    m_tray_frame = 1;
    m_tray_direction_up = true;
}

std::optional<TrayBalloon> ConsoleTray::nextBalloon(const TrayInput& in)
{
    const qint64 nowMs = in.nowMs;
    if (m_lastWaitingMs && nowMs - *m_lastWaitingMs < kBalloonAfterBurstMs)
        return std::nullopt;
    // A change held back by the spacing stays pending, as the posted text is stored only on
    // posting. After a balloon at 10000 ms, a count changed at 12000 is posted at 15000, an
    // unchanged one at 40000.
    const bool changed = m_tray_balloon_text != m_postedBalloonText;
    const bool repeatDue = !m_lastBalloonMs || nowMs - *m_lastBalloonMs >= kBalloonRepeatMs;
    const bool spaced = !m_lastBalloonMs || nowMs - *m_lastBalloonMs >= kBalloonSpacingMs;
    if (!(changed || repeatDue) || !spaced)
        return std::nullopt;
    m_lastBalloonMs = nowMs;
    m_postedBalloonText = m_tray_balloon_text;
    return TrayBalloon{m_tray_balloon_text, QLatin1String(product::kProductName), 1, kBalloonTimeoutMs};
}

TrayMouseCommand trayMouseCommand(TrayMouse mouse, bool SD)
{
    switch (mouse) {
    case TrayMouse::LeftButtonDown:
    case TrayMouse::LeftDoubleClick:
        return TrayMouseCommand::RestoreConsole;
    case TrayMouse::RightButtonUp:
        // SD holds back only the menu; the left button still restores.
        return SD ? TrayMouseCommand::None : TrayMouseCommand::PopUpMenu;
    case TrayMouse::Other:
        break;
    }
    return TrayMouseCommand::None;
}

bool trayMenuItemRuns(TrayMenuItem item, bool csHeld, bool CNM)
{
    return item != TrayMenuItem::Restore || !(csHeld || CNM);
}

ConsoleRaise consoleRaise(bool minimised, bool visible)
{
    return minimised || !visible ? ConsoleRaise::MaximiseAndRaise : ConsoleRaise::Activate;
}
