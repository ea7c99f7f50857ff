/*
 * Computes CRC-32 checksums of byte arrays and files through zlib, and times work on the steady
 * clock. The file checksum pulls chunks from a stream that closes itself at its end, so a second
 * pass without a new setFile reads nothing.
 */
#include "common/crc32.h"

#include <zlib.h>

cls_BinaryFileStream::~cls_BinaryFileStream()
{
    Dispose();
}

void cls_BinaryFileStream::setFile(const QString& path)
{
    Dispose();
    m_path = path;
    m_file.setFileName(path);
    if (m_file.open(QIODevice::ReadOnly))
        m_length = m_file.size();
}

qint64 cls_BinaryFileStream::Read(QByteArray& buffer, qint64 wanted)
{
    if (!m_file.isOpen() || wanted <= 0)
        return 0;
    // Grows but never shrinks the buffer, so only the returned count tells which bytes are valid.
    if (buffer.size() < wanted)
        buffer.resize(wanted);
    // The length taken at opening bounds the reading: bytes appended later are not handed out.
    const qint64 remaining = m_length - m_position;
    if (remaining <= 0) {
        Dispose();
        return 0;
    }
    const qint64 count = m_file.read(buffer.data(), std::min(wanted, remaining));
    if (count <= 0) {
        Dispose();
        return 0;
    }
    m_position += count;
    return count;
}

void cls_BinaryFileStream::Dispose()
{
    if (m_file.isOpen())
        m_file.close();
}

qint32 cls_crc32::GetByteArrayCrc32(const QByteArray& bytes) const
{
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.constData()), static_cast<uInt>(bytes.size()));
    return static_cast<qint32>(static_cast<quint32>(crc));
}

qint32 cls_crc32::GetFileCrc32(cls_BinaryFileStream& stream) const
{
    // The starting value is 0, which is also the result for a closed or empty stream.
    uLong crc = crc32(0L, Z_NULL, 0);
    QByteArray buffer(kChunkSize, Qt::Uninitialized);
    for (;;) {
        const qint64 count = stream.Read(buffer, kChunkSize);
        if (count <= 0)
            break;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.constData()), static_cast<uInt>(count));
    }
    return static_cast<qint32>(static_cast<quint32>(crc));
}

QString cls_crc32::toText(qint32 crc)
{
    // Going through unsigned keeps the 32 bits of a negative value: -1 gives "FFFFFFFF".
    return QString::number(static_cast<quint32>(crc), 16).toUpper();
}

void cls_hirestimer::StartTimer()
{
    m_start = clock::now();
}

void cls_hirestimer::StopTimer()
{
    m_elapsed = clock::now() - m_start;
}

double cls_hirestimer::ElapsedTime() const
{
    return std::chrono::duration<double>(m_elapsed).count();
}

std::int64_t cls_hirestimer::Frequency() const
{
    // Ticks per second: a period of 1/1000000000 gives 1000000000.
    return clock::period::den / clock::period::num;
}
