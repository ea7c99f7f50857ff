#pragma once

#include "connection/hostservices.h"
#include "messages/msgrecord.h"
#include "protocol/framing.h"
#include "protocol/rawmodes.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

struct AppState;
struct Endpoint;
class ServerSocket;

enum LoginState : int
{
    LOGIN_IDLE = 0,
    LOGIN_OK = 1,
    LOGIN_FAILED = -1,
    LOGIN_PENDING = -2,
    LOGIN_TIMEOUT = -3,
    LOGIN_BOUNCED = -4,
};

inline constexpr qint16 WS_PRIMARY = 0;

// The hidden host window without its widgets: it owns the server socket's logic, the send
// queue's sending, the supervisor tick and the connection's two waits (for the socket and for
// the login answer). The waits are states with deadlines on the monotonic clock; nothing here
// runs a nested event loop. Windows and other subsystems are reached through HostServices.
class HostWindow : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 250;
    static constexpr qint64 kRetryGapMs = 100;
    static constexpr int kHelloExpirySeconds = 90;
    static constexpr qsizetype kReprocessLogLimit = 1024;

    // With automaticTimers false nothing runs by itself: the caller drives the tick and the
    // deadlines (tests with a fake clock).
    HostWindow(AppState& state, ServerSocket& socket, const HostServices& services,
               bool automaticTimers = true, QObject* parent = nullptr);
    ~HostWindow() override;

    // The load step: the first connection, the configuration tables, the tick, the console.
    void Form_Load();
    void Form_Unload();
    void exit_app_Click();

    // Connection.
    void ws_set_Connection(qint16& timeout);
    void server_get_connection(qint16 index);
    void make_ws_connections();
    void make_connections();
    void ws_reconnect(qint16 index);
    void ws_core_Connect();
    void ws_core_Close();
    void ws_core_Error(int number, const QString& description, const QString& source);
    void ws_core_SendComplete();

    // Login.
    void ws_loginRequest();
    void ws_logon_logoff(qint16 index);

    // Receiving.
    void ws_core_DataArrival();

    // The supervisor tick and its timer; the timer runs from the load step on.
    void tmrSystem_Timer();
    // tmrSystem's Enabled switch.
    void setTickEnabled(bool on);
    // Ends the waits whose deadline has passed. The tick does this first; a timer does it in
    // between, so a wait ends on time whatever the tick is doing.
    void checkDeadlines();

    // Sending.
    void ws_send_message(qint16 index, const QString& text, bool msg_flag, msg_record& record);

    // Answers of the session-bounce and access-denied windows.
    void sessionBounceReconnect();
    void sessionBounceExit();
    void accessDeniedClose();

    bool connectWaiting() const { return m_connectWait.has_value(); }
    bool loginWaiting() const { return m_loginWait.has_value(); }
    bool passSuspended() const { return m_suspended; }
    int socketState() const;
    // Status bar panels 2 (send status) and 6 (idle deadline).
    QString statusPanel2() const { return m_panel2; }
    QString statusPanel6() const { return m_panel6; }
    const msg_record& msg_context() const { return m_msgContext; }

private:
    enum class AfterConnect
    {
        Nothing,
        LoginIfReady,
        Login,
        LogonToggle
    };
    enum class PassEnd
    {
        Continue,
        Suspend,
        Stop
    };

    struct ConnectWait
    {
        qint64 startMs = 0;
        qint64 timeoutMs = 0;
        qint64 lastAttemptMs = 0;
        bool retryDue = false;
        AfterConnect then = AfterConnect::Nothing;
    };
    struct LoginWait
    {
        qint64 startMs = 0;
        qint64 timeoutMs = 0;
    };

    server_record& conn();
    MessageSink& messages() const;
    DeltaSink& deltas() const;
    DeliverySink& deliveries() const;
    SqlLink& sql() const;
    LocalData& data() const;
    ConsoleLoader& console() const;
    ConnectionWindows& windows() const;
    SystemControl& system() const;
    void log(const QString& text) const;
    qint64 nowMs() const;

    // Connection.
    void connectStep(qint16& timeout, AfterConnect then);
    void startAttempt();
    void scheduleRetry();
    void endConnectWait();
    void connectWaitSucceeded();
    void connectWaitTimedOut();
    void afterConnect(AfterConnect then);
    void closeSocket();
    void resetEntry();
    QString socketAddress() const;
    // Points the socket at the endpoint the row and the SSH settings give.
    Endpoint aimSocket();
    // The endpoint as the warnings show it: "host:port".
    QString networkReference() const;
    void showConnectionWarning(const QString& text);
    void armWakeTimer();

    // Login.
    void evaluateLoginWait();

    // Receiving.
    void runPasses(QByteArray piece, bool resumed);
    PassEnd dispatch(const QString& packet);
    void rawContinuation(const QByteArray& piece);
    void endOfPass();
    void sendDirect(const QString& text);
    void handleLoginAnswer(const QStringList& fields, bool isLgs);
    void setClockFromServer(const QStringList& fields);
    QString decodeCredential(const QString& field) const;
    void startDelta(const QStringList& fields);
    void finishDelta();
    void startFile(const QString& packet, const QStringList& fields);
    void fileContinuation(const QByteArray& piece);
    void abortRawModes();
    void dropDeltaBlock();
    void dropConnectionData();
    PassEnd refuseLogin(const QString& reason);

    // Tick.
    void helloExpiry();
    void sendOneQueuedLine();
    void takeStoredMessage();
    void idleAutoLogoff();
    void toggle_idle_logoff();
    void saveSettings();

    AppState& m_state;
    ServerSocket& m_socket;
    HostServices m_services;

    bool m_automaticTimers;
    bool m_tickOn = false;
    // The port text whose "Type mismatch" box the operator has already seen.
    std::optional<QString> m_reportedBadPort;
    // The directory copy that "LGS" asks for.
    enum class SyncStage
    {
        None,
        WaitingForLinks,
        Copying
    };
    SyncStage m_syncStage = SyncStage::None;
    // SqlLink::finishedAttempts when "LGS" arrived.
    int m_syncAttemptsBefore = 0;
    QTimer m_tmrSystem;
    QTimer m_wakeTimer;
    std::optional<ConnectWait> m_connectWait;
    std::optional<LoginWait> m_loginWait;
    bool m_ending = false;
    bool m_unloaded = false;

    PacketFramer m_framer;
    DeltaBlock m_delta;
    // The data version in force before "DBS" announced the block's: a block that never
    // arrives whole must not be claimed in the next "LGR".
    double m_versionBeforeDelta = 0;
    qint32 m_rawCount = 0;
    qint32 m_rawExpected = 0;
    std::unique_ptr<QFile> m_swdFile;
    std::optional<FileTransfer> m_fileTransfer;
    QString m_swdCurrentFile;
    qint32 m_swdCurrentSeq = 0;
    qint32 m_swdCurrentSeqEnd = 0;
    QString m_swdCurrentCrc;
    bool m_fileHoldsCS = false;

    // Per-pass flags.
    bool m_queueAck = false;
    bool m_sak = false;
    bool m_saf = false;
    bool m_msgHandled = false;
    bool m_suspended = false;

    bool m_warningFormExists = false;
    qint64 m_sqlCheckDueMs = 0;
    QString m_panel2;
    QString m_panel6;
    msg_record m_msgSend;
    msg_record m_msgContext;
    qsizetype m_currentEntry = -1;
};
