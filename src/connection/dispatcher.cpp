/*
 * Takes the bytes that arrive on the host connection, cuts them into packets and acts on each by
 * its code. runPasses() handles one packet or one raw piece per pass, and endOfPass() then queues
 * the replies that the pass asked for in m_sak, m_saf and m_queueAck. DBS and EXE packets switch
 * on AU or SD; while either is set, arriving bytes bypass the framer and feed a delta block or a
 * file. When the connection data is dropped, whatever was half received goes too, and the state it
 * had changed is put back.
 */
#include "common/appstate.h"
#include "common/clock.h"
#include "common/crc32.h"
#include "common/eventlog.h"
#include "connection/delivery.h"
#include "connection/hostwindow.h"
#include "connection/logmask.h"
#include "connection/serversocket.h"
#include "messages/sendqueue.h"
#include "protocol/fields.h"
#include "protocol/packets.h"
#include "settings/crypto.h"

#include <QDir>

#include <cmath>

namespace {

// A packet that cannot be handled; its pass ends and the next packet is handled.
struct PassError
{
    QString description;
};

// A packet with too few fields ends its pass through PassError instead of reading beyond the list.
// What its handler had set before the call stays set.
const QString& field(const QStringList& fields, int index)
{
    if (index >= fields.size())
        throw PassError{QStringLiteral("Subscript out of range")};
    return fields[index];
}

} // namespace

void HostWindow::ws_core_DataArrival()
{
    const QByteArray piece = m_socket.readAll();
    if (piece.isEmpty())
        return;
    runPasses(piece, false);
}

void HostWindow::sendDirect(const QString& text)
{
    m_socket.send(wire::toWire(text));
}

// A resumed call ignores piece and starts at the end of the pass that Suspend interrupted.
// Otherwise the piece enters the framer once and further passes drain it: with "ACK" and "HLO" in
// one piece, each ended by its NUL, the first pass handles ACK, finds bytes pending and loops for
// HLO.
void HostWindow::runPasses(QByteArray piece, bool resumed)
{
    bool havePiece = !resumed;
    bool atEndOfPass = resumed;
    for (;;) {
        if (!atEndOfPass) {
            // Cleared at the start of a pass and not at its end, so that a suspended pass still
            // finds its own flags when it is resumed.
            m_queueAck = m_sak = m_saf = m_msgHandled = false;
            PassEnd end = PassEnd::Continue;
            if (m_state.AU || m_state.SD) {
                const QByteArray raw = havePiece ? piece : QByteArray();
                havePiece = false;
                conn().ok_to_send = true;
                conn().last_heard = nowMs();
                try {
                    rawContinuation(raw);
                } catch (const PassError& error) {
                    m_state.log->log_function_error(error.description, QStringLiteral("Winsock_DataArrival"),
                                                    QStringLiteral("%1 raw bytes").arg(raw.size()));
                }
            } else {
                if (havePiece) {
                    m_framer.append(piece);
                    havePiece = false;
                }
                QByteArrayView view;
                if (!m_framer.next(&view)) {
                    log(QStringLiteral("buffer=>") + logmask::bufferText(m_framer.pending()) +
                        QStringLiteral("<= is incomplete, awaiting NULL terminator"));
                    break;
                }
                const QString packet = wire::packetText(view);
                // The log and the error report get this masked text, while dispatch() works on the
                // real packet.
                const QString shown = logmask::packetText(packet);
                const QString address = m_socket.remoteHostIP();
                log(address + QStringLiteral(" IN (NOM) PACKET =>") + shown + QStringLiteral("<="));
                log(address + QStringLiteral(" IN (NOM)  =>") + wire::packetCode(packet) +
                    QStringLiteral("<="));
                conn().ok_to_send = true;
                // Noted before the packet is examined, so that one which then fails still counts
                // as a sign of life.
                conn().last_heard = nowMs();
                try {
                    end = dispatch(packet);
                } catch (const PassError& error) {
                    // end is still Continue here: the replies already asked for are queued and the
                    // next packet gets its turn.
                    m_state.log->log_function_error(error.description, QStringLiteral("Winsock_DataArrival"),
                                                    shown);
                }
            }
            // Stop skips endOfPass() and the login check, so no reply is queued for this pass.
            if (end == PassEnd::Stop)
                return;
            if (end == PassEnd::Suspend) {
                m_suspended = true;
                return;
            }
        }
        atEndOfPass = false;
        endOfPass();
        // In a raw mode the loop must wait for the next arrival: startDelta() and startFile() have
        // emptied the framer, and what comes next is not a packet.
        if (m_state.AU || m_state.SD || m_framer.pendingBytes() == 0)
            break;
        log(QStringLiteral("reprocess buffer =>") +
            logmask::bufferText(m_framer.pending(), kReprocessLogLimit) + QStringLiteral("<="));
    }
    if (m_msgHandled)
        log(QStringLiteral("modfunctions:inbox_sort() called, redundant function"));
    evaluateLoginWait();
}

// The replies name m_swdCurrentFile and m_swdCurrentSeq, so this must run before another EXE
// packet overwrites them.
void HostWindow::endOfPass()
{
    const QString& ownId = m_state.lUser.public_id;
    if (m_sak) {
        store_pending_message(m_state, WS_PRIMARY, packets::SAK(ownId, m_swdCurrentFile, m_swdCurrentSeq));
    }
    if (m_saf) {
        store_pending_message(m_state, WS_PRIMARY, packets::SAF(ownId, m_swdCurrentFile, m_swdCurrentSeq));
    }
    // CS goes back to 0 only if startFile() was the one to set it, and only once the transfer has
    // an outcome.
    if ((m_sak || m_saf) && m_fileHoldsCS) {
        m_state.CS = 0;
        m_fileHoldsCS = false;
    }
    if (m_queueAck)
        store_pending_message(m_state, WS_PRIMARY, packets::ACK());
}

// A code without a branch falls through to Continue and is ignored. Only RSD, the two refusals
// (LNP, LGF) and LGB return something else and so leave the loop of runPasses().
HostWindow::PassEnd HostWindow::dispatch(const QString& packet)
{
    server_record& entry = conn();
    const QString code = wire::packetCode(packet);
    const QStringList fields = wire::splitFields(packet);
    auto is = [&code](const char* known) { return code == QLatin1String(known); };

    if (is("RSD")) {
        closeSocket();
        Form_Unload();
        system().terminate();
        return PassEnd::Stop;
    }
    if (is("EXE")) {
        startFile(packet, fields);
    } else if (is("LTS")) {
        entry.LOGIN_STATE = LOGIN_OK;
        // Both holds stay on until RES, a finished delta block or the last file of a delivery
        // releases them.
        m_state.server_hold = m_state.update_hold = true;
        m_state.lUser.public_id = field(fields, 1);
        data().db_get_user_profile(m_state.lUser.public_id, m_state.lUser);
        sendDirect(packets::ACK());
    } else if (is("RLT")) {
        // Read before the call, because only a socket that goes from open to closed here needs its
        // entry corrected.
        const bool wasOpen = m_socket.state() != ServerSocket::Closed;
        ws_logon_logoff(WS_PRIMARY);
        // Our own close raises no event: without this the logged-in state would keep the
        // tick from ever connecting again.
        if (wasOpen && m_socket.state() == ServerSocket::Closed) {
            entry.LOGIN_STATE = LOGIN_FAILED;
            entry.connected = false;
        }
    } else if (is("ALU")) {
        // The added tab ends the last id as well. UOL appends ids in the same form, and UOF
        // removes an id together with its tab, so an entry without one would stay in the list.
        entry.online_list = packet.mid(3) + QStringLiteral("\t");
    } else if (is("UOL")) {
        if (m_state.appSettings.HighLightOnlineUsers && !m_state.registration_mode) {
            const QString id = packet.right(4);
            // A repeated UOL must not add the id twice.
            if (!entry.online_list.contains(id))
                entry.online_list += id + QStringLiteral("\t");
        }
    } else if (is("UOF")) {
        entry.online_list.remove(packet.right(4) + QStringLiteral("\t"));
    } else if (is("ACK")) {
    } else if (is("HLO")) {
        log(QStringLiteral("SENDING HEARTBEAT ACK"));
        sendDirect(packets::ACK());
        entry.last_heard = nowMs();
    } else if (is("LFA")) {
        closeSocket();
    } else if (is("LNP")) {
        closeSocket();
        return refuseLogin(field(fields, 1).trimmed());
    } else if (is("LGT")) {
        handleLoginAnswer(fields, false);
    } else if (is("LGS")) {
        handleLoginAnswer(fields, true);
    } else if (is("LTA")) {
        entry.LOGIN_STATE = LOGIN_OK;
        m_state.server_hold = m_state.update_hold = true;
        // The id stands at a fixed place here: "LTA0042" gives "0042". LTS takes it from field 1
        // instead.
        if (!m_state.registration_mode)
            data().db_get_user_profile(packet.mid(3, 4), m_state.lUser);
        sendDirect(packets::ACK());
    } else if (is("LGF")) {
        log(QStringLiteral("Login Request Failed LGF"));
        closeSocket();
        return refuseLogin(QStringLiteral("Invalid Login Credentials"));
    } else if (is("LGB")) {
        console().hideForSessionBounce();
        log(QStringLiteral("Session TerminatedLGB"));
        closeSocket();
        data().db_public_disconnect();
        m_state.session_end_reason =
            QStringLiteral("Session Terminated, New Connection on  ") + field(fields, 1);
        entry.LOGIN_STATE = LOGIN_BOUNCED;
        log(m_state.session_end_reason);
        windows().showSessionBounce(m_state.session_end_reason);
        // endOfPass() has not run yet; it follows when runPasses() is entered again as resumed.
        return PassEnd::Suspend;
    } else if (is("MSG")) {
        messages().store_message(WS_PRIMARY, packet);
        m_msgHandled = true;
    } else if (is("HLT")) {
        m_state.server_hold = m_state.update_hold = true;
    } else if (is("RES")) {
        m_state.server_hold = m_state.update_hold = false;
    } else if (is("DBS")) {
        // Before a login the announcement is ignored and AU stays off.
        if (entry.LOGIN_STATE == LOGIN_OK)
            startDelta(fields);
    }
    return PassEnd::Continue;
}

// "LGF" and "LNP": the program ends through the access-denied window; nothing more is read
// or sent on this connection meanwhile.
HostWindow::PassEnd HostWindow::refuseLogin(const QString& reason)
{
    m_state.session_end_reason = reason;
    conn().LOGIN_STATE = LOGIN_FAILED;
    // The tick and both waits are stopped before the window opens, so that none of them acts on
    // the connection while it is shown.
    m_ending = true;
    setTickEnabled(false);
    m_connectWait.reset();
    m_loginWait.reset();
    log(reason);
    windows().showAccessDenied(reason);
    return PassEnd::Stop;
}

QString HostWindow::decodeCredential(const QString& text) const
{
    const cls_crypto crypto(m_state.appSettings.crypto);
    // The field is the hex form of the encrypted bytes, so the hex has to come off first.
    return crypto.decrypt(crypto.hex_decode(text));
}

// The caller must have checked for at least six fields, as 4 and 5 are read without field(). A
// time such as "9:05" has no seconds, so it falls past the two formats that want them and becomes
// 09:05:00.
void HostWindow::setClockFromServer(const QStringList& fields)
{
    const QDate date = QDate::fromString(fields[4], QStringLiteral("yyyy/MM/dd"));
    QTime time;
    for (const char* format : {"hh:mm:ss", "h:mm:ss", "hh:mm", "h:mm"}) {
        time = QTime::fromString(fields[5].trimmed(), QLatin1String(format));
        if (time.isValid())
            break;
    }
    QString error;
    if (!date.isValid() || !time.isValid())
        error = QStringLiteral("Type mismatch");
    else if (!system().setSystemClock(QDateTime(date, time), &error) && error.isEmpty())
        error = QStringLiteral("Permission denied");
    // The rest of the login answer matters more than the clock: it still runs.
    if (!error.isEmpty())
        m_state.log->log_function_error(error, QStringLiteral("Winsock_DataArrival"),
                                        logmask::packetText(wire::joinFields(fields)));
}

// Serves LGT and LGS, which share a layout whose length decides what is taken: from 6 fields the
// clock, from 10 the SQL server, from 14 the SSH values as well. A shorter answer leaves the
// remaining settings as they were. Field 0 is the packet code, so the user id is field 1.
void HostWindow::handleLoginAnswer(const QStringList& fields, bool isLgs)
{
    AppSettings& settings = m_state.appSettings;
    conn().LOGIN_STATE = LOGIN_OK;
    m_state.lUser.public_id = field(fields, 1);
    if (!isLgs)
        console().sip_set_callerId();
    if (settings.syncipservertime && fields.size() >= 6)
        setClockFromServer(fields);
    if (fields.size() >= 10) {
        settings.sql_server.driver = fields[6];
        settings.sql_server.server = fields[7];
        settings.sql_server.uid = decodeCredential(fields[8]);
        settings.sql_server.pwd = decodeCredential(fields[9]);
        // An empty server name switches the SQL server off with 0; any other name gives -1.
        settings.sql_server.enabled = fields[7].isEmpty() ? 0 : -1;
        // Counted from the end, so its index moves with the length: in an answer of 12 fields it
        // is field 10.
        if (isLgs)
            settings.sync_db_version = fields[fields.size() - 2];
        if (fields.size() >= 14) {
            settings.SSH_SQL.ssh_host = fields[10];
            settings.SSH_SQL.ssh_rport = fields[12];
            settings.SSH_SQL.ssh_password = decodeCredential(fields[13]);
            settings.SSH_SQL.password_decoded = -1;
        }
    }
    // LGS ends here with the holds on: no profile is loaded and no ACK is sent, unlike for LGT.
    if (isLgs) {
        m_state.server_hold = m_state.update_hold = true;
        m_state.sync_pending = true;
        return;
    }
    if (!m_state.registration_mode) {
        data().db_get_user_profile(m_state.lUser.public_id, m_state.lUser);
        if (m_state.lUser.found)
            messages().validate_open_case_responders();
    }
    sendDirect(packets::ACK());
}

// Both numbers are checked before anything changes, so a bad packet leaves the version and AU
// untouched. The block ends at its NUL; the announced size is only logged here.
void HostWindow::startDelta(const QStringList& fields)
{
    const std::optional<double> version = wire::readDataVersion(field(fields, 2));
    bool sizeOk = false;
    const double size = field(fields, 1).trimmed().toDouble(&sizeOk);
    if (!version || !sizeOk)
        throw PassError{QStringLiteral("Type mismatch")};
    // Kept because the new version is entered before the block has arrived; dropDeltaBlock() puts
    // the old one back if it never does.
    m_versionBeforeDelta = m_state.lUser.db_version;
    m_state.lUser.db_version = *version;
    m_rawCount = 0;
    m_rawExpected = qint32(std::lround(size));
    m_state.AU = true;
    m_delta = DeltaBlock();
    // Bytes that came in behind the packet already belong to the block. If its NUL is among them,
    // the block finishes in this same pass and no raw pass follows.
    const bool complete = m_delta.start(m_framer.takeRest());
    const QString address = m_socket.remoteHostIP();
    log(address + QStringLiteral(" IN (AOM) START  =>%1<=").arg(m_rawExpected));
    if (complete) {
        log(address + QStringLiteral(" IN (AOM) #1 - FINISHED  =>%1<=").arg(m_delta.nulPosition() + 1));
        finishDelta();
    }
}

// The text is handed over before the version is recorded and before m_delta is replaced, since
// both the store call and the log lines of the callers need the block as received. Releasing the
// holds and setting delta_ready come last, when the block is stored.
void HostWindow::finishDelta()
{
    m_state.AU = false;
    deltas().store_delta_blockdata(m_delta.text());
    deltas().update_db_version(m_state.lUser.db_version);
    m_delta = DeltaBlock();
    m_state.server_hold = m_state.update_hold = false;
    m_state.delta_ready = true;
}

void HostWindow::startFile(const QString& packet, const QStringList& fields)
{
    // Set before the checks, because the SAF reply to a refused file has to name it.
    m_swdCurrentFile = field(fields, 3);
    bool seqOk = false, endOk = false;
    m_swdCurrentSeq = field(fields, 1).trimmed().toInt(&seqOk);
    m_swdCurrentSeqEnd = field(fields, 2).trimmed().toInt(&endOk);
    const std::optional<ExeAnnouncement> announced = ExeAnnouncement::fromFields(fields);
    // This ends the pass with no SAF queued, whereas a name or size that is not allowed gets one.
    if (!seqOk || !endOk || !announced)
        throw PassError{QStringLiteral("Type mismatch")};
    // A size of 0 would leave the next packet to be read as the file's bytes.
    if (!is_plain_file_name(m_swdCurrentFile) || announced->fileSize <= 0 ||
        announced->fileSize > m_state.appSettings.delivery_file_limit) {
        log(QStringLiteral("EXE refused, file name or size not allowed =>") + m_swdCurrentFile +
            QStringLiteral("<="));
        m_saf = true;
        return;
    }
    deliveries().create_swfile(packet);
    const QString folder = m_state.appSettings.SysPath + QStringLiteral("Software Delivery");
    QDir().mkpath(folder);
    const QString target = QDir(folder).filePath(m_swdCurrentFile);
    // NewOnly fails on an existing name, so a file left by an earlier delivery has to go first.
    QFile::remove(target);
    auto file = std::make_unique<QFile>(target);
    // NewOnly creates the file and never follows a link left in its place.
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw PassError{file->errorString()};
    file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_swdFile = std::move(file);
    // Set only once the file is open: had opening failed, the loop would still be reading packets.
    m_state.SD = true;
    m_queueAck = true;
    m_rawCount = 0;
    m_rawExpected = announced->fileSize;
    m_fileTransfer = FileTransfer(announced->fileSize);
    m_swdCurrentCrc = field(fields, 8);
    log(m_socket.remoteHostIP() + QStringLiteral(" IN (SWD) =>") + m_swdCurrentFile + QStringLiteral("<="));
    // If CS is already set, it belongs to someone else: it is left alone, and m_fileHoldsCS stays
    // false so that the end of the transfer does not clear it.
    if (m_state.CS == 0) {
        m_state.CS = -1;
        m_fileHoldsCS = true;
    }
    // Unlike startDelta(), this drops whatever followed the packet; the file's bytes are counted
    // from the next arrival on.
    m_framer.clear();
    // Queued at once, and so ahead of the ACK, which waits for endOfPass().
    store_pending_message(m_state, WS_PRIMARY, packets::SSF());
}

void HostWindow::rawContinuation(const QByteArray& piece)
{
    if (m_state.AU) {
        m_rawCount += qint32(piece.size());
        const bool complete = m_delta.feed(piece);
        const QString address = m_socket.remoteHostIP();
        log(address + QStringLiteral(" IN (AOM) BUFFER COUNT  =>%1<=").arg(m_rawCount));
        // The limit applies only while the end is missing: a block whose NUL is in this piece is
        // accepted even if the piece takes the count past it.
        if (!complete && m_rawCount > m_state.appSettings.delta_block_limit) {
            // The rest of the block is still on its way: only a new connection reads packets again.
            log(QStringLiteral("delta block larger than %1 bytes, connection closed")
                    .arg(m_state.appSettings.delta_block_limit));
            ws_core_Close();
            return;
        }
        if (complete) {
            log(address + QStringLiteral(" IN (AOM) #2 - FINISHED  =>%1<=").arg(m_delta.nulPosition() + 1));
            finishDelta();
        }
    }
    if (m_state.SD)
        fileContinuation(piece);
}

// Writes the piece first, then lets m_fileTransfer say whether the file is complete, overrun or
// still growing. The first two leave SD off, which leads to the shared cleanup at the end;
// otherwise the file stays open for the next piece.
void HostWindow::fileContinuation(const QByteArray& piece)
{
    m_rawCount += qint32(piece.size());
    log(m_socket.remoteHostIP() + QStringLiteral(" IN (SOM) BUFFER COUNT  =>%1<=").arg(m_rawCount));
    const bool written = m_swdFile->write(piece) == piece.size();
    const FileTransfer::Progress progress = m_fileTransfer->add(piece.size());
    const QString path = m_swdFile->fileName();
    if (progress == FileTransfer::Progress::Complete) {
        // Closing flushes what is still buffered, so that the checksum is taken from the whole
        // file on disk.
        m_swdFile->close();
        cls_BinaryFileStream stream;
        stream.setFile(path);
        const qint32 crc = cls_crc32().GetFileCrc32(stream);
        stream.Dispose();
        m_sak = true;
        // written speaks only for this last piece; a short write in an earlier one has to show up
        // in the checksum.
        if (!written || cls_crc32::toText(crc) != m_swdCurrentCrc) {
            m_sak = false;
            m_saf = true;
            QFile::remove(path);
        }
        m_state.SD = false;
    } else if (progress == FileTransfer::Progress::Overrun) {
        m_swdFile->close();
        m_saf = true;
        m_state.SD = false;
        QFile::remove(path);
    }
    if (!m_state.SD) {
        m_swdFile.reset();
        m_fileTransfer.reset();
        // The last file of the sequence releases the holds whether it was accepted or not: 3 of 3
        // does so, 1 of 3 keeps them on.
        if (m_swdCurrentSeq == m_swdCurrentSeqEnd) {
            m_state.server_hold = m_state.update_hold = false;
            m_state.swd_ready = true;
        }
    }
}

// Can be called in any mode, as each part checks for itself whether there is something to undo. No
// SAK or SAF is asked for, so endOfPass() would not release CS and it is done here.
void HostWindow::abortRawModes()
{
    if (m_state.SD && m_swdFile) {
        // The path is taken while the file object still exists; it is needed to remove the partial
        // file after closing.
        const QString path = m_swdFile->fileName();
        m_swdFile->close();
        QFile::remove(path);
        log(QStringLiteral("connection closed during a file transfer, partial file dropped =>") +
            m_swdCurrentFile + QStringLiteral("<="));
    }
    if (m_state.AU) {
        log(QStringLiteral("connection closed during a delta block, partial block dropped"));
        dropDeltaBlock();
    }
    m_swdFile.reset();
    m_fileTransfer.reset();
    m_state.SD = false;
    if (m_fileHoldsCS) {
        m_state.CS = 0;
        m_fileHoldsCS = false;
    }
}

// Call this only while AU is set: at other times m_versionBeforeDelta holds the value from an
// earlier block and would overwrite the current version.
void HostWindow::dropDeltaBlock()
{
    m_delta = DeltaBlock();
    m_state.AU = false;
    m_state.lUser.db_version = m_versionBeforeDelta;
}

void HostWindow::dropConnectionData()
{
    // Half a packet from the old connection must not be joined to the first bytes of the next one.
    m_framer.clear();
    abortRawModes();
}
