/*
 * Opens a contacts file, settles its text encoding and hands out its lines. open() has to succeed
 * first: it checks the descriptor, then looks for a byte-order mark or else decodes the file once
 * as UTF-8 and rewinds. readLine() then takes characters from m_chunk and, when that runs out,
 * calls fill(), which reads and decodes the next block through readBytes(). Both passes go through
 * the same byte count and limit.
 */
#include "messenger/contactsfile.h"

#include "common/cp1252.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kChunkBytes = 64 * 1024;

} // namespace

QString ContactsFile::sizeRefusal() const
{
    return QStringLiteral("larger than %1 bytes").arg(kMaxBytes);
}

ContactsFile::Opened ContactsFile::open(const QString& path)
{
    // Opened without waiting, then checked on the descriptor: a FIFO put in the file's place
    // after a check by name could otherwise hold the import for ever.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(strerror(errno));
        return Opened::Unreadable;
    }
    struct stat info = {};
    // If fstat fails, info is still all zero, so S_ISREG is false and the reason given is that the
    // file is not regular.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxBytes) {
        m_error = S_ISREG(info.st_mode) ? sizeRefusal() : QStringLiteral("not a regular file");
        ::close(fd);
        return Opened::Refused;
    }
    if (!m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        m_error = m_file.errorString();
        return Opened::Unreadable;
    }

    // Peeked, not read, so that a file without a mark still gives its first two bytes to the pass
    // below.
    const QByteArray bom = m_file.peek(2);
    if (bom == "\xff\xfe" || bom == "\xfe\xff") {
        m_decoder = QStringDecoder(bom.at(0) == '\xff' ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        m_file.read(2);
        return Opened::Ok;
    }
    // Whether the whole file is UTF-8 is known only at its end: a first pass decides.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QByteArray bytes;
    try {
        do {
            readBytes(bytes);
            // The decoder works, and finds errors, only when its text is taken.
            const QString text = utf8.decode(bytes);
        } while (!bytes.isEmpty() && !utf8.hasError());
    } catch (const Refused& e) {
        m_error = QString::fromUtf8(e.what());
        return Opened::Refused;
    }
    m_cp1252 = utf8.hasError();
    m_decoder = QStringDecoder(QStringDecoder::Utf8);
    m_file.seek(0);
    // Without this the second pass would add to the first: a file of 40 MB would count as 80 and
    // be refused.
    m_bytesRead = 0;
    return Opened::Ok;
}

void ContactsFile::readBytes(QByteArray& into)
{
    into = m_file.read(kChunkBytes);
    if (into.isEmpty() && m_file.error() != QFileDevice::NoError)
        throw Refused(m_file.errorString().toStdString());
    m_bytesRead += into.size();
    if (m_bytesRead > kMaxBytes)
        throw Refused(sizeRefusal().toStdString());
}

bool ContactsFile::fill()
{
    QByteArray bytes;
    readBytes(bytes);
    if (bytes.isEmpty())
        return false;
    // Windows-1252 has one byte per character, so a block converts alone; m_decoder carries over a
    // character split between two blocks.
    if (m_cp1252)
        m_chunk = cp1252::toUnicode(bytes);
    else
        m_chunk = m_decoder.decode(bytes);
    m_at = 0;
    return true;
}

bool ContactsFile::readLine(QString& line, qsizetype maxLength)
{
    line.clear();
    bool any = false;
    for (;;) {
        if (m_at == m_chunk.size() && !fill())
            return any;
        while (m_at < m_chunk.size()) {
            const QChar c = m_chunk.at(m_at++);
            // For "a", CR, LF, "b" the CR ends the first line and the LF is dropped at the next
            // call, so no empty line appears between them.
            const bool afterCR = m_afterCR;
            m_afterCR = false;
            if (afterCR && c == QLatin1Char('\n'))
                continue;
            any = true;
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                m_afterCR = c == QLatin1Char('\r');
                return true;
            }
            if (line.size() <= maxLength)
                line.append(c);
        }
    }
}
