/*
 * Runs the server connection from socket events and one wake timer, without blocking its callers.
 * A connect step opens m_connectWait and starts an attempt; ws_core_Connect ends it with success,
 * checkDeadlines with a timeout, and either way the stored AfterConnect action follows, which may
 * request the login. A peer close and a socket error both pass through connectionLost, which
 * resets the connection entry and schedules a retry while the connect wait is open. publishState
 * derives the visible state from the entry, the waits and the socket, so it has to be called after
 * these change.
 */
#include "connection/serverlink.h"

#include "common/appstate.h"
#include "common/prompt.h"
#include "connection/endpoint.h"
#include "connection/serversocket.h"

#include <algorithm>

ServerLink::ServerLink(HostContext& context, std::function<void()> connectionEnded,
                       std::function<bool()> receivedWaiting)
    : m_ctx(context), m_connectionEnded(std::move(connectionEnded)),
      m_receivedWaiting(std::move(receivedWaiting)),
      m_attempts(*context.state.clock, [this](const QString& text) { m_ctx.log(text); })
{
    // One shot per arming; checkDeadlines arms it again for whichever deadline is then nearest.
    m_wakeTimer.setSingleShot(true);
    connect(&m_wakeTimer, &QTimer::timeout, this, &ServerLink::checkDeadlines);
}

void ServerLink::setState(State state)
{
    if (state == m_linkState)
        return;
    m_linkState = state;
    emit stateChanged(state);
}

void ServerLink::publishState()
{
    const connection_record& entry = m_ctx.conn();
    // The first match wins, so the order matters: a connected socket with a pending login shows as
    // LoggingIn, not Connected. LOGIN_OK without a connected entry falls through to the later
    // tests.
    if (m_ctx.ending)
        setState(State::Ended);
    else if (entry.LOGIN_STATE == LOGIN_BOUNCED)
        setState(State::Bounced);
    else if (entry.LOGIN_STATE == LOGIN_OK && entry.connected)
        setState(State::LoggedIn);
    else if (m_loginWait || entry.LOGIN_STATE == LOGIN_PENDING)
        setState(State::LoggingIn);
    else if (m_ctx.socket.state() == ServerSocket::Connected)
        setState(State::Connected);
    else if (m_connectWait)
        setState(State::Connecting);
    else
        setState(State::Offline);
}

QString ServerLink::networkReference() const
{
    // Uses the port's text rather than its number, so an unusable port appears as it was entered.
    const Endpoint endpoint = resolveEndpoint(m_ctx.conn(), m_ctx.state.appSettings.ssh);
    return endpoint.host + QStringLiteral(":") + endpoint.portText;
}

Endpoint ServerLink::aimSocket()
{
    const Endpoint endpoint = resolveEndpoint(m_ctx.conn(), m_ctx.state.appSettings.ssh);
    // An unusable port becomes 0 here; connectStep stops at portUsable before connecting with it.
    m_ctx.socket.setRemote(endpoint.host, endpoint.port.value_or(0));
    return endpoint;
}

QString ServerLink::socketAddress() const
{
    // The target the socket has now, whereas networkReference resolves the settings afresh.
    return m_ctx.socket.remoteHost() + QStringLiteral(":") + QString::number(m_ctx.socket.remotePort());
}

void ServerLink::closeSocket()
{
    m_ctx.socket.close();
}

void ServerLink::endLoginWait()
{
    m_loginWait.reset();
}

void ServerLink::endWaits()
{
    m_connectWait.reset();
    m_loginWait.reset();
}

void ServerLink::shutDown()
{
    m_wakeTimer.stop();
    endWaits();
    closeSocket();
    // Reports Ended only if m_ctx.ending was set before this call.
    publishState();
}

void ServerLink::resetEntry()
{
    connection_record& entry = m_ctx.conn();
    // Neither pending nor OK, so the next make_ws_connections call may try again; clearing
    // manual_offline below is needed for that too.
    entry.LOGIN_STATE = LOGIN_FAILED;
    entry.connecting = false;
    entry.connected = false;
    entry.online_list.clear();
    entry.manual_offline = false;
    // The connect step is still trying until its deadline.
    if (m_connectWait)
        entry.connecting = true;
}

void ServerLink::dropConnectionData()
{
    m_connectionEnded();
}

void ServerLink::ws_set_Connection(qint16& timeout)
{
    connectStep(timeout, AfterConnect::Nothing);
}

void ServerLink::connectStep(qint16& timeout, AfterConnect then)
{
    m_attempts.line(QStringLiteral("ws_set_Connection()"));
    connection_record& entry = m_ctx.conn();
    // No attempt is made in these cases, but the follow-up still runs, so a caller that asked for
    // a login on an existing connection gets it.
    if (m_ctx.ending || entry.LOGIN_STATE == LOGIN_BOUNCED || entry.LOGIN_STATE == LOGIN_PENDING ||
        entry.server_ip.isEmpty()) {
        afterConnect(then);
        return;
    }
    // Written through the reference, so the caller's own variable, such as login_timeout, becomes
    // 5 as well, whatever it held.
    timeout = 5;
    // A new connection makes the wait of an older one meaningless.
    endWaits();
    entry.connecting = true;
    entry.connected = false;
    // Both checks run the follow-up themselves when they fail, so returning here must not run it a
    // second time.
    if (!tunnelReady(then))
        return;
    const Endpoint endpoint = aimSocket();
    if (endpoint.tunnelled)
        m_attempts.line(QStringLiteral("ws_set_Connection() SSH READY ") + endpoint.host +
                        QStringLiteral(":") + endpoint.portText);
    if (!portUsable(endpoint, then))
        return;
    m_attempts.line(QStringLiteral("ws_set_Connection() starting connection to ") + endpoint.host +
                    QStringLiteral(":") + QString::number(*endpoint.port));
    // The wait must exist before startAttempt, which writes into it. The timeout of 5 seconds is
    // held as 5000 ms.
    m_connectWait = ConnectWait{m_ctx.nowMs(), qint64(timeout) * 1000, 0, false, then};
    startAttempt();
    armWakeTimer();
    publishState();
}

// With SSH on, the connect step goes ahead only once the tunnel helper runs.
bool ServerLink::tunnelReady(AfterConnect then)
{
    if (!m_ctx.state.appSettings.ssh.enabled)
        return true;
    // Called on each connect step with SSH on; the running flag is read only afterwards.
    m_ctx.system().configure_ssh();
    if (m_ctx.state.appSettings.ssh.running)
        return true;
    m_ctx.conn().connecting = false;
    closeSocket();
    afterConnect(then);
    return false;
}

bool ServerLink::portUsable(const Endpoint& endpoint, AfterConnect then)
{
    if (endpoint.port) {
        // A usable port forgets the reported one, so the same bad port is announced again if it
        // returns later.
        m_reportedBadPort.reset();
        return true;
    }
    connection_record& entry = m_ctx.conn();
    entry.connected = false;
    entry.connecting = false;
    const QString text = QStringLiteral("Error 13 (Type mismatch) in procedure ws_set_Connection of Module "
                                        "vexaClientTCPIP");
    m_ctx.log(text);
    // The tick tries again four times a second: the operator is told once per bad port, not
    // buried under boxes.
    if (m_reportedBadPort != endpoint.portText) {
        // Remembered before the box opens, so an attempt made while it is up finds the port
        // already reported.
        m_reportedBadPort = endpoint.portText;
        m_ctx.state.prompt->ask(Prompt::Icon::None, QLatin1String(product::kProductName), text,
                                Prompt::Buttons::Ok);
    }
    afterConnect(then);
    return false;
}

void ServerLink::startAttempt()
{
    // Whatever the last connection left unfinished never joins the next one.
    dropConnectionData();
    // The old socket is closed before it is aimed again, and the settings are read anew, so a
    // retry follows an endpoint changed since the last attempt.
    closeSocket();
    aimSocket();
    // The retry gap counts from the start of an attempt, not from its refusal.
    m_connectWait->lastAttemptMs = m_ctx.nowMs();
    m_connectWait->retryDue = false;
    m_ctx.conn().connecting = true;
    m_ctx.socket.connectToRemote();
}

// A refused connection is tried again until the deadline, but not more often than every
// kRetryGapMs: a local refusal answers at once and would otherwise spin.
void ServerLink::scheduleRetry()
{
    if (!m_connectWait)
        return;
    // Only marks the retry; checkDeadlines starts it. An attempt begun at 1000 ms and refused at
    // 1002 is repeated from 1100, unless the deadline comes first.
    m_connectWait->retryDue = true;
    armWakeTimer();
}

void ServerLink::endConnectWait()
{
    m_connectWait.reset();
    m_ctx.conn().connecting = false;
    // After success the socket stays open; after a timeout the unfinished attempt is closed.
    if (m_ctx.socket.state() != ServerSocket::Connected)
        closeSocket();
}

void ServerLink::connectWaitSucceeded()
{
    // Copied first, because endConnectWait destroys the wait that holds it.
    const AfterConnect then = m_connectWait->then;
    m_attempts.reset();
    m_ctx.log(QStringLiteral("ws_set_Connection() SOCKET CONNECTED - ") + socketAddress());
    // Set before the follow-up, since LoginIfReady requests a login only on a connected entry.
    m_ctx.conn().connected = true;
    endConnectWait();
    afterConnect(then);
    publishState();
}

void ServerLink::connectWaitTimedOut()
{
    const AfterConnect then = m_connectWait->then;
    m_attempts.line(QStringLiteral("ws_set_Connection() SOCKET TIMEOUT - ") + socketAddress());
    m_ctx.conn().connected = false;
    m_attempts.line(QStringLiteral("ws_set_Connection() FAILED TO CONNECT - ") + socketAddress());
    // The wait ends before the follow-up runs, so code called from there no longer sees a connect
    // step under way.
    endConnectWait();
    afterConnect(then);
    publishState();
}

void ServerLink::afterConnect(AfterConnect then)
{
    const connection_record& entry = m_ctx.conn();
    switch (then) {
    case AfterConnect::Nothing:
        break;
    case AfterConnect::LoginIfReady:
        // The automatic path respects a manual logoff, a bounce and a finished login; Login and
        // LogonToggle below call ws_loginRequest without these tests.
        if (entry.connected && entry.LOGIN_STATE != LOGIN_OK && entry.LOGIN_STATE != LOGIN_BOUNCED &&
            !entry.manual_offline)
            ws_loginRequest();
        break;
    case AfterConnect::Login:
        ws_loginRequest();
        break;
    case AfterConnect::LogonToggle:
        ws_loginRequest();
        // The offline mark is lifted only when a connection exists; after a failed connect the
        // user stays manually offline.
        if (m_ctx.socket.state() == ServerSocket::Connected)
            m_ctx.conn().manual_offline = false;
        break;
    }
}

void ServerLink::armWakeTimer()
{
    // With automatic timers off nothing wakes by itself, and the deadlines pass only when
    // checkDeadlines is called from elsewhere.
    if (!m_ctx.automaticTimers)
        return;
    const qint64 now = m_ctx.nowMs();
    std::optional<qint64> due;
    auto earliest = [&due](qint64 at) { due = due ? std::min(*due, at) : at; };
    if (m_connectWait) {
        earliest(m_connectWait->startMs + m_connectWait->timeoutMs);
        if (m_connectWait->retryDue)
            earliest(m_connectWait->lastAttemptMs + kRetryGapMs);
    }
    if (m_loginWait)
        earliest(m_loginWait->startMs + m_loginWait->timeoutMs + 1);
    if (!due) {
        m_wakeTimer.stop();
        return;
    }
    // An overdue deadline gives 1 ms, never a negative interval. One 5000 ms away wakes after
    // 1000, finds nothing due and is armed again.
    m_wakeTimer.start(int(std::clamp<qint64>(*due - now, 1, 1000)));
}

void ServerLink::checkDeadlines()
{
    const auto connectRunOut = [this] {
        return m_connectWait && m_ctx.nowMs() - m_connectWait->startMs >= m_connectWait->timeoutMs;
    };
    // After a hold-up of the console this timer can come before the socket's event: a connection
    // made meanwhile is taken before the wait counts as run out.
    if (connectRunOut())
        m_ctx.socket.connectPending();
    // Tested again because taking the pending connection may have ended the wait. The deadline is
    // checked before the retry, so no new attempt starts once the time is up.
    if (m_connectWait) {
        const qint64 now = m_ctx.nowMs();
        if (connectRunOut())
            connectWaitTimedOut();
        else if (m_connectWait->retryDue && now - m_connectWait->lastAttemptMs >= kRetryGapMs)
            startAttempt();
    }
    // After a hold-up of the console this timer can come before the socket's event: an answer
    // that waits unread is taken before the wait counts as run out.
    if (loginWaitRunOut())
        m_ctx.socket.receivePending();
    evaluateLoginWait();
    armWakeTimer();
}

void ServerLink::server_get_connection(qint16 index)
{
    (void)index;
    const connection_record& entry = m_ctx.conn();
    if (entry.server_ip.isEmpty() || entry.server_port.isEmpty())
        return;
    if (m_ctx.socket.state() == ServerSocket::Connected)
        return;
    aimSocket();
    m_ctx.log(QStringLiteral("server_get_connection(1) calling ws_set_Connection()"));
    // Connects without a follow-up, so no login is requested from here.
    connectStep(m_ctx.state.login_timeout, AfterConnect::Nothing);
}

void ServerLink::make_ws_connections()
{
    // The connect step no longer blocks its caller: one that is running is left to finish.
    if (m_ctx.ending || m_connectWait)
        return;
    const connection_record& entry = m_ctx.conn();
    // A bounced login is not stopped here: connectStep refuses the attempt and LoginIfReady then
    // does nothing.
    if (entry.LOGIN_STATE == LOGIN_PENDING || entry.LOGIN_STATE == LOGIN_OK)
        return;
    if (m_ctx.socket.state() != ServerSocket::Connected && !entry.manual_offline) {
        m_attempts.line(
            QStringLiteral(
                "make_ws_connections() calling ws_set_Connection() wsConn(WS_PRIMARY).LOGIN_STATE = ") +
            QString::number(entry.LOGIN_STATE) + QStringLiteral(", ws_core(WS_PRIMARY).state ") +
            QString::number(m_ctx.socket.state()));
        connectStep(m_ctx.state.login_timeout, AfterConnect::LoginIfReady);
        return;
    }
    // Reached with a connected socket, where only the login may be lacking, or when manually
    // offline, where LoginIfReady declines.
    afterConnect(AfterConnect::LoginIfReady);
}

void ServerLink::make_connections()
{
    connection_record& entry = m_ctx.conn();
    // Works as a toggle: from a closed, idle socket it only lifts the offline mark, leaving the
    // connecting to make_ws_connections. Otherwise it disconnects and sets the mark.
    if (m_ctx.socket.state() == ServerSocket::Closed && !m_connectWait) {
        entry.manual_offline = false;
        return;
    }
    // Ending the waits first discards a running connect step together with its follow-up, so no
    // retry or login comes after the user's logoff.
    endWaits();
    closeSocket();
    m_attempts.reset();
    entry.connecting = false;
    entry.manual_offline = true;
    entry.LOGIN_STATE = LOGIN_IDLE;
    publishState();
}

void ServerLink::ws_reconnect(qint16 index)
{
    ws_logon_logoff(index);
}

void ServerLink::ws_core_Connect()
{
    connection_record& entry = m_ctx.conn();
    // An event that finds the socket no longer connected is ignored.
    if (m_ctx.socket.state() != ServerSocket::Connected)
        return;
    if (entry.warning_shown && m_warningFormExists) {
        m_ctx.windows().closeWarning();
        m_warningFormExists = false;
    }
    entry.warning_shown = false;
    if (m_connectWait)
        connectWaitSucceeded();
}

void ServerLink::ws_core_SendComplete()
{
    m_ctx.conn().ok_to_send = true;
}

void ServerLink::ws_core_Close()
{
    closeSocket();
    // Counted as a refusal only during a connect step; losing an established connection is not
    // one.
    if (m_connectWait)
        m_attempts.refused(socketAddress());
    m_attempts.line(QStringLiteral("ws_core_Close() index = %1").arg(WS_PRIMARY));
    connectionLost();
}

void ServerLink::showConnectionWarning(const QString& text)
{
    // The old window goes first, so at most one warning is open.
    if (m_warningFormExists)
        m_ctx.windows().closeWarning();
    m_ctx.windows().showWarning(text);
    m_warningFormExists = true;
    // Keeps ws_core_Error from showing further warnings until ws_core_Connect clears the mark.
    m_ctx.conn().warning_shown = true;
}

QString ServerLink::errorWarning(int number, const QString& description, const QString& source) const
{
    const QString crlf = QStringLiteral("\r\n");
    const QString third =
        QStringLiteral("Error is %1, ").arg(number) + description + QStringLiteral(", ") + source;
    if (!m_ctx.state.registration_mode)
        return QStringLiteral("Connection Error to Server '") + m_ctx.conn().server_name +
               QStringLiteral("'") + crlf + QStringLiteral("Network Reference is ") + networkReference() +
               crlf + third;
    const ServerSocket& socket = m_ctx.socket;
    // In registration mode the warning shows the address the socket resolved, or its host name
    // when there is none yet, and leaves out the server name.
    const QString resolved = socket.remoteHostIP().isEmpty() ? socket.remoteHost() : socket.remoteHostIP();
    return QStringLiteral("Connection Error to Server ") + crlf + QStringLiteral("Network Reference is ") +
           resolved + QStringLiteral(":") + QString::number(socket.remotePort()) + crlf + third;
}

void ServerLink::ws_core_Error(int number, const QString& description, const QString& source)
{
    m_ctx.sql().sql_disconnect();
    if (m_connectWait)
        m_attempts.refused(socketAddress());
    m_attempts.line(QStringLiteral("ws_core_Error() error ") + description);
    // The suppression is used up by one error; the next one can warn again.
    if (m_ctx.state.suppress_conn_warning)
        m_ctx.state.suppress_conn_warning = false;
    else if (!m_ctx.conn().warning_shown)
        showConnectionWarning(errorWarning(number, description, source));
    closeSocket();
    connectionLost();
}

void ServerLink::connectionLost()
{
    // Must come before the login wait is looked at below, so that the wait is judged with the
    // login already marked as failed. Without a connect wait no retry is scheduled here, and
    // reconnecting is left to the next make_ws_connections call.
    resetEntry();
    dropConnectionData();
    if (m_connectWait) {
        m_attempts.line(QStringLiteral("ws_set_Connection() CLOSED - ") + socketAddress());
        scheduleRetry();
    }
    evaluateLoginWait();
}
