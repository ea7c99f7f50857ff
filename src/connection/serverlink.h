#pragma once

#include "connection/attemptlog.h"
#include "connection/hostcontext.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

struct Endpoint;

// The server connection: the socket and its framer, the connect step with its deadline and
// retries, the login request and its answer wait, and the connection state that windows
// follow. Both waits are states with deadlines on the monotonic clock; nothing here runs a
// nested event loop.
class ServerLink : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kRetryGapMs = 100;

    // The connection as windows see it.
    enum class State
    {
        Offline,
        Connecting,
        Connected,
        LoggingIn,
        LoggedIn,
        Bounced,
        Ended
    };
    Q_ENUM(State)

    // What the connect step does once it has ended.
    enum class AfterConnect
    {
        Nothing,
        LoginIfReady,
        Login,
        LogonToggle
    };

    // connectionEnded drops what the connection left half received; receivedWaiting tells
    // whether received bytes still wait to be handled.
    ServerLink(HostContext& context, std::function<void()> connectionEnded,
               std::function<bool()> receivedWaiting);

    void ws_set_Connection(qint16& timeout);
    void connectStep(qint16& timeout, AfterConnect then);
    void server_get_connection(qint16 index);
    void make_ws_connections();
    void make_connections();
    void ws_reconnect(qint16 index);
    void ws_core_Connect();
    void ws_core_Close();
    void ws_core_Error(int number, const QString& description, const QString& source);
    void ws_core_SendComplete();

    void ws_loginRequest();
    void ws_logon_logoff(qint16 index);
    // The login wait, looked at after every data event, every socket event and every deadline
    // check, as the original loop looked at it after every round of events.
    void evaluateLoginWait();

    // Ends the waits whose deadline has passed.
    void checkDeadlines();
    void closeSocket();
    void endLoginWait();
    // Both waits end: what they waited for no longer matters.
    void endWaits();
    // Waits, timers and socket end for good.
    void shutDown();
    void showConnectionWarning(const QString& text);
    // The endpoint as the warnings show it: "host:port".
    QString networkReference() const;

    bool connectWaiting() const { return m_connectWait.has_value(); }
    bool loginWaiting() const { return m_loginWait.has_value(); }

    State state() const { return m_linkState; }
    // Derives the state from the connection entry and the waits; a change is announced.
    void publishState();
    // What the connection left half received (a packet, a delta block, a file) is dropped, once
    // the whole packets received before are handled.
    void dropConnectionData();

signals:
    void stateChanged(ServerLink::State state);

private:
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

    void setState(State state);
    bool tunnelReady(AfterConnect then);
    bool portUsable(const Endpoint& endpoint, AfterConnect then);
    void startAttempt();
    void scheduleRetry();
    void endConnectWait();
    void connectWaitSucceeded();
    void connectWaitTimedOut();
    void afterConnect(AfterConnect then);
    // The one tail of a peer close and a socket error.
    void connectionLost();
    void resetEntry();
    QString socketAddress() const;
    QString errorWarning(int number, const QString& description, const QString& source) const;
    // Points the socket at the endpoint the row and the SSH settings give.
    Endpoint aimSocket();
    void armWakeTimer();
    void sendLoginRequest();
    bool loginWaitRunOut() const;
    void loginAnswered();

    HostContext& m_ctx;
    std::function<void()> m_connectionEnded;
    std::function<bool()> m_receivedWaiting;
    // The lines of connect attempts, held back while a refusing server repeats them.
    AttemptLog m_attempts;
    QTimer m_wakeTimer;
    std::optional<ConnectWait> m_connectWait;
    std::optional<LoginWait> m_loginWait;
    // The port text whose "Type mismatch" box the operator has already seen.
    std::optional<QString> m_reportedBadPort;
    bool m_warningFormExists = false;
    State m_linkState = State::Offline;
};
