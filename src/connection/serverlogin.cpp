/*
 * Carries a login from request to outcome and toggles the server connection. Sending does not
 * block: sendLoginRequest marks the record LOGIN_PENDING and starts m_loginWait, and
 * evaluateLoginWait later acts on whatever LOGIN_STATE has become. Success goes to loginAnswered,
 * while failure or timeout closes the socket.
 */
#include "common/appstate.h"
#include "common/prompt.h"
#include "connection/endpoint.h"
#include "connection/serverlink.h"
#include "connection/serversocket.h"
#include "protocol/fields.h"
#include "protocol/packets.h"

#include <exception>

void ServerLink::ws_loginRequest()
{
    try {
        const ServerSocket& socket = m_ctx.socket;
        m_ctx.log(QStringLiteral("ws_loginRequest() wsObj.state %1").arg(socket.state()));
        m_ctx.log(QStringLiteral("ws_loginRequest() wsObj.RemoteHost ") + socket.remoteHost());
        m_ctx.log(QStringLiteral("ws_loginRequest() wsObj.RemotePort %1").arg(socket.remotePort()));
        if (socket.state() == ServerSocket::Closed) {
            m_ctx.log(QStringLiteral("ws_loginRequest() No Connection to Server"));
            return;
        }
        m_ctx.conn().ok_to_send = true;
        // A blank name, spaces included, sends nothing and leaves LOGIN_STATE as it was. Like the
        // return for a closed socket, this one skips publishState.
        if (m_ctx.state.login_request.user_name.trimmed().isEmpty())
            return;
        sendLoginRequest();
    } catch (const std::exception& error) {
        m_loginWait.reset();
        m_ctx.state.prompt->ask(Prompt::Icon::Information, QLatin1String(product::kProductName),
                                QStringLiteral("Login Request failed with 0 - ") +
                                    QString::fromLocal8Bit(error.what()),
                                Prompt::Buttons::Ok);
        m_ctx.conn().LOGIN_STATE = LOGIN_FAILED;
        m_ctx.conn().connected = false;
    }
    publishState();
}

void ServerLink::sendLoginRequest()
{
    connection_record& entry = m_ctx.conn();
    const login_request_record& request = m_ctx.state.login_request;
    const QString text = packets::LGR(request.user_name, request.password, product::versionText(),
                                      m_ctx.state.lUser.db_version);
    // Set before the send, so that a late LOGIN_PENDING cannot overwrite the state an answer has
    // set.
    entry.LOGIN_STATE = LOGIN_PENDING;
    if (m_ctx.socket.state() == ServerSocket::Connected) {
        m_ctx.log(QStringLiteral("ws_loginRequest() SENDING LOGIN REQUEST For ") + request.user_name);
        m_ctx.socket.send(wire::toWire(text));
    }
    // Read afresh, since a failed send can itself leave the socket in Error or Closed.
    const int state = m_ctx.socket.state();
    if (state == ServerSocket::Error || state == ServerSocket::Closed) {
        m_ctx.panel2 = QStringLiteral("Server not Available");
        // Left pending, the login would never be tried again.
        entry.LOGIN_STATE = LOGIN_FAILED;
        return;
    }
    // login_timeout counts seconds and the wait milliseconds: 30 becomes 30000, widened to qint64
    // before the multiplication.
    m_loginWait = LoginWait{m_ctx.nowMs(), qint64(m_ctx.state.login_timeout) * 1000};
    evaluateLoginWait();
    armWakeTimer();
}

void ServerLink::evaluateLoginWait()
{
    if (!m_loginWait)
        return;
    // The wait is dropped here without touching LOGIN_STATE or the socket.
    if (m_ctx.ending || m_ctx.flags.AU || m_ctx.flags.SD) {
        m_loginWait.reset();
        return;
    }
    connection_record& entry = m_ctx.conn();
    // An answer handled is never late, however long the console was held up before it; nor is
    // one received that waits its turn behind the packets before it.
    if (entry.LOGIN_STATE == LOGIN_PENDING && loginWaitRunOut() && !m_receivedWaiting())
        entry.LOGIN_STATE = LOGIN_TIMEOUT;
    switch (entry.LOGIN_STATE) {
    case LOGIN_PENDING:
        return;
    case LOGIN_OK:
        loginAnswered();
        break;
    case LOGIN_TIMEOUT:
    case LOGIN_FAILED:
        m_loginWait.reset();
        closeSocket();
        entry.connected = false;
        m_ctx.log(QStringLiteral("ws_loginRequest() socket closed, wsConn(wsObj.index).LOGIN_STATE = %1")
                      .arg(entry.LOGIN_STATE));
        break;
    // Another state, such as LOGIN_BOUNCED, ends the wait but does not close the socket.
    default:
        m_loginWait.reset();
        break;
    }
    publishState();
}

bool ServerLink::loginWaitRunOut() const
{
    // The limit itself is still in time: for a wait begun at 1000 with 30000 ms allowed, 31000 has
    // not run out and 31001 has.
    return m_loginWait && m_ctx.nowMs() - m_loginWait->startMs > m_loginWait->timeoutMs;
}

void ServerLink::loginAnswered()
{
    AppState& state = m_ctx.state;
    m_loginWait.reset();
    m_ctx.conn().connected = true;
    if (m_ctx.flags.AU || m_ctx.flags.SD)
        return;
    // Fills lUser first, so the id and name copied to the settings below are read after the load.
    m_ctx.data().db_get_user_profile(state.lUser.public_id, state.lUser);
    state.appSettings.myprofileofflinemodemypid = state.lUser.public_id;
    state.appSettings.myprofileofflinemodemyname = state.lUser.account_name;
    m_ctx.saveSettings();
}

// The socket's present state picks the direction: Closed starts a connection attempt, while
// Connected, Connecting or Error is shut down. A second call can therefore undo the first, so a
// caller that wants one direction must keep track of it, as idleAutoLogoff does with its flag.
// With server_hold set or server_ip empty, nothing happens.
void ServerLink::ws_logon_logoff(qint16 index)
{
    (void)index;
    if (m_ctx.flags.server_hold)
        return;
    connection_record& entry = m_ctx.conn();
    if (entry.server_ip.isEmpty())
        return;
    entry.ok_to_send = true;
    const int state = m_ctx.socket.state();
    if (state == ServerSocket::Closed) {
        aimSocket();
        m_attempts.line(QStringLiteral("ws_logon_logoff(1) calling ws_set_Connection()"));
        connectStep(m_ctx.state.login_timeout, AfterConnect::LogonToggle);
        return;
    }
    if (state == ServerSocket::Connected || state == ServerSocket::Error ||
        state == ServerSocket::Connecting) {
        endWaits();
        entry.connecting = false;
        closeSocket();
        publishState();
    }
}
