#pragma once

#include "common/seam.h"
#include "console/consoletray.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

struct AppState;
class CaseLists;

// What the tray asks of the windows and the process around it: the console window, the host
// window, the small alert pop-up and the end of the program. Each member does nothing by
// default but log its first call (common/seam.h).
class TrayHost
{
public:
    virtual ~TrayHost() = default;

    // The server socket is connected.
    virtual bool serverConnected()
    {
        notConnected();
        return false;
    }
    // A delivered file is arriving (SD): the tray shows no menu then.
    virtual bool fileArriving()
    {
        notConnected();
        return false;
    }
    virtual bool consoleVisible()
    {
        notConnected();
        return false;
    }
    // Packets received from the server wait to be handled.
    virtual bool receivedWaiting()
    {
        notConnected();
        return false;
    }
    virtual bool consoleMinimised()
    {
        notConnected();
        return false;
    }
    // Brings the console up the way consoleRaise() chose.
    virtual void raiseConsole(ConsoleRaise how)
    {
        (void)how;
        notConnected();
    }
    // Maximised and shown.
    virtual void maximiseConsole() { notConnected(); }
    // Shown in its normal size, active, focused and in the foreground.
    virtual void restoreConsole() { notConnected(); }
    // Minimised, which hides it.
    virtual void minimiseConsole() { notConnected(); }
    // The small "ALERTS ACTIVE" pop-up, loaded and shown without waiting.
    virtual void showSmallPopup() { notConnected(); }
    // The end of the program, in this order: the alarm player is told to terminate, the host
    // window unloads, then the console, then the event loop ends.
    virtual void stopAlarmPlayer() { notConnected(); }
    virtual void unloadHostWindow() { notConnected(); }
    virtual void unloadConsole() { notConnected(); }
    virtual void quit() { notConnected(); }
};

// The icon in the desktop's notification area, by the keys of ConsoleTray's TrayTickResult.
class TrayIconView
{
public:
    virtual ~TrayIconView() = default;
    // A notification area exists right now.
    virtual bool available() const = 0;
    virtual void add(const QString& iconKey, const QString& tip) = 0;
    virtual void modify(const QString& iconKey, const QString& tip) = 0;
    virtual void remove() = 0;
    virtual void showBalloon(const TrayBalloon& balloon) = 0;

    // The mouse actions on the icon go here.
    std::function<void(TrayMouse)> mouse;
};

// The picture of an icon key: image 1 the logo on yellow, images 2 to 10 the logo in red from
// strongest to faintest, "wembOff" the logo on red.
QImage trayIconImage(const QString& key);

// The console's logo, the red beacon on a clear ground, size pixels square: the case reports
// print it in their headers.
QImage logoImage(int size);

// The QSystemTrayIcon view. It is made whether or not a notification area exists at the time:
// the icon then appears as soon as one does, as it comes back after the panel restarts.
std::unique_ptr<TrayIconView> systemTrayIconView();

// FrmSysTrayZRV: the console's tray icon, never a window. A 25 ms timer feeds ConsoleTray from
// the state, the two red case lists, the connection and the clock, and carries out what each
// tick asks for; the icon's mouse actions and menu bring the console up and end the program.
// Without a view (no icon at all) everything but the icon still runs.
class FrmSysTrayZRV final : public QObject
{
    Q_OBJECT
public:
    FrmSysTrayZRV(AppState& state, CaseLists& lists, TrayHost& host, std::unique_ptr<TrayIconView> view,
                  QObject* parent = nullptr);
    ~FrmSysTrayZRV() override;

    // The form's load: adds the icon and starts the timer. Nothing happens while it is loaded.
    void load();
    // "LGB": the timer stops and the icon goes until restoreTray().
    void hideForSessionBounce();
    // "Re-Connect": the icon is back and animating.
    void restoreTray();
    // The client restart: the timer stops, the icon goes and the form counts as unloaded, so the
    // next load() starts afresh.
    void stopForRestart();

    // 0 adds the icon, 1 modifies it, 2 deletes it.
    void UpdateIcon(int value);
    void tmrFlash_Timer();
    // A mouse action on the icon.
    void trayMouse(TrayMouse mouse);

    void mRestore_ClickZRV();
    void mMaximize_Click();
    void mRestore_Click();
    void mMinimize_Click();
    void mRememberMe_Click();
    void mExit_Click();
    // The console window whose state the tray follows (FSysZRV): every change of its window
    // state runs FSysZRV_Resize. None follows nothing.
    void setFSysZRV(QWidget* console);
    // The console's window state changed.
    void FSysZRV_Resize(Qt::WindowStates states);

    bool timerActive() const { return m_tmrFlash.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The view's side of UpdateIcon, with the icon and tip as they stand.
    void passToShell(int value);
    void popUpMenu();

    AppState& m_state;
    CaseLists& m_lists;
    TrayHost& m_host;
    std::unique_ptr<TrayIconView> m_view;
    QTimer m_tmrFlash;
    QPointer<QWidget> m_fsys;
    ConsoleTray m_tray;
    bool m_loaded = false;
    // What the icon shows, and what the view was last given.
    QString m_iconKey;
    QString m_tooltip;
    QString m_shownIconKey;
    QString m_shownTooltip;
};
