/*
 * Brings up, retries and gives up the server connection without blocking the caller. connectStep
 * records a wait with a deadline and the step to take afterwards, and startAttempt sets the socket
 * going. The socket events then end the wait or mark a retry, while checkDeadlines starts the due
 * retry or ends a wait whose time is up. Either end of the wait leads to afterConnect, which may
 * request the login. The waits and the server record from conn() are the shared state, and
 * armWakeTimer has to run after a wait changes so that its deadline is noticed.
 */
#include "common/appstate.h"
#include "common/clock.h"
#include "common/prompt.h"
#include "connection/endpoint.h"
#include "connection/hostwindow.h"
#include "connection/serversocket.h"

#include <algorithm>

Endpoint HostWindow::aimSocket()
{
    const Endpoint endpoint = resolveEndpoint(conn(), m_state.appSettings.ssh);
    // A port that could not be read becomes 0 here; connectStep checks endpoint.port itself before
    // it starts an attempt.
    m_socket.setRemote(endpoint.host, endpoint.port.value_or(0));
    return endpoint;
}

QString HostWindow::networkReference() const
{
    // Uses the port as text, so a message can show the operator an entry that is no valid port
    // number.
    const Endpoint endpoint = resolveEndpoint(m_state.wsConn[WS_PRIMARY], m_state.appSettings.ssh);
    return endpoint.host + QStringLiteral(":") + endpoint.portText;
}

QString HostWindow::socketAddress() const
{
    return m_socket.remoteHost() + QStringLiteral(":") + QString::number(m_socket.remotePort());
}

void HostWindow::closeSocket()
{
    m_socket.close();
}

void HostWindow::resetEntry()
{
    server_record& entry = conn();
    entry.LOGIN_STATE = LOGIN_FAILED;
    entry.connecting = false;
    entry.connected = false;
    entry.online_list.clear();
    entry.manual_offline = false;
    // The connect step is still trying until its deadline.
    if (m_connectWait)
        entry.connecting = true;
}

void HostWindow::ws_set_Connection(qint16& timeout)
{
    connectStep(timeout, AfterConnect::Nothing);
}

void HostWindow::connectStep(qint16& timeout, AfterConnect then)
{
    log(QStringLiteral("ws_set_Connection()"));
    server_record& entry = conn();
    // Nothing is started in these states, but the follow-up step runs all the same, so a caller
    // that passed one is never left waiting for it.
    if (m_ending || entry.LOGIN_STATE == LOGIN_BOUNCED || entry.LOGIN_STATE == LOGIN_PENDING ||
        entry.server_ip.isEmpty()) {
        afterConnect(then);
        return;
    }
    // Written through the reference into the caller's variable, which for the calls in
    // make_ws_connections and server_get_connection is m_state.login_timeout.
    timeout = 5;
    // A new connection makes the wait of an older one meaningless.
    m_connectWait.reset();
    m_loginWait.reset();
    entry.connecting = true;
    entry.connected = false;
    if (m_state.appSettings.ssh.enabled) {
        system().configure_ssh();
        // Without a running tunnel there is nothing to connect through: the attempt ends at once,
        // with no wait left behind.
        if (!m_state.appSettings.ssh.running) {
            entry.connecting = false;
            closeSocket();
            afterConnect(then);
            return;
        }
    }
    const Endpoint endpoint = aimSocket();
    if (endpoint.tunnelled)
        log(QStringLiteral("ws_set_Connection() SSH READY ") + endpoint.host + QStringLiteral(":") +
            endpoint.portText);
    if (!endpoint.port) {
        entry.connected = false;
        entry.connecting = false;
        const QString text =
            QStringLiteral("Error 13 (Type mismatch) in procedure ws_set_Connection of Module "
                           "vexaClientTCPIP");
        log(text);
        // The tick tries again four times a second: the operator is told once per bad port,
        // not buried under boxes.
        if (m_reportedBadPort != endpoint.portText) {
            m_reportedBadPort = endpoint.portText;
            m_state.prompt->ask(Prompt::Icon::None, QLatin1String(product::kProductName), text,
                                Prompt::Buttons::Ok);
        }
        afterConnect(then);
        return;
    }
    // A usable port forgets the reported one, so the same bad port entered again later is told
    // again.
    m_reportedBadPort.reset();
    log(QStringLiteral("ws_set_Connection() starting connection to ") + endpoint.host + QStringLiteral(":") +
        QString::number(*endpoint.port));
    // Has to exist before startAttempt, which writes into it. The timeout of 5 seconds becomes
    // 5000 ms, counted from now across all retries.
    m_connectWait = ConnectWait{nowMs(), qint64(timeout) * 1000, 0, false, then};
    startAttempt();
    armWakeTimer();
}

void HostWindow::startAttempt()
{
    server_record& entry = conn();
    // Whatever the last connection left unfinished never joins the next one.
    dropConnectionData();
    closeSocket();
    // The address is worked out anew for each attempt, so a changed setting takes effect at the
    // next retry.
    aimSocket();
    // Both fields are set before connectToRemote: a close or an error arriving during that call
    // can then mark a new retry without being overwritten.
    m_connectWait->lastAttemptMs = nowMs();
    m_connectWait->retryDue = false;
    entry.connecting = true;
    m_socket.connectToRemote();
}

// A refused connection is tried again until the deadline, but not more often than every
// kRetryGapMs: a local refusal answers at once and would otherwise spin.
void HostWindow::scheduleRetry()
{
    if (!m_connectWait)
        return;
    m_connectWait->retryDue = true;
    armWakeTimer();
}

void HostWindow::endConnectWait()
{
    m_connectWait.reset();
    conn().connecting = false;
    // An attempt still under way is abandoned, while a socket that did connect stays open for the
    // login.
    if (m_socket.state() != ServerSocket::Connected)
        closeSocket();
}

void HostWindow::connectWaitSucceeded()
{
    // Copied first, because endConnectWait destroys the wait that holds it. The wait must also be
    // gone before afterConnect, which may lead to a new one.
    const AfterConnect then = m_connectWait->then;
    log(QStringLiteral("ws_set_Connection() SOCKET CONNECTED - ") + socketAddress());
    conn().connected = true;
    endConnectWait();
    afterConnect(then);
}

void HostWindow::connectWaitTimedOut()
{
    const AfterConnect then = m_connectWait->then;
    log(QStringLiteral("ws_set_Connection() SOCKET TIMEOUT - ") + socketAddress());
    // Cleared before the follow-up step, so LoginIfReady does nothing after a timeout, while Login
    // and LogonToggle still call ws_loginRequest.
    conn().connected = false;
    log(QStringLiteral("ws_set_Connection() FAILED TO CONNECT - ") + socketAddress());
    endConnectWait();
    afterConnect(then);
}

void HostWindow::afterConnect(AfterConnect then)
{
    const server_record& entry = conn();
    switch (then) {
    case AfterConnect::Nothing:
        break;
    case AfterConnect::LoginIfReady:
        if (entry.connected && entry.LOGIN_STATE != LOGIN_OK && entry.LOGIN_STATE != LOGIN_BOUNCED &&
            !entry.manual_offline)
            ws_loginRequest();
        break;
    case AfterConnect::Login:
        ws_loginRequest();
        break;
    case AfterConnect::LogonToggle:
        ws_loginRequest();
        // The operator's offline choice is lifted only when the socket is really up.
        if (m_socket.state() == ServerSocket::Connected)
            conn().manual_offline = false;
        break;
    }
}

void HostWindow::armWakeTimer()
{
    // With automatic timers off, the connect deadline and the retries depend on someone calling
    // checkDeadlines.
    if (!m_automaticTimers)
        return;
    const qint64 now = nowMs();
    std::optional<qint64> due;
    auto earliest = [&due](qint64 at) { due = due ? std::min(*due, at) : at; };
    if (m_connectWait) {
        earliest(m_connectWait->startMs + m_connectWait->timeoutMs);
        if (m_connectWait->retryDue)
            earliest(m_connectWait->lastAttemptMs + kRetryGapMs);
    }
    // One millisecond past the timeout, unlike the connect wait, which checkDeadlines ends at
    // exactly its timeout.
    if (m_loginWait)
        earliest(m_loginWait->startMs + m_loginWait->timeoutMs + 1);
    if (!due) {
        m_wakeTimer.stop();
        return;
    }
    // A time already past gives 1 ms instead of a negative interval. One 4200 ms away gives 1000:
    // the timer wakes early, and checkDeadlines arms it again for the rest.
    m_wakeTimer.start(int(std::clamp<qint64>(*due - now, 1, 1000)));
}

void HostWindow::checkDeadlines()
{
    if (m_connectWait) {
        const qint64 now = nowMs();
        // The deadline is tested before the retry, so when both are due the wait ends and no
        // further attempt starts.
        if (now - m_connectWait->startMs >= m_connectWait->timeoutMs)
            connectWaitTimedOut();
        else if (m_connectWait->retryDue && now - m_connectWait->lastAttemptMs >= kRetryGapMs)
            startAttempt();
    }
    evaluateLoginWait();
    armWakeTimer();
}

void HostWindow::server_get_connection(qint16 index)
{
    (void)index;
    server_record& entry = conn();
    if (entry.server_ip.isEmpty() || entry.server_port.isEmpty())
        return;
    if (m_socket.state() == ServerSocket::Connected)
        return;
    aimSocket();
    log(QStringLiteral("server_get_connection(1) calling ws_set_Connection()"));
    connectStep(m_state.login_timeout, AfterConnect::Nothing);
}

void HostWindow::make_ws_connections()
{
    // The connect step no longer blocks its caller: one that is running is left to finish.
    if (m_ending || m_connectWait)
        return;
    server_record& entry = conn();
    if (entry.LOGIN_STATE == LOGIN_PENDING || entry.LOGIN_STATE == LOGIN_OK)
        return;
    // A socket that is already up goes straight to the login check. So does a manual offline
    // state, where LoginIfReady declines.
    if (m_socket.state() != ServerSocket::Connected && !entry.manual_offline) {
        log(QStringLiteral(
                "make_ws_connections() calling ws_set_Connection() wsConn(WS_PRIMARY).LOGIN_STATE = ") +
            QString::number(entry.LOGIN_STATE) + QStringLiteral(", ws_core(WS_PRIMARY).state ") +
            QString::number(m_socket.state()));
        connectStep(m_state.login_timeout, AfterConnect::LoginIfReady);
        return;
    }
    afterConnect(AfterConnect::LoginIfReady);
}

void HostWindow::make_connections()
{
    server_record& entry = conn();
    // Acts as a toggle: with the socket closed and no wait running it just lifts the offline mark
    // and leaves connecting to a later call; otherwise it takes everything down.
    if (m_socket.state() == ServerSocket::Closed && !m_connectWait) {
        entry.manual_offline = false;
        return;
    }
    // The waits go before the socket is closed, so a close event raised by that finds no wait and
    // schedules no retry.
    m_connectWait.reset();
    m_loginWait.reset();
    closeSocket();
    entry.connecting = false;
    entry.manual_offline = true;
    entry.LOGIN_STATE = LOGIN_IDLE;
}

void HostWindow::ws_reconnect(qint16 index)
{
    ws_logon_logoff(index);
}

void HostWindow::ws_core_Connect()
{
    server_record& entry = conn();
    // Guards against an event that arrives after the socket has already been closed or aimed
    // elsewhere.
    if (m_socket.state() != ServerSocket::Connected)
        return;
    if (entry.warning_shown && m_warningFormExists) {
        windows().closeWarning();
        m_warningFormExists = false;
    }
    // Cleared on every connection, so the next failure may show a warning again.
    entry.warning_shown = false;
    if (m_connectWait)
        connectWaitSucceeded();
}

void HostWindow::ws_core_SendComplete()
{
    conn().ok_to_send = true;
}

void HostWindow::ws_core_Close()
{
    closeSocket();
    log(QStringLiteral("ws_core_Close() index = %1").arg(WS_PRIMARY));
    // Runs while the wait still exists, which is how the entry keeps its connecting mark between
    // retries.
    resetEntry();
    dropConnectionData();
    if (m_connectWait) {
        log(QStringLiteral("ws_set_Connection() CLOSED - ") + socketAddress());
        scheduleRetry();
    }
    evaluateLoginWait();
}

void HostWindow::showConnectionWarning(const QString& text)
{
    if (m_warningFormExists)
        windows().closeWarning();
    windows().showWarning(text);
    m_warningFormExists = true;
    conn().warning_shown = true;
}

void HostWindow::ws_core_Error(int number, const QString& description, const QString& source)
{
    server_record& entry = conn();
    sql().sql_disconnect();
    log(QStringLiteral("ws_core_Error() error ") + description);
    // Suppression holds for one error: the flag is used up here and the next error may warn again.
    if (m_state.suppress_conn_warning) {
        m_state.suppress_conn_warning = false;
    } else if (!entry.warning_shown) {
        // Retries can raise the same error many times within one wait. warning_shown lets the
        // first one through and holds back the rest until a connection comes up.
        const QString crlf = QStringLiteral("\r\n");
        const QString third =
            QStringLiteral("Error is %1, ").arg(number) + description + QStringLiteral(", ") + source;
        QString text;
        if (!m_state.registration_mode) {
            text = QStringLiteral("Connection Error to Server '") + entry.server_name + QStringLiteral("'") +
                   crlf + QStringLiteral("Network Reference is ") + networkReference() + crlf + third;
        } else {
            // Falls back to the host name when the socket knows no address, as after a failed name
            // lookup.
            const QString resolved =
                m_socket.remoteHostIP().isEmpty() ? m_socket.remoteHost() : m_socket.remoteHostIP();
            text = QStringLiteral("Connection Error to Server ") + crlf +
                   QStringLiteral("Network Reference is ") + resolved + QStringLiteral(":") +
                   QString::number(m_socket.remotePort()) + crlf + third;
        }
        showConnectionWarning(text);
    }
    closeSocket();
    resetEntry();
    dropConnectionData();
    if (m_connectWait) {
        log(QStringLiteral("ws_set_Connection() CLOSED - ") + socketAddress());
        scheduleRetry();
    }
    evaluateLoginWait();
}
