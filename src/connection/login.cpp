/*
 * Sends the login request over the server connection, follows its outcome without blocking, and
 * switches the connection on or off. ws_loginRequest marks the login LOGIN_PENDING, sends the
 * packet and starts m_loginWait. evaluateLoginWait then runs again as events come in and ends the
 * wait once LOGIN_STATE has left pending or the time is up. A failed or timed-out login closes the
 * socket, a good one loads the user's profile.
 */
#include "common/appstate.h"
#include "common/clock.h"
#include "common/prompt.h"
#include "connection/endpoint.h"
#include "connection/hostwindow.h"
#include "connection/serversocket.h"
#include "protocol/fields.h"
#include "protocol/packets.h"

#include <exception>

void HostWindow::ws_loginRequest()
{
    server_record& entry = conn();
    try {
        log(QStringLiteral("ws_loginRequest() wsObj.state %1").arg(m_socket.state()));
        log(QStringLiteral("ws_loginRequest() wsObj.RemoteHost ") + m_socket.remoteHost());
        log(QStringLiteral("ws_loginRequest() wsObj.RemotePort %1").arg(m_socket.remotePort()));
        if (m_socket.state() == ServerSocket::Closed) {
            log(QStringLiteral("ws_loginRequest() No Connection to Server"));
            return;
        }
        entry.ok_to_send = true;
        const login_request_record& request = m_state.login_request;
        // A user name of nothing but spaces sends nothing: LOGIN_STATE keeps its value and no wait
        // starts.
        if (request.user_name.trimmed().isEmpty())
            return;
        const QString text = packets::LGR(request.user_name, request.password, product::versionText(),
                                          m_state.lUser.db_version);
        // Set before the wait begins, so that evaluateLoginWait does not take the result of an
        // earlier login for this one's.
        entry.LOGIN_STATE = LOGIN_PENDING;
        if (m_socket.state() == ServerSocket::Connected) {
            log(QStringLiteral("ws_loginRequest() SENDING LOGIN REQUEST For ") + request.user_name);
            m_socket.send(wire::toWire(text));
        }
        // Read again after the send, so that a connection lost by then is reported here and not
        // only after the timeout.
        const int state = m_socket.state();
        if (state == ServerSocket::Error || state == ServerSocket::Closed) {
            m_panel2 = QStringLiteral("Server not Available");
            // Left pending, the login would never be tried again.
            entry.LOGIN_STATE = LOGIN_FAILED;
            return;
        }
        // The timeout is held in seconds and compared in milliseconds: 30 becomes 30000.
        m_loginWait = LoginWait{nowMs(), qint64(m_state.login_timeout) * 1000};
        evaluateLoginWait();
        armWakeTimer();
    } catch (const std::exception& error) {
        // Without a wait evaluateLoginWait returns at once, so the failed state and the flag are
        // set here directly.
        m_loginWait.reset();
        m_state.prompt->ask(Prompt::Icon::Information, QLatin1String(product::kProductName),
                            QStringLiteral("Login Request failed with 0 - ") +
                                QString::fromLocal8Bit(error.what()),
                            Prompt::Buttons::Ok);
        entry.LOGIN_STATE = LOGIN_FAILED;
        entry.connected = false;
    }
}

// The login wait, looked at after every data event, every socket event and every deadline
// check, as the original loop looked at it after every round of events.
void HostWindow::evaluateLoginWait()
{
    if (!m_loginWait)
        return;
    if (m_ending || m_state.AU || m_state.SD) {
        m_loginWait.reset();
        return;
    }
    server_record& entry = conn();
    // The deadline comes before the state: even an answer already noted counts as timed out if it
    // is first looked at too late. With 30000 ms, exactly 30000 still waits and 30001 does not.
    if (nowMs() - m_loginWait->startMs > m_loginWait->timeoutMs)
        entry.LOGIN_STATE = LOGIN_TIMEOUT;
    switch (entry.LOGIN_STATE) {
    case LOGIN_PENDING:
        return;
    case LOGIN_OK:
        m_loginWait.reset();
        entry.connected = true;
        if (m_state.AU || m_state.SD)
            return;
        data().db_get_user_profile(m_state.lUser.public_id, m_state.lUser);
        m_state.appSettings.myprofileofflinemodemypid = m_state.lUser.public_id;
        m_state.appSettings.myprofileofflinemodemyname = m_state.lUser.account_name;
        saveSettings();
        return;
    case LOGIN_TIMEOUT:
    case LOGIN_FAILED:
        // Dropped before the socket closes, so an evaluation during the close finds no wait and
        // does not close it again.
        m_loginWait.reset();
        closeSocket();
        entry.connected = false;
        log(QStringLiteral("ws_loginRequest() socket closed, wsConn(wsObj.index).LOGIN_STATE = %1")
                .arg(entry.LOGIN_STATE));
        return;
    default:
        m_loginWait.reset();
        return;
    }
}

// A toggle: a closed socket is aimed and connected, a connected, connecting or failed one is
// closed. Other socket states are left alone.
void HostWindow::ws_logon_logoff(qint16 index)
{
    (void)index;
    if (m_state.server_hold)
        return;
    server_record& entry = conn();
    if (entry.server_ip.isEmpty())
        return;
    entry.ok_to_send = true;
    const int state = m_socket.state();
    if (state == ServerSocket::Closed) {
        aimSocket();
        log(QStringLiteral("ws_logon_logoff(1) calling ws_set_Connection()"));
        connectStep(m_state.login_timeout, AfterConnect::LogonToggle);
        return;
    }
    if (state == ServerSocket::Connected || state == ServerSocket::Error ||
        state == ServerSocket::Connecting) {
        // Both waits end with the connection, otherwise their deadlines would go on running for a
        // socket closed on purpose.
        m_connectWait.reset();
        m_loginWait.reset();
        entry.connecting = false;
        closeSocket();
    }
}
