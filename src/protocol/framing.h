#pragma once

#include <QByteArray>
#include <QByteArrayView>

class EventLog;

// Cuts the byte stream of one connection into packets: a packet is everything up to a NUL,
// which ends it and is dropped. Bytes after the last NUL wait for the rest of their packet.
// Every byte is searched for a NUL once, however the stream is cut into reads.
class PacketFramer
{
public:
    // Far above any real packet; a peer that sends more without a NUL is broken, and keeping
    // its bytes would only let it exhaust our memory.
    static constexpr qsizetype kMaxPendingBytes = 32 * 1024 * 1024;

    explicit PacketFramer(EventLog* log = nullptr);

    // Adds received bytes. When the unfinished packet then holds more than kMaxPendingBytes
    // and no NUL, everything held is logged and dropped and the result is false.
    bool append(QByteArrayView bytes);

    // Takes the next complete packet, without its NUL. The view stays valid until the next
    // call of append, takeRest or clear.
    bool next(QByteArrayView* packet);

    // Takes every byte held after the packets already taken (the start of a raw transfer).
    QByteArray takeRest();
    void clear();

    qsizetype pendingBytes() const { return m_buffer.size() - m_start; }
    // The bytes held after the packets already taken, left in place; valid until the next
    // change of the framer.
    QByteArrayView pending() const { return QByteArrayView(m_buffer).sliced(m_start); }

private:
    void compact();

    EventLog* m_log;
    QByteArray m_buffer;
    // Bytes before m_start have been taken; [m_start, m_searched) hold no NUL.
    qsizetype m_start = 0;
    qsizetype m_searched = 0;
};
