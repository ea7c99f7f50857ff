/*
 * Turns the "DBS" and "EXE" announcements into packet text and back, and follows the raw data that
 * comes after them. The two kinds of data end differently: a delta block at its first NUL, a file
 * by its byte count alone.
 */
#include "protocol/rawmodes.h"

#include "protocol/fields.h"

#include <cmath>
#include <cstring>

QString DbsAnnouncement::packet() const
{
    return wire::joinFields({"DBS", QString::number(blockSize), wire::writeDataVersion(dataVersion)});
}

std::optional<DbsAnnouncement> DbsAnnouncement::fromFields(const QStringList& fields)
{
    if (fields.size() < 3)
        return std::nullopt;
    // The size is logged only; it may come as any decimal number and is rounded.
    const std::optional<double> size = wire::readDataVersion(fields[1]);
    const std::optional<double> version = wire::readDataVersion(fields[2]);
    // Checked before the conversion, since a value outside the range of qint32 could not be
    // stored; 4096.5 passes and becomes 4097.
    if (!size || !version || !std::isfinite(*size) || std::fabs(*size) > 2147483647.0)
        return std::nullopt;
    return DbsAnnouncement{static_cast<qint32>(std::lround(*size)), *version};
}

QString ExeAnnouncement::packet() const
{
    return wire::joinFields({"EXE", QString::number(fileSequence), QString::number(lastFileSequence),
                             fileName, destinationName, QString::number(fileSize),
                             wire::writeBoolean(runCommand), runParameters, crc});
}

std::optional<ExeAnnouncement> ExeAnnouncement::fromFields(const QStringList& fields)
{
    // Nine with the code. Further fields are ignored, but fewer would make the indexing below run
    // past the list.
    if (fields.size() < 9)
        return std::nullopt;
    const auto sequence = wire::readInt32(fields[1]);
    const auto last = wire::readInt32(fields[2]);
    const auto size = wire::readInt32(fields[5]);
    const auto run = wire::readBoolean(fields[6]);
    if (!sequence || !last || !size || !run || *size < 0)
        return std::nullopt;
    return ExeAnnouncement{*sequence, *last, fields[3], fields[4], *size, *run, fields[7], fields[8]};
}

bool DeltaBlock::start(const QByteArray& alreadyReceived)
{
    m_received.clear();
    // Forgetting the old NUL first lets the object serve another block; otherwise feed would
    // return at once.
    m_nulAt = -1;
    return feed(alreadyReceived);
}

bool DeltaBlock::feed(QByteArrayView piece)
{
    if (complete())
        return true;
    // An empty view may have a null data pointer, which must not reach memchr.
    if (piece.isEmpty())
        return false;
    const void* nul = std::memchr(piece.data(), 0, piece.size());
    if (!nul) {
        m_received.append(piece.data(), piece.size());
        return false;
    }
    const qsizetype used = static_cast<const char*>(nul) - piece.data();
    // Taken before the append: with 10 bytes held and the NUL at index 4 of the piece, the
    // position is 14, also the length of the text.
    m_nulAt = m_received.size() + used;
    m_received.append(piece.data(), used);
    return true;
}

QByteArray DeltaBlock::text() const
{
    return m_received;
}

FileTransfer::Progress FileTransfer::add(qint64 pieceSize)
{
    m_count += pieceSize;
    // Of 100 expected bytes, pieces of 60 and 40 complete the file, while 60 and 50 overrun it.
    if (m_count == m_expected)
        return Progress::Complete;
    return m_count > m_expected ? Progress::Overrun : Progress::Incomplete;
}
