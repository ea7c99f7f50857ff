#pragma once

#include <QString>

#include <optional>

// What the tray timer reads on each tick. The caller fills it from the application state, the
// server socket and the case lists, so the tray counts rows and reads flags and nothing else.
struct TrayInput
{
    // Monotonic milliseconds; the pop-up rules count whole seconds of it.
    qint64 nowMs = 0;
    // The server socket is connected.
    bool connected = false;
    QString server_name;
    // Entries of the unmanaged and managed red case lists.
    int unmanagedRed = 0;
    int managedRed = 0;
    bool silentmodeActive = false;
    bool lw_red_playsilentmode = false;
    bool lw_red_miniMode = false;
    bool citrix_mode = false;
    bool consoleVisible = false;
    // Packets received from the server wait to be handled: the balloon, whose window waits for the
    // display as it comes up, waits until none have for kBalloonAfterBurstMs, and then tells the
    // counts they leave.
    bool receivedWaiting = false;
    bool alert_popup_showing = false;
    bool exit_requested = false;
};

struct TrayBalloon
{
    QString text;
    QString title;
    // 1: information.
    int icon = 1;
    int timeoutMs = 0;

    bool operator==(const TrayBalloon&) const = default;
};

// What the tray shows and does after one tick.
struct TrayTickResult
{
    // "wembOff" while disconnected, else "imlZRV<n>" for image n (1 to 10) of the image list.
    QString iconKey;
    // Always exactly kTipLength characters.
    QString tooltip;
    std::optional<TrayBalloon> balloon;
    // Bring the console up (mRestore_ClickZRV).
    bool restoreConsole = false;
    // Open the small "ALERTS ACTIVE" pop-up without waiting for it.
    bool showSmallPopup = false;
    // The episode of unmanaged red cases ended: remove the icon and add it again, which also
    // takes away a balloon still showing.
    bool reAddIcon = false;
    // The program is ending: stop the timer, log logLine and run the exit.
    bool exitProgram = false;
    QString logLine;
};

// The console tray's timer as a pure state machine: fed one TrayInput every 25 ms, it animates
// the icon while unmanaged red cases exist, pops the hidden console up, posts the count balloon
// and notices the end of the program.
class ConsoleTray
{
public:
    static constexpr int kIntervalMs = 25;
    static constexpr int kImages = 10;
    static constexpr int kTipLength = 64;
    static constexpr int kBalloonTimeoutMs = 30000;
    // A notification daemon queues every balloon; these keep the count ones readable.
    static constexpr qint64 kBalloonRepeatMs = 30000;
    static constexpr qint64 kBalloonSpacingMs = 5000;
    static constexpr qint64 kBalloonAfterBurstMs = 1000;

    TrayTickResult tmrFlash_Timer(const TrayInput& input);

    int tray_frame() const { return m_tray_frame; }
    bool tray_red_active() const { return m_tray_red_active; }

private:
    void stepAnimation();
    std::optional<TrayBalloon> nextBalloon(const TrayInput& in);

    int m_tray_frame = 0;
    bool m_tray_direction_up = false;
    // Whole seconds; none until the first connected tick, which reads as long ago.
    std::optional<qint64> m_tray_last_popup;
    bool m_tray_first_popup = false;
    bool m_tray_red_active = false;
    QString m_tray_balloon_text;
    std::optional<qint64> m_lastBalloonMs;
    // When packets received last waited to be handled.
    std::optional<qint64> m_lastWaitingMs;
    // Empty after an episode ends, so the next episode's first count is a change.
    QString m_postedBalloonText;
};

// The tray icon's mouse actions that do something.
enum class TrayMouse
{
    LeftButtonDown,
    LeftDoubleClick,
    RightButtonUp,
    Other
};

enum class TrayMouseCommand
{
    None,
    RestoreConsole,
    PopUpMenu
};

// The menu is held back while a delivered file is arriving (SD).
TrayMouseCommand trayMouseCommand(TrayMouse mouse, bool SD);

enum class TrayMenuItem
{
    RememberMe,
    Maximize,
    Restore,
    Minimize,
    Exit
};

// "&Restore" does nothing while a dialog holds CS or a message is being composed (CNM); every
// other item always runs.
bool trayMenuItemRuns(TrayMenuItem item, bool csHeld, bool CNM);

enum class ConsoleRaise
{
    // Maximise, show, make top-most and at once not top-most again, focus.
    MaximiseAndRaise,
    // Make it the foreground and active window and focus it.
    Activate
};

// How mRestore_ClickZRV brings the console up.
ConsoleRaise consoleRaise(bool minimised, bool visible);
