#pragma once

#include "common/records.h"
#include "common/seam.h"
#include "messages/msgrecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// What the host window asks of the subsystems around it. Each interface does nothing by
// default but log its first unfilled call (common/seam.h), so a build or a test wires only the
// parts it has; the subsystem that owns a duty fills its interface.

// Incoming messages (the message handler).
class MessageSink
{
public:
    virtual ~MessageSink() = default;
    virtual void store_message(qint16 index, const QString& packet)
    {
        (void)index, (void)packet;
        notConnected();
    }
    virtual void validate_open_case_responders() { notConnected(); }
};

// Database delta blocks pushed by the server.
class DeltaSink
{
public:
    virtual ~DeltaSink() = default;
    virtual void store_delta_blockdata(const QByteArray& block)
    {
        (void)block;
        notConnected();
    }
    virtual void update_db_version(double version)
    {
        (void)version;
        notConnected();
    }
    // Applies the waiting block; true once the run has ended, its boxes included. A sink may run
    // the block beside the event loop: the first call then starts it and returns false,
    // delta_running() holds until it has ended, and the next call returns true.
    virtual bool db_process_delta()
    {
        notConnected();
        return true;
    }
    virtual bool delta_running()
    {
        notConnected();
        return false;
    }
};

// Software deliveries pushed by the server.
class DeliverySink
{
public:
    virtual ~DeliverySink() = default;
    virtual void create_swfile(const QString& packet)
    {
        (void)packet;
        notConnected();
    }
    virtual bool swd_has_pending()
    {
        notConnected();
        return false;
    }
    virtual void process_software_delivery() { notConnected(); }
};

// The SQL Server link. Every call returns at once: a test or a connect runs elsewhere and
// never holds up the tick.
class SqlLink
{
public:
    virtual ~SqlLink() = default;
    virtual bool systemLinkClosed()
    {
        notConnected();
        return false;
    }
    virtual void configure_ssh_sqlserver() { notConnected(); }
    virtual void sql_connect() { notConnected(); }
    virtual void sql_stable_connection() { notConnected(); }
    virtual void sql_disconnect() { notConnected(); }
    // Starts the directory copy; busy() stays true until it has finished.
    virtual void sync_sql() { notConnected(); }
    // A connect attempt or the directory copy is under way.
    virtual bool busy()
    {
        notConnected();
        return false;
    }
    // How many connect attempts have ended, a SQL tunnel that failed to start counted as one.
    virtual int finishedAttempts()
    {
        notConnected();
        return 0;
    }
};

// The local databases and the tables loaded from them.
class LocalData
{
public:
    virtual ~LocalData() = default;
    // Entry `index` of the server list; false when there is none.
    virtual bool serverEntry(qint16 index, server_record& entry)
    {
        (void)index, (void)entry;
        notConnected();
        return false;
    }
    virtual bool systemDatabaseExists()
    {
        notConnected();
        return false;
    }
    virtual void db_get_user_profile(const QString& publicId, user_profile& profile)
    {
        (void)publicId, (void)profile;
        notConnected();
    }
    // The operator's own profile was found at login (the start-up's hook).
    virtual void on_own_profile_loaded() { notConnected(); }
    virtual void db_get_server_component() { notConnected(); }
    virtual void setup_grid_titles() { notConnected(); }
    virtual void load_config_tables() { notConnected(); }
    virtual void db_public_connect() { notConnected(); }
    virtual void db_public_disconnect() { notConnected(); }
    // The way out: commits to the message database reach the disk together as it closes.
    virtual void deferMessageFlushes() { notConnected(); }
    virtual void db_set_message_status(const QString& messageId, qint16 status)
    {
        (void)messageId, (void)status;
        notConnected();
    }
};

// The alert console and its tray form.
class ConsoleLoader
{
public:
    virtual ~ConsoleLoader() = default;
    virtual void loadConsole() { notConnected(); }
    virtual void loadTray() { notConnected(); }
    virtual bool consoleLoaded()
    {
        notConnected();
        return false;
    }
    virtual void applyMaximisedOption() { notConnected(); }
    virtual void sip_set_callerId() { notConnected(); }
    virtual void refreshLists() { notConnected(); }
    // "LGB": the console is minimised and hidden, the tray timer stopped, the icon removed.
    virtual void hideForSessionBounce() { notConnected(); }
    // "Re-Connect": the tray icon is back and animating.
    virtual void restoreTray() { notConnected(); }
    // The packets received so far are handled up to a turn of the event loop, in which the
    // window may paint; `backlogWaits` when more received waits behind them.
    virtual void sliceHandled(bool backlogWaits)
    {
        (void)backlogWaits;
        notConnected();
    }
};

// The connection's windows. The session-bounce and access-denied windows answer through
// HostWindow::sessionBounceReconnect, sessionBounceExit and accessDeniedClose.
class ConnectionWindows
{
public:
    virtual ~ConnectionWindows() = default;
    // A new warning window with this text, shown without waiting.
    virtual void showWarning(const QString& text)
    {
        (void)text;
        notConnected();
    }
    virtual void closeWarning() { notConnected(); }
    virtual void showSessionBounce(const QString& reason)
    {
        (void)reason;
        notConnected();
    }
    virtual void showAccessDenied(const QString& reason)
    {
        (void)reason;
        notConnected();
    }
    virtual void closeLoginWindow() { notConnected(); }
    // Citrix mode: the minimised window that stands for the console, loaded and shown.
    virtual void showCitrix() { notConnected(); }
    // The local profile window, loaded and shown without waiting for it; the one already open
    // comes up instead of a second.
    virtual void showLocalProfile() { notConnected(); }
};

// The machine and the process.
class SystemControl
{
public:
    virtual ~SystemControl() = default;
    // False, with the reason, when the clock could not be set.
    virtual bool setSystemClock(const QDateTime& when, QString* error)
    {
        (void)when;
        notConnected();
        *error = QStringLiteral("not permitted");
        return false;
    }
    virtual void stopAlarmPlayer() { notConnected(); }
    // Starts or finds the SSH tunnel helper; the result is appSettings.ssh.running.
    virtual void configure_ssh() { notConnected(); }
    // Keyboard or mouse use since the last call.
    virtual bool detect_user_activity()
    {
        notConnected();
        return false;
    }
    // The host window is unloaded: the program ends once the event loop returns.
    virtual void quit() { notConnected(); }
    // "RSD": the program ends at once.
    virtual void terminate() { notConnected(); }
};

// The records a sender fills, shared by the case actions and the composer.
class OutgoingContext
{
public:
    virtual ~OutgoingContext() = default;
    // The stored message the tick took last: the context of the next composed message.
    virtual void set_msg_context(const msg_record& record)
    {
        (void)record;
        notConnected();
    }
};

// The host window's messaging side: its menus, toolbar and address book, set up by the load
// step in this order.
class HostMessengerSteps
{
public:
    virtual ~HostMessengerSteps() = default;
    // Before the connection: every toolbar state released, the outbox and inbox empty.
    virtual void create_toolbar_states() { notConnected(); }
    // After the connection.
    virtual void apply_address_book_view() { notConnected(); }
    virtual void apply_menu_settings() { notConnected(); }
    // After the console: toolbar entry 13 from loginremember, the toolbar's states and Manage
    // caption from the settings, then the toolbars refreshed.
    virtual void setup_toolbar() { notConnected(); }
    // The tick replaced a missing idle setting: the idle item "Off" is ticked and Auto Logoff
    // toggled.
    virtual void idle_setting_replaced() { notConnected(); }
};

// The services of one host window; every pointer that is left empty uses a do-nothing one.
struct HostServices
{
    MessageSink* messages = nullptr;
    DeltaSink* deltas = nullptr;
    DeliverySink* deliveries = nullptr;
    SqlLink* sql = nullptr;
    LocalData* data = nullptr;
    ConsoleLoader* console = nullptr;
    ConnectionWindows* windows = nullptr;
    SystemControl* system = nullptr;
    OutgoingContext* outgoing = nullptr;
    HostMessengerSteps* messenger = nullptr;
};
