#pragma once

#include "connection/hostcontext.h"
#include "connection/incomingtransfers.h"
#include "connection/packetdispatcher.h"
#include "connection/serverlink.h"
#include "connection/supervisor.h"
#include "messages/msgrecord.h"

#include <QObject>
#include <QString>

struct AppState;
class ServerSocket;

// The hidden host window without its widgets, as the program and the windows hold it. It puts
// four parts together and hands each call to the part that does the work: the server link
// (socket, connect step, login), the packet dispatcher, the raw transfers and the supervisor
// tick. Windows and other subsystems are reached through HostServices.
class HostWindow : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTickMs = Supervisor::kTickMs;
    static constexpr qint64 kRetryGapMs = ServerLink::kRetryGapMs;
    static constexpr int kHelloExpirySeconds = Supervisor::kHelloExpirySeconds;
    static constexpr qsizetype kPacketLogLimit = PacketDispatcher::kPacketLogLimit;

    // With automaticTimers false nothing runs by itself: the caller drives the tick and the
    // deadlines (tests with a fake clock).
    HostWindow(AppState& state, ServerSocket& socket, const HostServices& services,
               bool automaticTimers = true, QObject* parent = nullptr);
    ~HostWindow() override;

    // The load step: the first connection, the configuration tables, the tick, the console. The
    // stored messages stay: a restarted client's new host window takes them over.
    void Form_Load();
    void Form_Unload();
    // The program has ended its run here: nothing is received or handled any more.
    bool unloaded() const { return m_unloaded; }
    void exit_app_Click();
    // SIGTERM, SIGINT or SIGHUP, or the program's end from outside: once what was received is
    // stored, the alarm player is told to stop as the tray's Exit tells it and the program ends as
    // exit_app_Click ends it, at once: the event loop runs no further turn, which would paint.
    void exitOnSignal();
    // The unload's lines in the event log, which also close a run that ends before the host
    // window has loaded.
    static void log_terminated(AppState& state);

    // Connection.
    void ws_set_Connection(qint16& timeout) { m_link.ws_set_Connection(timeout); }
    void server_get_connection(qint16 index) { m_link.server_get_connection(index); }
    void make_ws_connections() { m_link.make_ws_connections(); }
    void make_connections() { m_link.make_connections(); }
    void ws_reconnect(qint16 index) { m_link.ws_reconnect(index); }
    void ws_core_Connect() { m_link.ws_core_Connect(); }
    void ws_core_Close() { m_link.ws_core_Close(); }
    void ws_core_Error(int number, const QString& description, const QString& source)
    {
        m_link.ws_core_Error(number, description, source);
    }
    void ws_core_SendComplete() { m_link.ws_core_SendComplete(); }

    // Login.
    void ws_loginRequest() { m_link.ws_loginRequest(); }
    void ws_logon_logoff(qint16 index) { m_link.ws_logon_logoff(index); }

    // Receiving.
    void ws_core_DataArrival() { m_dispatcher.ws_core_DataArrival(); }
    // Packets received in a burst are handled in slices of this many milliseconds, with a turn
    // of the event loop after each (0: after every packet; negative: never). Without automatic
    // timers they are handled whole unless a budget is set.
    void setSliceBudgetMs(qint64 ms) { m_dispatcher.setSliceBudgetMs(ms); }
    bool receivedWaiting() const { return m_dispatcher.receivedWaiting(); }
    // Whatever was received and waits its turn is handled now: before the program ends, so that
    // no alert received is lost.
    void handleReceived() { m_dispatcher.handleReceived(); }
    // On the way out: reads the link until the server has sent nothing for kQuietMs, or for at
    // most kReadOutMs, and handles every whole packet as it comes, so that what the server wrote
    // before the end is stored, however far behind the console had fallen.
    static constexpr int kQuietMs = 500;
    static constexpr int kReadOutMs = 5000;
    void storeUntilQuiet();
    qsizetype messagesHandled() const { return m_dispatcher.messagesHandled(); }

    // The supervisor tick and its timer; the timer runs from the load step on.
    void tmrSystem_Timer() { m_supervisor.tmrSystem_Timer(); }
    void setTickEnabled(bool on) { m_supervisor.setTickEnabled(on); }
    // Ends the waits whose deadline has passed. The tick does this first; a timer does it in
    // between, so a wait ends on time whatever the tick is doing.
    void checkDeadlines() { m_link.checkDeadlines(); }

    // Sending.
    void ws_send_message(qint16 index, const QString& text, bool msg_flag, msg_record& record)
    {
        m_supervisor.ws_send_message(index, text, msg_flag, record);
    }

    // The menu handlers that have no other home. The host window is never shown, so only code
    // calls them.
    void local_profile_Click();
    void wemb_online_Click();
    void mnu_auto_phrase_Click() {}
    void help_about_Click() {}
    void mnu_archive_export_Click() {}
    void mnu_archive_import_Click() {}

    // Answers of the session-bounce and access-denied windows.
    void sessionBounceReconnect();
    void sessionBounceExit();
    void accessDeniedClose();

    // The connection's state; windows follow its stateChanged signal.
    ServerLink& link() { return m_link; }
    ConnectionFlags& flags() { return m_ctx.flags; }
    bool connectWaiting() const { return m_link.connectWaiting(); }
    bool loginWaiting() const { return m_link.loginWaiting(); }
    bool passSuspended() const { return m_dispatcher.passSuspended(); }
    int socketState() const;
    // This computer's address as the server connection sees it; while not connected, the first
    // IPv4 address that is not a loopback one (empty when there is none).
    QString localIP() const;
    // Status bar panels 2 (send status) and 6 (idle deadline).
    QString statusPanel2() const { return m_ctx.panel2; }
    QString statusPanel6() const { return m_ctx.panel6; }

private:
    void loadServerEntry();
    void endSession();
    // The steps of the exit that leave the databases closed and the host window unloaded.
    void closeDown();

    HostContext m_ctx;
    IncomingTransfers m_transfers;
    ServerLink m_link;
    PacketDispatcher m_dispatcher;
    Supervisor m_supervisor;
    bool m_unloaded = false;
};
