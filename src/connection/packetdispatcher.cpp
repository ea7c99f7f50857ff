/*
 * Received bytes and connection events share one queue, and slices work through it in order, so an
 * event never overtakes bytes that came before it. startPiece() takes the next piece, and pass()
 * then runs over it repeatedly: each pass feeds a raw transfer or takes one packet from the framer
 * and calls the handler found by its code. The handler's PassEnd decides whether the pass ends
 * normally, waits for resume() or drops what is left. A slice that spends its budget queues a
 * successor through scheduleSlice(), and the flags m_running, m_sliceQueued and m_suspended keep
 * two slices from overlapping.
 */
#include "connection/packetdispatcher.h"

#include "common/appstate.h"
#include "common/eventlog.h"
#include "connection/incomingtransfers.h"
#include "connection/logmask.h"
#include "connection/passerror.h"
#include "connection/serverlink.h"
#include "connection/serversocket.h"
#include "protocol/fields.h"
#include "protocol/packets.h"
#include "settings/crypto.h"

#include <QElapsedTimer>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// The procedure name under which guarded() and setClockFromServer() log their failures.
const QString kProcedure = QStringLiteral("Winsock_DataArrival");

} // namespace

// Without automatic timers the budget is -1, so a slice never yields and what was received is
// handled within the call that started it.
PacketDispatcher::PacketDispatcher(HostContext& context, ServerLink& link, IncomingTransfers& transfers,
                                   Hooks hooks)
    : m_ctx(context), m_link(link), m_transfers(transfers), m_hooks(std::move(hooks)),
      m_handlers(buildTable()), m_framer(context.state.log),
      m_sliceBudgetMs(context.automaticTimers ? kSliceBudgetMs : -1)
{
}

// Every code the protocol knows that the server sends gets its handler; a code without one
// (the client's own, or one nobody knows) is read and left alone.
QHash<QString, PacketDispatcher::Handler> PacketDispatcher::buildTable()
{
    // Handlers are member pointers, so the table belongs to no instance and dispatch() binds it to
    // this one.
    static const std::pair<const char*, Handler> kHandlers[] = {
        {"RSD", &PacketDispatcher::onRSD}, {"EXE", &PacketDispatcher::onEXE},
        {"LTS", &PacketDispatcher::onLTS}, {"RLT", &PacketDispatcher::onRLT},
        {"ALU", &PacketDispatcher::onALU}, {"UOL", &PacketDispatcher::onUOL},
        {"UOF", &PacketDispatcher::onUOF}, {"ACK", &PacketDispatcher::onACK},
        {"HLO", &PacketDispatcher::onHLO}, {"LFA", &PacketDispatcher::onLFA},
        {"LNP", &PacketDispatcher::onLNP}, {"LGT", &PacketDispatcher::onLGT},
        {"LGS", &PacketDispatcher::onLGS}, {"LTA", &PacketDispatcher::onLTA},
        {"LGF", &PacketDispatcher::onLGF}, {"LGB", &PacketDispatcher::onLGB},
        {"MSG", &PacketDispatcher::onMSG}, {"HLT", &PacketDispatcher::onHLT},
        {"RES", &PacketDispatcher::onRES}, {"DBS", &PacketDispatcher::onDBS},
    };
    // Only codes found in both lists get in: a row added above has no effect until
    // packets::knownCodes() lists its code too.
    QHash<QString, Handler> table;
    for (const QString& code : packets::knownCodes()) {
        for (const auto& [known, handler] : kHandlers) {
            if (code == QLatin1String(known))
                table.insert(code, handler);
        }
    }
    return table;
}

void PacketDispatcher::ws_core_DataArrival()
{
    takeSocketBytes();
    // A queued slice will take these bytes itself. Running one here would cost the event loop the
    // turn for which the last slice yielded.
    if (!m_sliceQueued)
        runSlice(m_sliceBudgetMs);
}

// Everything the socket holds is taken as it arrives, and handled in its turn.
void PacketDispatcher::takeSocketBytes()
{
    // Reads until the socket gives nothing more; each read becomes a piece of its own, with an
    // empty event to mark it as bytes.
    for (QByteArray piece = m_ctx.socket.readAll(); !piece.isEmpty(); piece = m_ctx.socket.readAll()) {
        // Silence counts from the last byte received: part of a packet is the server speaking too.
        m_ctx.conn().last_heard = m_ctx.nowMs();
        m_received.push_back({std::move(piece), {}});
    }
}

void PacketDispatcher::resume()
{
    if (!m_suspended)
        return;
    // Cleared first, because runSlice() returns at once while it is set. The first pass then only
    // finishes the one that was suspended, as m_endOfPassDue is still set.
    m_suspended = false;
    runSlice(m_sliceBudgetMs);
}

bool PacketDispatcher::receivedWaiting() const
{
    // The queue can be empty while the current piece still has packets in the framer, hence
    // m_inPiece.
    return m_inPiece || !m_received.empty();
}

// A negative budget handles everything in one go. While the passes are suspended, or from inside a
// running slice, this only collects the bytes.
void PacketDispatcher::handleReceived()
{
    takeSocketBytes();
    runSlice(-1);
}

void PacketDispatcher::inTurn(std::function<void()> event)
{
    // Bytes still in the socket came before the event, so they are queued first; otherwise the
    // event would run ahead of them.
    takeSocketBytes();
    if (!receivedWaiting()) {
        event();
        return;
    }
    m_received.push_back({{}, std::move(event)});
    // Does nothing inside a running slice, which comes to the event by itself or queues a
    // successor when it yields.
    scheduleSlice();
}

// The count is copied when the event is handed in and compared when its turn comes: copied at 3,
// with connectionEnded() raising it to 4 meanwhile, the event is skipped.
void PacketDispatcher::afterReceived(std::function<void()> event)
{
    // A connection made meanwhile is not the one the event was about.
    inTurn([this, event = std::move(event), connection = m_connectionEnds] {
        if (connection == m_connectionEnds)
            event();
    });
}

void PacketDispatcher::connectionEnded()
{
    // Raised at once, not in turn, so that events already waiting from the old connection are
    // recognised as stale when they are reached.
    ++m_connectionEnds;
    // A new connection closes the old one next: what that one still holds was received.
    inTurn([this] { dropConnectionNow(); });
}

// Touches only the framer's unfinished data and the transfer; the queue stays, since it may hold a
// later connection's bytes.
void PacketDispatcher::dropConnectionNow()
{
    m_framer.clear();
    m_transfers.abort();
}

void PacketDispatcher::dropConnection()
{
    dropConnectionNow();
    // Stops at the first event, because bytes behind it may belong to another connection: bytes,
    // bytes, event, bytes becomes event, bytes.
    while (!m_received.empty() && !m_received.front().event)
        m_received.pop_front();
}

void PacketDispatcher::dropReceived()
{
    // Events go as well, without being run. With m_inPiece cleared, a slice that is under way
    // finds no current piece to continue.
    m_received.clear();
    m_piece.clear();
    m_inPiece = m_endOfPassDue = false;
    dropConnectionNow();
}

// Within a slice the passes run as the data events of the pieces would have: a piece's passes
// end once its buffer holds no whole packet, then the next piece comes.
void PacketDispatcher::runSlice(qint64 budgetMs)
{
    // A box that runs the event loop inside a pass brings the socket's bytes in here: the
    // running slice takes them in their turn.
    if (m_running || m_suspended)
        return;
    m_running = true;
    QElapsedTimer slice;
    slice.start();
    bool budgetUsed = false;
    // The current piece is finished before startPiece() may take another, so packets of two pieces
    // never mix their order.
    while (!budgetUsed && !m_suspended && (m_inPiece || startPiece())) {
        if (!pass())
            endPiece();
        // Checked after the pass, so a slice always makes progress: a budget of 0 still runs one
        // pass, and a negative one is never used up.
        budgetUsed = budgetMs >= 0 && slice.elapsed() >= budgetMs;
    }
    // Must be cleared before scheduleSlice() below, which refuses to queue anything while a slice
    // runs.
    m_running = false;
    // A suspended dispatcher queues nothing, as resume() starts the next slice. Otherwise the
    // socket is read once more, so that bytes that came during the slice also count as waiting.
    if (budgetUsed && !m_suspended) {
        takeSocketBytes();
        if (receivedWaiting()) {
            scheduleSlice();
            // Starts timing the event loop's turn; the queued call reads it to set the next
            // budget.
            m_sinceSlice.start();
        }
    }
    m_ctx.console().sliceHandled(m_sliceQueued);
}

void PacketDispatcher::scheduleSlice()
{
    // The order matters: while a slice runs, the flag is left untouched, so it is set only when a
    // call is really queued.
    if (m_running || std::exchange(m_sliceQueued, true))
        return;
    QMetaObject::invokeMethod(
        &m_turn,
        [this] {
            // Cleared before the slice runs, so that this slice can queue the next one.
            m_sliceQueued = false;
            takeSocketBytes();
            // Read once: only a slice that left packets waiting times the turn after it.
            const QElapsedTimer sinceSlice = std::exchange(m_sinceSlice, QElapsedTimer());
            // An invalid timer means that no slice yielded before this one; a turn of 0 then gives
            // the plain budget.
            runSlice(budgetAfterTurn(sinceSlice.isValid() ? sinceSlice.elapsed() : 0));
        },
        Qt::QueuedConnection);
}

// With the budget at 30 ms, a turn of 10 ms gives max(30, 20) = 30, one of 200 ms gives 400, and
// one of 700 ms gives 1000, the cap. A budget of 0 or less is a mode rather than a length and
// passes through unchanged.
qint64 PacketDispatcher::budgetAfterTurn(qint64 turnMs) const
{
    if (m_sliceBudgetMs <= 0)
        return m_sliceBudgetMs;
    return std::max(m_sliceBudgetMs, std::min(kSlicesPerTurn * turnMs, kLongestSliceMs));
}

bool PacketDispatcher::startPiece()
{
    for (;;) {
        // The socket is read only once the queue is empty, so newer bytes stay behind what already
        // waits.
        if (m_received.empty())
            takeSocketBytes();
        if (m_received.empty())
            return false;
        Received next = std::move(m_received.front());
        // Removed before its event runs, since an event may itself add to the queue or clear it.
        m_received.pop_front();
        if (next.event) {
            next.event();
            continue;
        }
        m_piece = std::move(next.bytes);
        m_inPiece = true;
        return true;
    }
}

bool PacketDispatcher::pass()
{
    // After a suspension the packet has already been handled, so only the end of that pass is
    // still to be run.
    if (!std::exchange(m_endOfPassDue, false)) {
        m_transfers.beginPass();
        m_msgHandled = false;
        PassEnd end = PassEnd::Continue;
        if (m_transfers.rawMode()) {
            // A raw transfer gets the piece unframed. Taking the bytes out leaves m_piece empty,
            // so that no later pass sees them twice.
            rawPass(std::exchange(m_piece, QByteArray()));
        } else {
            // Only the first pass of a piece has bytes to add; the later ones read what the framer
            // still holds.
            if (!m_piece.isEmpty())
                m_framer.append(std::exchange(m_piece, QByteArray()));
            // Without a whole packet there is nothing to end: the bytes stay in the framer until
            // the next piece completes them.
            if (!packetPass(&end))
                return false;
        }
        if (end == PassEnd::Stop) {
            // The program ends: nothing more received is handled, and the piece ends without its
            // end-of-pass and end-of-piece steps.
            dropReceived();
            return true;
        }
        if (end == PassEnd::Suspend) {
            // The loop in runSlice() stops on this flag, and m_inPiece stays set, so resume()
            // continues in the same piece.
            m_suspended = true;
            m_endOfPassDue = true;
            return true;
        }
    }
    m_transfers.endOfPass();
    // The packet just handled may have started a raw transfer, whose data comes with the next
    // pieces. Otherwise any byte left earns another pass, even if that pass then finds the packet
    // incomplete.
    if (m_transfers.rawMode() || m_framer.pendingBytes() == 0)
        return false;
    m_ctx.log(QStringLiteral("reprocess buffer =>") +
              logmask::bufferText(m_framer.pending(), kPacketLogLimit) + QStringLiteral("<="));
    return true;
}

// Runs once for each finished piece. m_msgHandled is reset by every pass that reads, so the line
// is logged only when the last one handled an "MSG".
void PacketDispatcher::endPiece()
{
    m_inPiece = false;
    if (m_msgHandled)
        m_ctx.log(QStringLiteral("modfunctions:inbox_sort() called, redundant function"));
    m_link.evaluateLoginWait();
}

void PacketDispatcher::sendDirect(const QString& text)
{
    m_ctx.socket.send(wire::toWire(text));
}

// Bytes may have waited in the queue since takeSocketBytes() stamped their arrival, so the time is
// set again when they are handled.
void PacketDispatcher::touchConnection()
{
    m_ctx.conn().ok_to_send = true;
    m_ctx.conn().last_heard = m_ctx.nowMs();
}

void PacketDispatcher::rawPass(const QByteArray& raw)
{
    touchConnection();
    // The log gets only the size, because the content is raw data rather than text.
    guarded([&] { m_transfers.rawContinuation(raw, m_framer); },
            QStringLiteral("%1 raw bytes").arg(raw.size()));
}

// Whatever fails inside a pass, our own refusal or another library's exception, ends that pass
// only: it is logged, and the console goes on with the next packet.
void PacketDispatcher::guarded(const std::function<void()>& pass, const QString& shown)
{
    QString description;
    // PassError does not derive from std::exception, so it needs a clause of its own to keep its
    // description.
    try {
        pass();
        return;
    } catch (const PassError& error) {
        description = error.description;
    } catch (const std::exception& error) {
        description = QString::fromLocal8Bit(error.what());
    } catch (...) {
        description = QStringLiteral("Unknown error");
    }
    m_ctx.state.log->log_function_error(description, kProcedure, shown);
}

bool PacketDispatcher::packetPass(PassEnd* end)
{
    QByteArrayView view;
    if (!m_framer.next(&view)) {
        m_ctx.log(QStringLiteral("buffer=>") + logmask::bufferText(m_framer.pending(), kPacketLogLimit) +
                  QStringLiteral("<= is incomplete, awaiting NULL terminator"));
        return false;
    }
    // The view owns no bytes, so the text is made from it before a handler can change the framer.
    const QString packet = wire::packetText(view);
    // Only this form goes to the log; the handler gets the packet as it came.
    const QString shown = logmask::packetText(packet);
    const QString address = m_ctx.socket.remoteHostIP();
    m_ctx.log(address + QStringLiteral(" IN (NOM) PACKET =>") + shown.left(kPacketLogLimit) +
              QStringLiteral("<="));
    m_ctx.log(address + QStringLiteral(" IN (NOM)  =>") + wire::packetCode(packet) + QStringLiteral("<="));
    touchConnection();
    // If the handler throws, the assignment never happens: end stays Continue, and the pass still
    // gets its normal end.
    guarded([&] { *end = dispatch(packet); }, cutForLog(shown));
    return true;
}

// Handlers get the packet whole and split, as some read fixed character positions and others
// numbered fields.
PacketDispatcher::PassEnd PacketDispatcher::dispatch(const QString& packet)
{
    const auto handler = m_handlers.constFind(wire::packetCode(packet));
    if (handler == m_handlers.constEnd())
        return PassEnd::Continue;
    return (this->*handler.value())(packet, wire::splitFields(packet));
}

PacketDispatcher::PassEnd PacketDispatcher::onRSD(const QString&, const QStringList&)
{
    m_link.closeSocket();
    m_hooks.unload();
    m_ctx.system().terminate();
    return PassEnd::Stop;
}

PacketDispatcher::PassEnd PacketDispatcher::onEXE(const QString& packet, const QStringList& fields)
{
    // Bytes that came right behind this packet already sit in the framer, so it is handed along.
    m_transfers.startFile(packet, fields, m_framer);
    return PassEnd::Continue;
}

PacketDispatcher::PassEnd PacketDispatcher::onLTS(const QString&, const QStringList& fields)
{
    AppState& state = m_ctx.state;
    m_ctx.conn().LOGIN_STATE = LOGIN_OK;
    // Both holds stay until "RES" clears them.
    m_ctx.flags.server_hold = m_ctx.flags.update_hold = true;
    state.lUser.public_id = packetField(fields, 1);
    m_ctx.data().db_get_user_profile(state.lUser.public_id, state.lUser);
    sendDirect(packets::ACK());
    return PassEnd::Continue;
}

PacketDispatcher::PassEnd PacketDispatcher::onRLT(const QString&, const QStringList&)
{
    // The call below reports nothing back, so its effect is read from the socket's state before
    // and after.
    const bool wasOpen = m_ctx.socket.state() != ServerSocket::Closed;
    m_link.ws_logon_logoff(WS_PRIMARY);
    // Our own close raises no event: without this the logged-in state would keep the tick
    // from ever connecting again.
    if (wasOpen && m_ctx.socket.state() == ServerSocket::Closed) {
        m_ctx.conn().LOGIN_STATE = LOGIN_FAILED;
        m_ctx.conn().connected = false;
    }
    return PassEnd::Continue;
}

PacketDispatcher::PassEnd PacketDispatcher::onALU(const QString& packet, const QStringList&)
{
    // "ALU" is cut off and a tab added, so that the last id also ends in one: onUOF() looks for
    // the id together with its tab.
    m_ctx.conn().online_list = packet.mid(3) + QStringLiteral("\t");
    return PassEnd::Continue;
}

PacketDispatcher::PassEnd PacketDispatcher::onUOL(const QString& packet, const QStringList&)
{
    if (m_ctx.state.appSettings.HighLightOnlineUsers && !m_ctx.state.registration_mode) {
        // The id is the last four characters, so "UOL0012" gives "0012". An id already listed is
        // not added again.
        const QString id = packet.right(4);
        QString& online = m_ctx.conn().online_list;
        if (!online.contains(id))
            online += id + QStringLiteral("\t");
    }
    return PassEnd::Continue;
}

PacketDispatcher::PassEnd PacketDispatcher::onUOF(const QString& packet, const QStringList&)
{
    // Runs whatever the highlight setting is; an id that is not listed changes nothing.
    m_ctx.conn().online_list.remove(packet.right(4) + QStringLiteral("\t"));
    return PassEnd::Continue;
}

// The server's acknowledgement needs no answer.
PacketDispatcher::PassEnd PacketDispatcher::onACK(const QString&, const QStringList&)
{
    return PassEnd::Continue;
}

PacketDispatcher::PassEnd PacketDispatcher::onHLO(const QString&, const QStringList&)
{
    m_ctx.log(QStringLiteral("SENDING HEARTBEAT ACK"));
    sendDirect(packets::ACK());
    m_ctx.conn().last_heard = m_ctx.nowMs();
    return PassEnd::Continue;
}

PacketDispatcher::PassEnd PacketDispatcher::onLFA(const QString&, const QStringList&)
{
    m_link.closeSocket();
    return PassEnd::Continue;
}

PacketDispatcher::PassEnd PacketDispatcher::onLNP(const QString&, const QStringList& fields)
{
    m_link.closeSocket();
    return refuseLogin(packetField(fields, 1).trimmed());
}

PacketDispatcher::PassEnd PacketDispatcher::onLGT(const QString&, const QStringList& fields)
{
    handleLoginAnswer(fields, false);
    return PassEnd::Continue;
}

PacketDispatcher::PassEnd PacketDispatcher::onLGS(const QString&, const QStringList& fields)
{
    handleLoginAnswer(fields, true);
    return PassEnd::Continue;
}

PacketDispatcher::PassEnd PacketDispatcher::onLTA(const QString& packet, const QStringList&)
{
    AppState& state = m_ctx.state;
    m_ctx.conn().LOGIN_STATE = LOGIN_OK;
    m_ctx.flags.server_hold = m_ctx.flags.update_hold = true;
    if (!state.registration_mode)
        m_ctx.data().db_get_user_profile(packet.mid(3, 4), state.lUser);
    sendDirect(packets::ACK());
    return PassEnd::Continue;
}

PacketDispatcher::PassEnd PacketDispatcher::onLGF(const QString&, const QStringList&)
{
    m_ctx.log(QStringLiteral("Login Request Failed LGF"));
    m_link.closeSocket();
    return refuseLogin(QStringLiteral("Invalid Login Credentials"));
}

PacketDispatcher::PassEnd PacketDispatcher::onLGB(const QString&, const QStringList& fields)
{
    // Read before anything is closed, and a missing address reads as empty: a failure after the
    // close would leave the databases closed with no window to open them again.
    const QString newConnection = fields.value(1);
    m_ctx.console().hideForSessionBounce();
    m_ctx.log(QStringLiteral("Session TerminatedLGB"));
    m_link.closeSocket();
    m_ctx.data().db_public_disconnect();
    // Reason and state are set before the window opens and publishState() runs, so both find the
    // bounced session.
    m_ctx.flags.session_end_reason =
        QStringLiteral("Session Terminated, New Connection on  ") + newConnection;
    m_ctx.conn().LOGIN_STATE = LOGIN_BOUNCED;
    m_ctx.log(cutForLog(m_ctx.flags.session_end_reason));
    m_ctx.windows().showSessionBounce(m_ctx.flags.session_end_reason);
    m_link.publishState();
    return PassEnd::Suspend;
}

PacketDispatcher::PassEnd PacketDispatcher::onMSG(const QString& packet, const QStringList&)
{
    // If storing throws, guarded() logs it and neither the flag nor the count changes, so
    // messagesHandled() counts stored messages only.
    m_ctx.messages().store_message(WS_PRIMARY, packet);
    m_msgHandled = true;
    ++m_messagesHandled;
    return PassEnd::Continue;
}

PacketDispatcher::PassEnd PacketDispatcher::onHLT(const QString&, const QStringList&)
{
    m_ctx.flags.server_hold = m_ctx.flags.update_hold = true;
    return PassEnd::Continue;
}

PacketDispatcher::PassEnd PacketDispatcher::onRES(const QString&, const QStringList&)
{
    m_ctx.flags.server_hold = m_ctx.flags.update_hold = false;
    return PassEnd::Continue;
}

PacketDispatcher::PassEnd PacketDispatcher::onDBS(const QString&, const QStringList& fields)
{
    // Outside a login the packet is ignored and no transfer starts.
    if (m_ctx.conn().LOGIN_STATE == LOGIN_OK)
        m_transfers.startDelta(fields, m_framer);
    return PassEnd::Continue;
}

// "LGF" and "LNP": the program ends through the access-denied window; nothing more is read or
// sent on this connection meanwhile.
PacketDispatcher::PassEnd PacketDispatcher::refuseLogin(const QString& reason)
{
    m_ctx.flags.session_end_reason = reason;
    m_ctx.conn().LOGIN_STATE = LOGIN_FAILED;
    // Stops the tick and further connect attempts before the window shows, so nothing reconnects
    // behind it.
    m_hooks.endSession();
    m_ctx.log(cutForLog(reason));
    m_ctx.windows().showAccessDenied(reason);
    return PassEnd::Stop;
}

QString PacketDispatcher::decodeCredential(const QString& text) const
{
    const cls_crypto crypto(m_ctx.state.appSettings.crypto);
    // The text carries two layers: hex digits on the outside, the encrypted value within, so the
    // hex has to come off first.
    return crypto.decrypt(crypto.hex_decode(text));
}

// Reads fields 4 and 5 without a check; the caller makes sure there are at least six.
void PacketDispatcher::setClockFromServer(const QStringList& fields)
{
    const QDate date = QDate::fromString(fields[4], QStringLiteral("yyyy/MM/dd"));
    QTime time;
    // The first format that fits wins: 14:05 fails both formats with seconds and is taken by
    // "hh:mm", with the seconds at 0.
    for (const char* format : {"hh:mm:ss", "h:mm:ss", "hh:mm", "h:mm"}) {
        time = QTime::fromString(fields[5].trimmed(), QLatin1String(format));
        if (time.isValid())
            break;
    }
    QString error;
    if (!date.isValid() || !time.isValid())
        error = QStringLiteral("Type mismatch");
    else if (!m_ctx.system().setSystemClock(QDateTime(date, time), &error) && error.isEmpty())
        error = QStringLiteral("Permission denied");
    // The rest of the login answer matters more than the clock: it still runs.
    if (!error.isEmpty())
        m_ctx.state.log->log_function_error(error, kProcedure,
                                            cutForLog(logmask::packetText(wire::joinFields(fields))));
}

void PacketDispatcher::handleLoginAnswer(const QStringList& fields, bool isLgs)
{
    AppState& state = m_ctx.state;
    m_ctx.conn().LOGIN_STATE = LOGIN_OK;
    state.lUser.public_id = packetField(fields, 1);
    if (!isLgs)
        m_ctx.console().sip_set_callerId();
    if (state.appSettings.syncipservertime && fields.size() >= 6)
        setClockFromServer(fields);
    // Comes before the "LGS" exit, so both kinds of answer update the settings.
    takeServerSettings(fields, isLgs);
    if (isLgs) {
        m_ctx.flags.server_hold = m_ctx.flags.update_hold = true;
        m_ctx.flags.sync_pending = true;
        // "LGS" ends here with a sync pending: no profile is loaded and no acknowledgement sent.
        return;
    }
    if (!state.registration_mode) {
        m_ctx.data().db_get_user_profile(state.lUser.public_id, state.lUser);
        if (state.lUser.found) {
            m_ctx.data().on_own_profile_loaded();
            m_ctx.messages().validate_open_case_responders();
        }
    }
    sendDirect(packets::ACK());
}

// The SQL Server link and its SSH tunnel as the login answer gives them.
void PacketDispatcher::takeServerSettings(const QStringList& fields, bool isLgs)
{
    // A short answer leaves the stored settings as they were.
    if (fields.size() < 10)
        return;
    AppSettings& settings = m_ctx.state.appSettings;
    settings.sql_server.driver = fields[6];
    settings.sql_server.server = fields[7];
    settings.sql_server.uid = decodeCredential(fields[8]);
    settings.sql_server.pwd = decodeCredential(fields[9]);
    settings.sql_server.enabled = fields[7].isEmpty() ? 0 : -1;
    // Counted from the end, so its place moves with the length: of 16 fields it is fields[14].
    if (isLgs)
        settings.sync_db_version = fields[fields.size() - 2];
    if (fields.size() >= 14) {
        settings.SSH_SQL.ssh_host = fields[10];
        settings.SSH_SQL.ssh_rport = fields[12];
        settings.SSH_SQL.ssh_password = decodeCredential(fields[13]);
        // Marks the password stored above as already decoded, so that it is not taken for the
        // encrypted form.
        settings.SSH_SQL.password_decoded = -1;
    }
}
