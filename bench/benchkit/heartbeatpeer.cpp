/*
 * Plays the server's end of a loopback connection with two threads, one writing chunks and noting
 * when each is written, the other noting when each "ACK" arrives. Answers are paired with chunks
 * by order alone. The console connects to port(), then accept(), send(), join() and answerMs()
 * follow in that order; the time lists have no lock, so they may be read only after join().
 */
#include "benchkit/heartbeatpeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

HeartbeatPeer::HeartbeatPeer()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The address carries port 0, so the kernel picks a free one and getsockname reads it back;
    // m_port stays 0 if a step fails.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 1) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
}

HeartbeatPeer::~HeartbeatPeer()
{
    // The threads use the connection, so they must end before it is closed.
    join();
    for (const int descriptor : {m_connection, m_listener})
        if (descriptor >= 0)
            ::close(descriptor);
}

bool HeartbeatPeer::accept()
{
    m_connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    // A console that stops answering ends the reading after five minutes.
    const timeval limit{300, 0};
    ::setsockopt(m_connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return m_connection >= 0;
}

void HeartbeatPeer::send(std::vector<QByteArray> chunks)
{
    const size_t expected = chunks.size();
    // Sized before the thread starts, so the sender only fills existing slots.
    m_sent.assign(expected, Clock::time_point());
    m_sender = std::thread([this, chunks = std::move(chunks)] {
        for (size_t n = 0; n < chunks.size(); ++n) {
            for (qsizetype done = 0; done < chunks[n].size();) {
                // A send may take only part of a chunk, hence the offset. MSG_NOSIGNAL makes a
                // closed connection an error return instead of a SIGPIPE that would end the
                // process.
                const ssize_t written = ::send(m_connection, chunks[n].constData() + done,
                                               size_t(chunks[n].size() - done), MSG_NOSIGNAL);
                if (written <= 0)
                    return;
                done += written;
            }
            m_sent[n] = Clock::now();
        }
    });
    m_reader = std::thread([this, expected] {
        QByteArray pending;
        char buffer[4096];
        while (m_answered.size() < expected) {
            const ssize_t got = ::recv(m_connection, buffer, sizeof buffer, 0);
            // Zero means the console closed the connection; a negative value is an error or the
            // receive timeout.
            if (got <= 0)
                break;
            pending.append(buffer, got);
            // Packets end in a zero byte and may be split or joined by the stream: "AC" waits in
            // pending until "K" and its terminator arrive, and one read may complete several.
            for (qsizetype end = pending.indexOf('\0'); end >= 0; end = pending.indexOf('\0')) {
                if (pending.first(end) == "ACK")
                    m_answered.push_back(Clock::now());
                pending.remove(0, end + 1);
            }
        }
        m_readingDone = true;
    });
}

void HeartbeatPeer::join()
{
    for (std::thread* thread : {&m_sender, &m_reader})
        if (thread->joinable())
            thread->join();
}

std::vector<double> HeartbeatPeer::answerMs() const
{
    std::vector<double> ms;
    // With three chunks and two answers, the third gets -1.
    for (size_t n = 0; n < m_sent.size(); ++n)
        ms.push_back(n < m_answered.size()
                         ? std::chrono::duration<double, std::milli>(m_answered[n] - m_sent[n]).count()
                         : -1);
    return ms;
}
