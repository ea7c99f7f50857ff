#include "connection/supervisor.h"

#include "common/appstate.h"
#include "common/clock.h"
#include "common/eventlog.h"
#include "connection/incomingtransfers.h"
#include "connection/serverlink.h"
#include "connection/serversocket.h"
#include "messages/sendqueue.h"
#include "protocol/fields.h"

Supervisor::Supervisor(HostContext& context, ServerLink& link, IncomingTransfers& transfers)
    : m_ctx(context), m_link(link), m_transfers(transfers), m_boxes(context.state)
{
    m_tmrSystem.setInterval(kTickMs);
    // Queued lines leave a whole tick apart: a coarse timer may fire up to 5% early.
    m_tmrSystem.setTimerType(Qt::PreciseTimer);
    // Each tick starts the timer again when its work is done.
    m_tmrSystem.setSingleShot(true);
    connect(&m_tmrSystem, &QTimer::timeout, this, &Supervisor::tmrSystem_Timer);
}

void Supervisor::setTickEnabled(bool on)
{
    m_tickOn = on;
    if (!m_ctx.automaticTimers)
        return;
    if (on)
        m_tmrSystem.start();
    else
        m_tmrSystem.stop();
}

void Supervisor::startSqlKeepAlive()
{
    m_sqlCheckDueMs = m_ctx.nowMs() + 30'000;
}

void Supervisor::tmrSystem_Timer()
{
    if (!m_tickOn || m_ctx.ending)
        return;
    // Off while the tick runs and on again once its work is done, so the next tick, and the
    // next queued line with it, is a whole period after this tick's line however late in the
    // tick that left. The boxes of its steps come after it, while the next ticks run.
    m_tmrSystem.stop();
    m_boxes.tickBegins();
    static constexpr StepFn kSteps[] = {
        &Supervisor::deadlinesAndOptions, &Supervisor::sqlLinks,          &Supervisor::deltaRunning,
        &Supervisor::connectionWork,      &Supervisor::sendOneQueuedLine, &Supervisor::takeStoredMessage,
        &Supervisor::reconnect,           &Supervisor::idleAutoLogoff,
    };
    for (const StepFn step : kSteps) {
        if ((this->*step)() == Step::EndTick)
            break;
    }
    sqlKeepAlive();
    m_link.publishState();
    m_boxes.tickEnds();
    if (m_tickOn && !m_ctx.ending && m_ctx.automaticTimers)
        m_tmrSystem.start();
    m_boxes.showWaiting();
}

Supervisor::Step Supervisor::deadlinesAndOptions()
{
    m_link.checkDeadlines();
    if (m_ctx.state.appSettings.lw_manager_maximised)
        m_ctx.console().applyMaximisedOption();
    return Step::GoOn;
}

// The copy after "LGS" gives a closed link one attempt and holds the retries until it has
// ended: retried on every tick, a link that keeps failing would keep the link busy, and the
// client away from the alerting server, for good.
Supervisor::Step Supervisor::sqlLinks()
{
    SqlLink& sql = m_ctx.sql();
    const bool linksHadTheirChance =
        m_syncStage == SyncStage::Copying ||
        (m_syncStage == SyncStage::WaitingForLinks && sql.finishedAttempts() != m_syncAttemptsBefore);
    if (sql.systemLinkClosed() && !linksHadTheirChance) {
        if (m_ctx.state.appSettings.ssh.enabled) {
            m_ctx.log(QStringLiteral("tmrSystem_Timer() SQL closed, SSH Enabled"));
            sql.configure_ssh_sqlserver();
        }
        sql.sql_connect();
    }
    return Step::GoOn;
}

// While a delta block runs, and until its last box is closed, nothing reconnects and no second
// block starts; queued lines still go out.
Supervisor::Step Supervisor::deltaRunning()
{
    if (!m_ctx.deltas().delta_running())
        return Step::GoOn;
    sendOneQueuedLine();
    return Step::EndTick;
}

Supervisor::Step Supervisor::connectionWork()
{
    if (m_transfers.rawMode())
        return Step::GoOn;
    static constexpr StepFn kSteps[] = {
        &Supervisor::waitForConnect, &Supervisor::helloExpiry,  &Supervisor::idleMinutes,
        &Supervisor::idleLoggedOff,  &Supervisor::peerClosed,   &Supervisor::directorySync,
        &Supervisor::deltaStep,      &Supervisor::deliveryStep, &Supervisor::refreshLists,
    };
    m_refresh = false;
    for (const StepFn step : kSteps) {
        if ((this->*step)() == Step::EndTick)
            return Step::EndTick;
    }
    return Step::GoOn;
}

Supervisor::Step Supervisor::waitForConnect()
{
    const connection_record& entry = m_ctx.conn();
    if (entry.LOGIN_STATE == LOGIN_BOUNCED || entry.connecting || m_link.connectWaiting())
        return Step::EndTick;
    return Step::GoOn;
}

Supervisor::Step Supervisor::helloExpiry()
{
    connection_record& entry = m_ctx.conn();
    if (entry.server_ip.isEmpty() || entry.manual_offline || m_ctx.flags.idle_logged_off)
        return Step::GoOn;
    const qint64 now = m_ctx.nowMs();
    if (!entry.last_heard)
        entry.last_heard = now;
    if ((now - *entry.last_heard) / 1000 <= kHelloExpirySeconds)
        return Step::GoOn;
    // The console's own hold-up (a long layout, a box) can outlast the limit while the server's
    // packets wait unread, and after it this tick can come before the socket's event: what waits
    // is taken, and handled, before the silence counts. Bytes left unread wait for the data event
    // that this tick runs inside.
    const qint64 heardBefore = *entry.last_heard;
    if (m_ctx.socket.receivePending())
        entry.last_heard = m_ctx.nowMs();
    // The packets just handled may have changed what the rest of the tick would do.
    if (*entry.last_heard != heardBefore)
        return Step::EndTick;
    m_ctx.log(QStringLiteral("HELLO EXPIRY, SERVER HAS NOT SPOKEN TO US"));
    m_link.endLoginWait();
    m_link.closeSocket();
    // Our own close raises no event, and a hold would keep the toggle below from logging in:
    // reset both so the connection comes back.
    entry.LOGIN_STATE = LOGIN_FAILED;
    entry.connected = false;
    m_ctx.flags.server_hold = m_ctx.flags.update_hold = false;
    entry.manual_offline = false;
    m_link.ws_reconnect(WS_PRIMARY);
    entry.manual_offline = false;
    entry.online_list.clear();
    entry.last_heard = m_ctx.nowMs();
    m_link.showConnectionWarning(QStringLiteral("Connection Error to Server '") + entry.server_name +
                                 QStringLiteral("'\r\nNetwork Reference is ") + m_link.networkReference() +
                                 QStringLiteral("\r\nServer cannot be contacted"));
    return Step::GoOn;
}

Supervisor::Step Supervisor::idleMinutes()
{
    AppState& state = m_ctx.state;
    if (!state.lUser.phone_1.trimmed().isEmpty() && state.idle_minutes < 0) {
        state.idle_minutes = 0;
        state.appSettings.idleminutes = 0;
        m_ctx.messenger().idle_setting_replaced();
    }
    return Step::GoOn;
}

// Logged off for idleness, the console only watches for the operator's return.
Supervisor::Step Supervisor::idleLoggedOff()
{
    if (!m_ctx.flags.idle_logged_off)
        return Step::GoOn;
    idleAutoLogoff();
    return Step::EndTick;
}

Supervisor::Step Supervisor::peerClosed()
{
    const int socketState = m_ctx.socket.state();
    if (!m_ctx.flags.delta_ready && !m_ctx.flags.swd_ready &&
        (socketState == ServerSocket::PeerClosing || socketState == ServerSocket::Error)) {
        m_link.closeSocket();
        m_ctx.flags.server_hold = false;
        if (!m_ctx.conn().connected)
            m_link.make_ws_connections();
    }
    return Step::GoOn;
}

// The copy runs beside the console: the alerting server waits, disconnected, until the links
// have had their chance to open and the copy has finished.
Supervisor::Step Supervisor::directorySync()
{
    if (m_ctx.flags.sync_pending) {
        m_ctx.flags.sync_pending = false;
        m_link.closeSocket();
        m_syncStage = SyncStage::WaitingForLinks;
        m_syncAttemptsBefore = m_ctx.sql().finishedAttempts();
    }
    if (m_syncStage == SyncStage::None)
        return Step::GoOn;
    if (m_ctx.sql().busy())
        return Step::EndTick;
    if (m_syncStage == SyncStage::WaitingForLinks) {
        m_syncStage = SyncStage::Copying;
        m_ctx.sql().sync_sql();
        return Step::EndTick;
    }
    m_syncStage = SyncStage::None;
    m_ctx.data().load_config_tables();
    m_ctx.flags.server_hold = m_ctx.flags.update_hold = false;
    reconnectAndLogIn(QStringLiteral("tmrSystem_Timer(syncSQL) calling ws_set_Connection()"));
    m_refresh = true;
    return Step::GoOn;
}

Supervisor::Step Supervisor::deltaStep()
{
    AppState& state = m_ctx.state;
    if (m_ctx.flags.delta_ready && !state.CS && !state.msgSendPending && !m_ctx.flags.update_hold &&
        m_ctx.deltas().db_process_delta()) {
        m_ctx.flags.delta_ready = false;
        m_link.closeSocket();
        reconnectAndLogIn(QStringLiteral("tmrSystem_Timer(processDelta) calling ws_set_Connection()"));
    }
    return Step::GoOn;
}

void Supervisor::reconnectAndLogIn(const QString& reason)
{
    m_ctx.log(reason);
    qint16 timeout = 9;
    m_link.connectStep(timeout, ServerLink::AfterConnect::Login);
}

Supervisor::Step Supervisor::deliveryStep()
{
    AppState& state = m_ctx.state;
    if (!m_ctx.flags.swd_ready || state.CS || state.msgSendPending || !m_ctx.deliveries().swd_has_pending())
        return Step::GoOn;
    m_ctx.deliveries().process_software_delivery();
    if (state.registration_mode) {
        m_ctx.console().loadConsole();
        m_ctx.console().loadTray();
    }
    m_ctx.flags.swd_ready = false;
    state.registration_mode = false;
    m_ctx.data().setup_grid_titles();
    m_ctx.data().load_config_tables();
    m_ctx.data().db_get_server_component();
    m_link.make_connections();
    m_ctx.log(QStringLiteral("tmrSystem_Timer() processSWD= ") + wire::writeBoolean(m_ctx.flags.swd_ready));
    connection_record& entry = m_ctx.conn();
    entry.LOGIN_STATE = LOGIN_FAILED;
    entry.connecting = entry.connected = entry.manual_offline = false;
    entry.online_list.clear();
    m_refresh = true;
    return Step::GoOn;
}

Supervisor::Step Supervisor::refreshLists()
{
    if (m_refresh && m_ctx.console().consoleLoaded())
        m_ctx.console().refreshLists();
    m_ctx.state.queued_message_waiting = !m_ctx.state.msgStackQueued.empty();
    return Step::GoOn;
}

Supervisor::Step Supervisor::reconnect()
{
    m_link.make_ws_connections();
    return Step::GoOn;
}

void Supervisor::sqlKeepAlive()
{
    if (m_ctx.nowMs() >= m_sqlCheckDueMs) {
        m_ctx.sql().sql_stable_connection();
        m_sqlCheckDueMs = m_ctx.nowMs() + 30'000;
    }
}

Supervisor::Step Supervisor::sendOneQueuedLine()
{
    AppState& state = m_ctx.state;
    if (!state.msgSendPending) {
        if (!state.diag_tooltip)
            m_ctx.panel2.clear();
        return Step::GoOn;
    }
    if (!m_ctx.conn().ok_to_send) {
        m_ctx.log(QStringLiteral("msgSendPending = True, wsConn(x).ok_to_send = False"));
        return Step::GoOn;
    }
    // A new connection logs in first: a line that went ahead of the login would be refused.
    if (m_ctx.socket.state() != ServerSocket::Connected || m_ctx.conn().LOGIN_STATE != LOGIN_OK ||
        state.msgStackOutbox.empty())
        return Step::GoOn;
    const QStringList& queue = state.msgStackOutbox[WS_PRIMARY];
    const bool rawMode = m_transfers.rawMode();
    m_currentEntry = next_line_to_send(queue, rawMode);
    if (m_currentEntry < 0)
        return Step::GoOn;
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
    return Step::GoOn;
}

Supervisor::Step Supervisor::takeStoredMessage()
{
    AppState& state = m_ctx.state;
    if (!state.queued_message_waiting || m_transfers.rawMode() || state.CS || state.CNM)
        return Step::GoOn;
    if (state.msgStackQueued.empty())
        return Step::GoOn;
    QString packet = state.msgStackQueued.front().packet;
    state.msgStackQueued.erase(state.msgStackQueued.begin());
    packet.replace(QStringLiteral(".\r."), QStringLiteral("\t"));
    if (!packet.isEmpty())
        m_ctx.outgoing().set_msg_context(parse_message_line(packet));
    return Step::GoOn;
}

Supervisor::Step Supervisor::idleAutoLogoff()
{
    AppState& state = m_ctx.state;
    if (!m_ctx.conn().connected || !state.appSettings.autologoffActive || state.idle_minutes <= 0)
        return Step::GoOn;
    const QDateTime deadline = state.idle_logoff_at;
    const QString deadlineText = deadline.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    if (m_ctx.panel6.isEmpty())
        m_ctx.panel6 = QStringLiteral("0");
    if (m_ctx.panel6 != deadlineText)
        m_ctx.panel6 = deadlineText;
    const QDateTime now = state.clock->now();
    if (!m_ctx.system().detect_user_activity()) {
        if (!m_ctx.flags.idle_logged_off && deadline.isValid() && now >= deadline) {
            m_link.ws_logon_logoff(WS_PRIMARY);
            m_ctx.flags.idle_logged_off = true;
        }
        return Step::GoOn;
    }
    state.idle_logoff_at = now.addSecs(qint64(state.idle_minutes) * 60);
    if (m_ctx.flags.idle_logged_off) {
        m_ctx.log(QStringLiteral("AUTO LOG ON ! "));
        m_link.ws_logon_logoff(WS_PRIMARY);
        m_ctx.flags.idle_logged_off = false;
    }
    return Step::GoOn;
}

void Supervisor::ws_send_message(qint16 index, const QString& text, bool msg_flag, msg_record& record)
{
    if (m_ctx.socket.state() == ServerSocket::Connected) {
        m_ctx.conn().ok_to_send = true;
        m_ctx.panel2 = QStringLiteral("Sending Message");
        const qint16 before = record.message_status;
        if (msg_flag)
            record.message_status = 1;
        if (!m_ctx.socket.send(wire::toWire(text))) {
            // The line stays queued for a later tick and its outbox row keeps its status.
            m_ctx.log(QStringLiteral("ws_send_message() error - the socket refused the line"));
            record.message_status = before;
            return;
        }
        m_ctx.log(QStringLiteral("OUT =>") + cutForLog(text) + QStringLiteral("<="));
        remove_sent_line(m_ctx.state, index, m_currentEntry);
    } else if (msg_flag) {
        record.message_status = 2;
    }
    if (msg_flag)
        m_ctx.data().db_set_message_status(record.message_id, record.message_status);
}
