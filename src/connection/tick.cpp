/*
 * Does the periodic upkeep of the server connection in a single pass. tmrSystem_Timer looks after
 * deadlines and the SQL link, then the connection itself, then the message queues and the idle
 * logoff; its gotos cut a pass short when later steps must not run. The helpers share m_state and
 * the record from conn(), and sendOneQueuedLine passes its choice to ws_send_message through
 * m_currentEntry. The directory copy outlasts one pass, so m_syncStage carries it across several.
 */
#include "common/appstate.h"
#include "common/clock.h"
#include "common/eventlog.h"
#include "connection/hostwindow.h"
#include "connection/serversocket.h"
#include "messages/sendqueue.h"
#include "protocol/fields.h"

void HostWindow::tmrSystem_Timer()
{
    if (!m_tickOn || m_ending)
        return;
    checkDeadlines();
    server_record& entry = conn();
    if (m_state.appSettings.lw_manager_maximised)
        console().applyMaximisedOption();
    // The copy after "LGS" gives a closed link one attempt and holds the retries until it has
    // ended: retried on every tick, a link that keeps failing would keep the link busy, and the
    // client away from the alerting server, for good.
    const bool linksHadTheirChance =
        m_syncStage == SyncStage::Copying ||
        (m_syncStage == SyncStage::WaitingForLinks && sql().finishedAttempts() != m_syncAttemptsBefore);
    // With 4 attempts saved when the copy was asked for, a closed link is still tried while the
    // count reads 4 and left alone once it reads 5. With no copy under way, it is tried on each
    // tick.
    if (sql().systemLinkClosed() && !linksHadTheirChance) {
        if (m_state.appSettings.ssh.enabled) {
            log(QStringLiteral("tmrSystem_Timer() SQL closed, SSH Enabled"));
            sql().configure_ssh_sqlserver();
        }
        sql().sql_connect();
    }
    // Locals used past this point stay inside the block below: C++ rejects a goto that jumps over
    // an initialised variable still in scope at its label.
    const bool rawMode = m_state.AU || m_state.SD;
    if (!rawMode) {
        // An attempt to connect is still open, so the tick skips the steps that could close its
        // socket or start another.
        if (entry.LOGIN_STATE == LOGIN_BOUNCED || entry.connecting || m_connectWait)
            goto sqlKeepAlive;
        helloExpiry();
        // Zeroing the minutes makes this test fail on the next tick; otherwise the toggle would
        // flip autologoffActive back and forth.
        if (!m_state.lUser.phone_1.trimmed().isEmpty() && m_state.idle_minutes < 0) {
            m_state.idle_minutes = 0;
            m_state.appSettings.idleminutes = 0;
            toggle_idle_logoff();
        }
        // Passes over make_ws_connections, which would otherwise run during an idle logoff, and
        // leaves idleAutoLogoff to look for the user's return.
        if (m_state.idle_logged_off)
            goto idleLogoff;
        const int socketState = m_socket.state();
        // Skipped while a delta or a delivery is ready, as those steps renew the connection
        // themselves.
        if (!m_state.delta_ready && !m_state.swd_ready &&
            (socketState == ServerSocket::PeerClosing || socketState == ServerSocket::Error)) {
            closeSocket();
            m_state.server_hold = false;
            if (!entry.connected)
                make_ws_connections();
        }
        bool refresh = false;
        // The request is consumed once and becomes a stage. If the SQL link is idle, this same
        // tick goes on to start the copy; later ticks leave early while it is busy, and the first
        // that finds it idle again reloads the tables and logs in.
        if (m_state.sync_pending) {
            m_state.sync_pending = false;
            closeSocket();
            m_syncStage = SyncStage::WaitingForLinks;
            m_syncAttemptsBefore = sql().finishedAttempts();
        }
        // The copy runs beside the console: the alerting server waits, disconnected, until the
        // links have had their chance to open and the copy has finished.
        if (m_syncStage != SyncStage::None) {
            if (sql().busy())
                goto sqlKeepAlive;
            if (m_syncStage == SyncStage::WaitingForLinks) {
                m_syncStage = SyncStage::Copying;
                sql().sync_sql();
                goto sqlKeepAlive;
            }
            m_syncStage = SyncStage::None;
            data().load_config_tables();
            m_state.server_hold = m_state.update_hold = false;
            log(QStringLiteral("tmrSystem_Timer(syncSQL) calling ws_set_Connection()"));
            qint16 timeout = 9;
            connectStep(timeout, AfterConnect::Login);
            refresh = true;
        }
        // This step ends by closing the socket and connecting again, so it waits until no message
        // is pending and no update_hold is set.
        if (m_state.delta_ready && m_state.CS == 0 && !m_state.msgSendPending && !m_state.update_hold) {
            deltas().db_process_delta();
            m_state.delta_ready = false;
            log(QStringLiteral("tmrSystem_Timer(processDelta) calling ws_set_Connection()"));
            closeSocket();
            qint16 timeout = 9;
            connectStep(timeout, AfterConnect::Login);
        }
        if (m_state.swd_ready && m_state.CS == 0 && !m_state.msgSendPending &&
            deliveries().swd_has_pending()) {
            deliveries().process_software_delivery();
            if (m_state.registration_mode) {
                console().loadConsole();
                console().loadTray();
            }
            m_state.swd_ready = false;
            m_state.registration_mode = false;
            data().setup_grid_titles();
            data().load_config_tables();
            data().db_get_server_component();
            make_connections();
            log(QStringLiteral("tmrSystem_Timer() processSWD= ") + wire::writeBoolean(m_state.swd_ready));
            // Reset after make_connections, so these values replace whatever that call left in the
            // record.
            entry.LOGIN_STATE = LOGIN_FAILED;
            entry.connecting = entry.connected = entry.manual_offline = false;
            entry.online_list.clear();
            refresh = true;
        }
        if (refresh && console().consoleLoaded())
            console().refreshLists();
        m_state.queued_message_waiting = !m_state.msgStackQueued.empty();
    }
    sendOneQueuedLine();
    takeStoredMessage();
    make_ws_connections();
idleLogoff:
    idleAutoLogoff();
sqlKeepAlive:
    // Both gotos lead here, so a shortened tick still makes this check. The next one is timed from
    // the end of the call: due at 30000 and taking 2000 ms, it is next due at 62000.
    if (nowMs() >= m_sqlCheckDueMs) {
        sql().sql_stable_connection();
        m_sqlCheckDueMs = nowMs() + 30'000;
    }
}

void HostWindow::helloExpiry()
{
    server_record& entry = conn();
    if (entry.server_ip.isEmpty() || entry.manual_offline || m_state.idle_logged_off)
        return;
    const qint64 now = nowMs();
    // With nothing heard yet, the silence is counted from this first check.
    if (!entry.last_heard)
        entry.last_heard = now;
    // Division drops the fraction: with a limit of 90, a silence of 90999 ms still passes and
    // 91000 ms expires.
    if ((now - *entry.last_heard) / 1000 <= kHelloExpirySeconds)
        return;
    log(QStringLiteral("HELLO EXPIRY, SERVER HAS NOT SPOKEN TO US"));
    m_loginWait.reset();
    closeSocket();
    // Our own close raises no event, and a hold would keep the toggle below from logging in:
    // reset both so the connection comes back.
    entry.LOGIN_STATE = LOGIN_FAILED;
    entry.connected = false;
    m_state.server_hold = m_state.update_hold = false;
    entry.manual_offline = false;
    ws_reconnect(WS_PRIMARY);
    entry.manual_offline = false;
    entry.online_list.clear();
    // Restarts the count; otherwise the next check would expire again at once and repeat the
    // warning.
    entry.last_heard = nowMs();
    showConnectionWarning(QStringLiteral("Connection Error to Server '") + entry.server_name +
                          QStringLiteral("'\r\nNetwork Reference is ") + networkReference() +
                          QStringLiteral("\r\nServer cannot be contacted"));
}

void HostWindow::toggle_idle_logoff()
{
    m_state.appSettings.autologoffActive = !m_state.appSettings.autologoffActive;
    saveSettings();
}

void HostWindow::sendOneQueuedLine()
{
    server_record& entry = conn();
    if (!m_state.msgSendPending) {
        if (!m_state.diag_tooltip)
            m_panel2.clear();
        return;
    }
    if (!entry.ok_to_send) {
        log(QStringLiteral("msgSendPending = True, wsConn(x).ok_to_send = False"));
        return;
    }
    if (m_socket.state() != ServerSocket::Connected || m_state.msgStackOutbox.empty())
        return;
    const QStringList& queue = m_state.msgStackOutbox[WS_PRIMARY];
    const bool rawMode = m_state.AU || m_state.SD;
    // The index stays in the member because ws_send_message removes that entry after sending, so
    // the queue must not change in between. A negative index means no line may go now.
    m_currentEntry = next_line_to_send(queue, rawMode);
    if (m_currentEntry < 0)
        return;
    // Taken as a copy, since the queue is altered by remove_sent_line before the send returns.
    const QString line = queue[m_currentEntry];
    if (!rawMode && line.startsWith(QLatin1String("MSG\t"))) {
        m_msgSend = parse_message_line(line);
        QString text;
        msg_to_packet(m_msgSend, text);
        ws_send_message(WS_PRIMARY, text, true, m_msgSend);
    } else {
        msg_record none;
        ws_send_message(WS_PRIMARY, line, false, none);
    }
}

void HostWindow::takeStoredMessage()
{
    if (!m_state.queued_message_waiting || m_state.AU || m_state.SD || m_state.CS != 0 || m_state.CNM)
        return;
    if (m_state.msgStackQueued.empty())
        return;
    // The packet is the entry's last field. The entry is erased before parsing, so an empty packet
    // is dropped rather than met again on the next tick.
    QString packet = m_state.msgStackQueued.front().value(m_state.msgStackQueued.front().size() - 1);
    m_state.msgStackQueued.erase(m_state.msgStackQueued.begin());
    // Restores the tabs that separate fields: "A.\r.B" becomes "A\tB" before it is parsed.
    packet.replace(QStringLiteral(".\r."), QStringLiteral("\t"));
    if (!packet.isEmpty())
        m_msgContext = parse_message_line(packet);
}

void HostWindow::idleAutoLogoff()
{
    const server_record& entry = conn();
    if (!entry.connected || !m_state.appSettings.autologoffActive || m_state.idle_minutes <= 0)
        return;
    const QDateTime deadline = m_state.idle_logoff_at;
    const QString deadlineText = deadline.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    if (m_panel6.isEmpty())
        m_panel6 = QStringLiteral("0");
    if (m_panel6 != deadlineText)
        m_panel6 = deadlineText;
    const QDateTime now = m_state.clock->now();
    if (!system().detect_user_activity()) {
        // ws_logon_logoff is a toggle, so idle_logged_off ensures one call per direction; without
        // it the next tick could log on again. An unset deadline is invalid and never triggers a
        // logoff.
        if (!m_state.idle_logged_off && deadline.isValid() && now >= deadline) {
            ws_logon_logoff(WS_PRIMARY);
            m_state.idle_logged_off = true;
        }
        return;
    }
    // Activity moves the deadline on: 15 minutes gives now plus 900 seconds. The panel shows it
    // from the next call, as its text was made above.
    m_state.idle_logoff_at = now.addSecs(qint64(m_state.idle_minutes) * 60);
    if (m_state.idle_logged_off) {
        log(QStringLiteral("AUTO LOG ON ! "));
        ws_logon_logoff(WS_PRIMARY);
        m_state.idle_logged_off = false;
    }
}

// Sends one line and records the outcome. For a message, status 1 means the socket took the bytes
// and 2 that there was no connection, in which case the line stays queued. m_currentEntry must
// already point at the line being sent.
void HostWindow::ws_send_message(qint16 index, const QString& text, bool msg_flag, msg_record& record)
{
    if (m_socket.state() == ServerSocket::Connected) {
        conn().ok_to_send = true;
        m_panel2 = QStringLiteral("Sending Message");
        const qint16 before = record.message_status;
        if (msg_flag)
            record.message_status = 1;
        if (!m_socket.send(wire::toWire(text))) {
            // The line stays queued for a later tick and its outbox row keeps its status.
            log(QStringLiteral("ws_send_message() error - the socket refused the line"));
            // Undoes the 1 set before the send, as the caller's record is changed in place.
            record.message_status = before;
            return;
        }
        log(QStringLiteral("OUT =>") + text + QStringLiteral("<="));
        remove_sent_line(m_state, index, m_currentEntry);
    } else if (msg_flag) {
        record.message_status = 2;
    }
    if (msg_flag)
        data().db_set_message_status(record.message_id, record.message_status);
}
