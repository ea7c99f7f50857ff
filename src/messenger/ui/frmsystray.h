#pragma once

#include "common/seam.h"
#include "messenger/systray.h"

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVariant>

#include <functional>

struct AppState;
class QWidget;

namespace localdb {
class DataAccess;
class GridState;
class TreeState;
} // namespace localdb

// What the messaging tray asks of the host window and the program. Each member does nothing by
// default but log its first call (common/seam.h).
class SysTrayHost
{
public:
    virtual ~SysTrayHost() = default;

    // The host window's server socket is connected.
    virtual bool socketConnected()
    {
        notConnected();
        return false;
    }
    // The host window's flags: a delivered file (SD) or a delta block (AU) is arriving, a
    // message is being sent (MS), the address book is busy (MA).
    virtual systray::Flags hostFlags()
    {
        notConnected();
        return {};
    }
    virtual void ws_logon_logoff(qint16 index)
    {
        (void)index;
        notConnected();
    }
    // Ends the program as the console's tray ends it: the console and its tray form unload,
    // the databases close, nothing is asked.
    virtual void exit_app_Click() { notConnected(); }
    // Log Off rebuilt the address book; its views show it again.
    virtual void address_book_changed() { notConnected(); }
};

// The host form FSys as the tray drives it.
class HostForm
{
public:
    virtual ~HostForm() = default;
    virtual bool isVisible() const = 0;
    virtual Qt::WindowStates windowState() const = 0;
    virtual void setWindowState(Qt::WindowStates states) = 0;
    virtual void setVisible(bool visible) = 0;
    // In the foreground; activate() also makes it the active window with the focus.
    virtual void bringToFront() = 0;
    virtual void activate() = 0;
};

// A widget as the host form.
class WidgetHostForm final : public HostForm
{
public:
    explicit WidgetHostForm(QWidget& widget) : m_widget(widget) {}
    bool isVisible() const override;
    Qt::WindowStates windowState() const override;
    void setWindowState(Qt::WindowStates states) override;
    void setVisible(bool visible) override;
    void bringToFront() override;
    void activate() override;

private:
    QWidget& m_widget;
};

// The address book of the host window that Log Off rebuilds from the local databases.
struct HostAddressBook
{
    localdb::TreeState* users_tree = nullptr;
    localdb::TreeState* assets_tree = nullptr;
    localdb::GridState* users_grid = nullptr;
    localdb::GridState* assets_grid = nullptr;
};

// FrmSysTray: the messaging client's tray icon, beside the console's own. Its picture shows
// whether the server connection is up; its menu composes, logs on and off, shows and hides the
// host form and ends the program. The menu pops up by hand on a right click, only while the
// hidden host window counts as minimised (it has no window, so always) and no file is arriving.
class FrmSysTray final : public QObject
{
    Q_OBJECT
public:
    // The menu's items in order, separators included.
    enum MenuItem
    {
        mNew_message,
        mFind_message,
        mNew,
        mSys_logon,
        mSys_logoff,
        mlog,
        mMaximize,
        mRestore,
        mMinimize,
        mSep2,
        mExit
    };

    FrmSysTray(AppState& state, localdb::DataAccess& access, SysTrayHost& host,
               std::function<void()> newMessage, QObject* parent = nullptr);
    ~FrmSysTray() override;

    // The form's load: state "to add", timer on, and the tooltip unless in registration mode.
    void Form_Load();

    HostForm* FSys() const { return m_fsys; }
    void setFSys(HostForm* form) { m_fsys = form; }
    void setAddressBook(const HostAddressBook& book) { m_book = book; }

    // The text is kept whole; the icon shows its first 64 characters from the next call on.
    void setTooltip(const QString& text) { m_tooltip = text; }
    // The 64-character field: the text, a NUL and blanks, or its first 64 characters.
    QString Tooltip() const;
    void setInterval(qint16 ms);
    qint16 Interval() const { return static_cast<qint16>(m_tmrFlash.interval()); }
    // A picture (QIcon or QPixmap) stops the timer; "DEFAULT" or a file path runs it again.
    void setTrayIcon(const QVariant& icon);

    void tmrFlash_Timer();
    // A mouse message of the icon (systray::mouseMessageName gives its name).
    void mouseMessage(int message);

    void mNew_message_Click();
    void mSys_logon_Click();
    void mSys_logoff_Click();
    void mMaximize_Click();
    void mRestore_Click();
    void mMinimize_Click();
    void mExit_Click();
    // The host form's events. Its unload unloads this window, which, once exit is requested,
    // removes the icon and ends the program.
    void FSys_Resize();
    void FSys_Unload();

    qint16 trayState() const { return m_trayState; }
    bool logonEnabled() const { return m_logonEnabled; }
    bool logoffEnabled() const { return m_logoffEnabled; }
    bool timerActive() const { return m_tmrFlash.isActive(); }
    QSystemTrayIcon& icon() { return m_icon; }

signals:
    void mouseNotification(const QString& ClickWhat);
    void changeNotification(FrmSysTray* tray);

private:
    void notify_icon(qint16 message);
    void popUpMenu();
    void restoreHostForm();
    systray::Flags flags();

    AppState& m_state;
    localdb::DataAccess& m_access;
    SysTrayHost& m_host;
    std::function<void()> m_newMessage;
    HostForm* m_fsys = nullptr;
    HostAddressBook m_book;
    QSystemTrayIcon m_icon;
    QTimer m_tmrFlash;
    QIcon m_wembOn;
    QIcon m_wembOff;
    QIcon m_current;
    QString m_tooltip;
    qint16 m_trayState = systray::ToAdd;
    bool m_logonEnabled = true;
    bool m_logoffEnabled = false;
    bool m_unloaded = false;
};
