#include "protocol/framing.h"

#include "common/eventlog.h"

#include <cstring>

PacketFramer::PacketFramer(EventLog* log) : m_log(log) {}

bool PacketFramer::append(QByteArrayView bytes)
{
    compact();
    m_buffer.append(bytes.data(), bytes.size());
    if (pendingBytes() <= kMaxPendingBytes)
        return true;
    const char* base = m_buffer.constData();
    const void* nul = std::memchr(base + m_searched, 0, m_buffer.size() - m_searched);
    if (nul) {
        // next() starts at this NUL instead of searching the same bytes again.
        m_searched = static_cast<const char*>(nul) - base;
        return true;
    }
    const qsizetype dropped = pendingBytes();
    clear();
    if (m_log)
        m_log->Writelog(
            QStringLiteral("receive buffer overflow, %1 bytes without a packet end dropped").arg(dropped));
    return false;
}

bool PacketFramer::next(QByteArrayView* packet)
{
    const char* base = m_buffer.constData();
    const void* nul = std::memchr(base + m_searched, 0, m_buffer.size() - m_searched);
    if (!nul) {
        m_searched = m_buffer.size();
        return false;
    }
    const qsizetype end = static_cast<const char*>(nul) - base;
    *packet = QByteArrayView(base + m_start, end - m_start);
    m_start = end + 1;
    m_searched = m_start;
    return true;
}

QByteArray PacketFramer::takeRest()
{
    QByteArray rest = m_buffer.mid(m_start);
    clear();
    return rest;
}

void PacketFramer::clear()
{
    m_buffer.clear();
    m_start = 0;
    m_searched = 0;
}

// Drops taken packets from the front once they make up half the buffer, so the buffer
// stays in proportion to what is pending and the moves add up to linear work.
void PacketFramer::compact()
{
    if (m_start == 0)
        return;
    if (m_start == m_buffer.size()) {
        m_buffer.resize(0);
    } else if (m_start * 2 >= m_buffer.size()) {
        m_buffer.remove(0, m_start);
    } else {
        return;
    }
    m_searched -= m_start;
    m_start = 0;
}
