/*
 * Takes in what the server sends as raw bytes instead of packets: delta blocks, which end at a
 * NUL, and delivered files, which end at an announced size. startDelta or startFile turns on the
 * AU or SD flag, and rawContinuation then takes the following pieces until the transfer ends and
 * the flag goes off. File outcomes are only noted on the way; endOfPass queues the answers, so
 * beginPass has to clear the notes first. abort drops whatever is half received.
 */
#include "connection/incomingtransfers.h"

#include "common/appstate.h"
#include "common/crc32.h"
#include "common/eventlog.h"
#include "connection/delivery.h"
#include "connection/passerror.h"
#include "connection/serversocket.h"
#include "messages/sendqueue.h"
#include "protocol/fields.h"
#include "protocol/framing.h"
#include "protocol/packets.h"

#include <QDir>

#include <cmath>

IncomingTransfers::IncomingTransfers(HostContext& context, std::function<void()> closeConnection)
    : m_ctx(context), m_closeConnection(std::move(closeConnection))
{
}

IncomingTransfers::~IncomingTransfers() = default;

bool IncomingTransfers::rawMode() const
{
    return m_ctx.flags.AU || m_ctx.flags.SD;
}

void IncomingTransfers::beginPass()
{
    m_queueAck = m_sak = m_saf = false;
}

void IncomingTransfers::endOfPass()
{
    AppState& state = m_ctx.state;
    const QString& ownId = state.lUser.public_id;
    if (m_sak)
        store_pending_message(state, WS_PRIMARY, packets::SAK(ownId, m_swdCurrentFile, m_swdCurrentSeq));
    if (m_saf)
        store_pending_message(state, WS_PRIMARY, packets::SAF(ownId, m_swdCurrentFile, m_swdCurrentSeq));
    // The hold taken in startFile lasts until the file's outcome is queued. A pass that ends in
    // mid-file sets neither flag and so keeps it.
    if (m_sak || m_saf)
        m_fileCS.release();
    if (m_queueAck)
        store_pending_message(state, WS_PRIMARY, packets::ACK());
}

void IncomingTransfers::startDelta(const QStringList& fields, PacketFramer& framer)
{
    AppState& state = m_ctx.state;
    const std::optional<double> version = wire::readDataVersion(packetField(fields, 2));
    bool sizeOk = false;
    const double size = packetField(fields, 1).trimmed().toDouble(&sizeOk);
    // Both fields are checked before any state changes, so a malformed announcement leaves the
    // database version and the AU flag as they were.
    if (!version || !sizeOk)
        throw PassError{QStringLiteral("Type mismatch")};
    // Kept so that dropDeltaBlock can put it back if the block never arrives whole.
    m_versionBeforeDelta = state.lUser.db_version;
    state.lUser.db_version = *version;
    m_rawCount = 0;
    m_rawExpected = qint32(std::lround(size));
    m_ctx.flags.AU = true;
    m_delta = DeltaBlock();
    // The read that brought the announcement may already hold the start of the block, or all of
    // it. Those bytes are taken from the framer so that they are not parsed as packets.
    const QByteArray rest = framer.takeRest();
    const bool complete = m_delta.start(rest);
    m_deltaBytes = rest.size();
    const QString address = m_ctx.socket.remoteHostIP();
    log(address + QStringLiteral(" IN (AOM) START  =>%1<=").arg(m_rawExpected));
    if (complete) {
        log(address + QStringLiteral(" IN (AOM) #1 - FINISHED  =>%1<=").arg(m_delta.nulPosition() + 1));
        finishDelta(rest, framer);
    } else {
        closedOverCap();
    }
}

// Counts every byte of the block, those that came in the read with "DBS" too, so a block cannot
// pass the cap by arriving in one piece with its announcement.
bool IncomingTransfers::closedOverCap()
{
    const qint64 limit = m_ctx.state.appSettings.delta_block_limit;
    // A block of exactly the limit still passes: with a limit of 1000, pieces of 600 and 400 bytes
    // go on, and one more unfinished byte closes the connection.
    if (m_deltaBytes <= limit)
        return false;
    // The rest of the block is still on its way: only a new connection reads packets again.
    log(QStringLiteral("delta block larger than %1 bytes, connection closed").arg(limit));
    m_closeConnection();
    return true;
}

// What follows the block's NUL in the piece that ended it goes to the framer like any later
// piece: whether an alert sent right behind a block is stored must not depend on how the
// stream was cut.
void IncomingTransfers::finishDelta(const QByteArray& lastPiece, PacketFramer& framer)
{
    AppState& state = m_ctx.state;
    // Both numbers count from the start of the block. With pieces of 600 and 500 bytes and the NUL
    // at position 1049, 1100 - 1050 leaves 50 bytes, which are the last 50 of this piece.
    const qsizetype behind = m_deltaBytes - (m_delta.nulPosition() + 1);
    if (behind > 0) {
        framer.append(QByteArrayView(lastPiece).last(behind));
        log(QStringLiteral("%1 bytes after the delta block read as packets").arg(behind));
    }
    m_ctx.flags.AU = false;
    m_ctx.deltas().store_delta_blockdata(m_delta.text());
    m_ctx.deltas().update_db_version(state.lUser.db_version);
    // Reset only after the text has been handed to the sink.
    m_delta = DeltaBlock();
    m_ctx.flags.server_hold = m_ctx.flags.update_hold = false;
    m_ctx.flags.delta_ready = true;
}

void IncomingTransfers::startFile(const QString& packet, const QStringList& fields, PacketFramer& framer)
{
    // Name and sequence are stored before the file is judged, because the SAF that endOfPass
    // queues for a refused file names them.
    m_swdCurrentFile = packetField(fields, 3);
    bool seqOk = false, endOk = false;
    m_swdCurrentSeq = packetField(fields, 1).trimmed().toInt(&seqOk);
    m_swdCurrentSeqEnd = packetField(fields, 2).trimmed().toInt(&endOk);
    const std::optional<ExeAnnouncement> announced = ExeAnnouncement::fromFields(fields);
    if (!seqOk || !endOk || !announced)
        throw PassError{QStringLiteral("Type mismatch")};
    // A refused file leaves SD off and the framer untouched, so what follows is still read as
    // packets.
    if (!fileAllowed(announced->fileSize))
        return;
    m_ctx.deliveries().create_swfile(packet);
    // Throws when the file cannot be created; SD is set only afterwards, so raw mode never starts
    // without an open file.
    openFile();
    AppState& state = m_ctx.state;
    m_ctx.flags.SD = true;
    m_queueAck = true;
    m_rawCount = 0;
    m_rawExpected = announced->fileSize;
    m_fileTransfer = FileTransfer(announced->fileSize);
    m_swdCurrentCrc = packetField(fields, 8);
    log(m_ctx.socket.remoteHostIP() + QStringLiteral(" IN (SWD) =>") + m_swdCurrentFile +
        QStringLiteral("<="));
    m_fileCS.hold(state.CS);
    // Unlike the first bytes of a delta block, anything left in the framer is discarded: the
    // file's count starts with the next piece.
    framer.clear();
    store_pending_message(state, WS_PRIMARY, packets::SSF());
}

// A size of 0 would leave the next packet to be read as the file's bytes.
bool IncomingTransfers::fileAllowed(qint64 fileSize)
{
    // The name is tested because openFile joins it to the folder path. The size limit itself is
    // still allowed.
    if (is_plain_file_name(m_swdCurrentFile) && fileSize > 0 &&
        fileSize <= m_ctx.state.appSettings.delivery_file_limit)
        return true;
    log(QStringLiteral("EXE refused, file name or size not allowed =>") + cutForLog(m_swdCurrentFile) +
        QStringLiteral("<="));
    m_saf = true;
    return false;
}

void IncomingTransfers::openFile()
{
    const QString folder = m_ctx.state.appSettings.SysPath + QStringLiteral("Software Delivery");
    QDir().mkpath(folder);
    const QString target = QDir(folder).filePath(m_swdCurrentFile);
    // NewOnly fails on an existing file, so one left by an earlier delivery of the same name has
    // to go first.
    QFile::remove(target);
    auto file = std::make_unique<QFile>(target);
    // NewOnly creates the file and never follows a link left in its place.
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw PassError{file->errorString()};
    file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_swdFile = std::move(file);
}

void IncomingTransfers::rawContinuation(const QByteArray& piece, PacketFramer& framer)
{
    if (m_ctx.flags.AU) {
        // Counts only the pieces after the announcement's read, for the log, while m_deltaBytes
        // counts the whole block: 200 bytes with the announcement and 300 now give 300 here and
        // 500 there.
        m_rawCount += qint32(piece.size());
        m_deltaBytes += piece.size();
        const bool complete = m_delta.feed(piece);
        const QString address = m_ctx.socket.remoteHostIP();
        log(address + QStringLiteral(" IN (AOM) BUFFER COUNT  =>%1<=").arg(m_rawCount));
        if (!complete && closedOverCap())
            return;
        if (complete) {
            log(address + QStringLiteral(" IN (AOM) #2 - FINISHED  =>%1<=").arg(m_delta.nulPosition() + 1));
            finishDelta(piece, framer);
        }
    }
    if (m_ctx.flags.SD)
        fileContinuation(piece);
}

void IncomingTransfers::fileContinuation(const QByteArray& piece)
{
    m_rawCount += qint32(piece.size());
    log(m_ctx.socket.remoteHostIP() + QStringLiteral(" IN (SOM) BUFFER COUNT  =>%1<=").arg(m_rawCount));
    // Covers this piece alone. A short write in an earlier piece is left to the CRC check, which
    // reads the file back from disk.
    const bool written = m_swdFile->write(piece) == piece.size();
    // Counts received bytes, not written ones, so a failed write cannot shift the end of the file.
    // With 1000 announced, 600 and 400 complete it; 600 and 450 overrun it by 50.
    const FileTransfer::Progress progress = m_fileTransfer->add(piece.size());
    if (progress == FileTransfer::Progress::Complete) {
        fileComplete(written);
    } else if (progress == FileTransfer::Progress::Overrun) {
        const QString path = m_swdFile->fileName();
        m_swdFile->close();
        m_saf = true;
        m_ctx.flags.SD = false;
        QFile::remove(path);
        // The bytes past the announced end go with the file, packets among them: say how many.
        log(QStringLiteral("%1 bytes after the delivered file dropped with it =>%2<=")
                .arg(QString::number(m_fileTransfer->count() - m_fileTransfer->expected()),
                     m_swdCurrentFile));
    }
    // Both endings above clear SD; while it is still set, more pieces are due and the open file
    // must stay.
    if (m_ctx.flags.SD)
        return;
    m_swdFile.reset();
    m_fileTransfer.reset();
    // Only the last file of a sequence lifts the holds: after file 1 of 3 the console stays held,
    // after 3 of 3 the supervisor tick gets its flag.
    if (m_swdCurrentSeq == m_swdCurrentSeqEnd) {
        m_ctx.flags.server_hold = m_ctx.flags.update_hold = false;
        m_ctx.flags.swd_ready = true;
    }
}

// The whole file is there: it is kept only when it was written whole and its CRC matches.
void IncomingTransfers::fileComplete(bool written)
{
    const QString path = m_swdFile->fileName();
    // Closing flushes buffered bytes to disk; the CRC below would otherwise read a file that lacks
    // its end.
    m_swdFile->close();
    cls_BinaryFileStream stream;
    stream.setFile(path);
    const qint32 crc = cls_crc32().GetFileCrc32(stream);
    stream.Dispose();
    m_sak = true;
    // The CRCs are compared as text, so the announced one must be written just as toText writes
    // it. A mismatch turns the SAK into a SAF, so one file never gets both.
    if (!written || cls_crc32::toText(crc) != m_swdCurrentCrc) {
        m_sak = false;
        m_saf = true;
        QFile::remove(path);
    }
    m_ctx.flags.SD = false;
}

// Does nothing harmful when no transfer is running. The hold is released here because a file cut
// short gets no SAK or SAF, and endOfPass releases it only with one of those.
void IncomingTransfers::abort()
{
    if (m_ctx.flags.SD && m_swdFile) {
        const QString path = m_swdFile->fileName();
        m_swdFile->close();
        QFile::remove(path);
        log(QStringLiteral("connection closed during a file transfer, partial file dropped =>") +
            m_swdCurrentFile + QStringLiteral("<="));
    }
    if (m_ctx.flags.AU) {
        log(QStringLiteral("connection closed during a delta block, partial block dropped"));
        dropDeltaBlock();
    }
    m_swdFile.reset();
    m_fileTransfer.reset();
    m_ctx.flags.SD = false;
    m_fileCS.release();
}

// Call it only while AU is on: the saved version belongs to the block started last, and after a
// finished block it would set the version back. Restoring it keeps db_version from naming a block
// that was never stored.
void IncomingTransfers::dropDeltaBlock()
{
    m_delta = DeltaBlock();
    m_ctx.flags.AU = false;
    m_ctx.state.lUser.db_version = m_versionBeforeDelta;
}
