#pragma once

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

// The alerting server's side of one loopback connection, on threads of its own so that its clock
// runs while the console's event loop is held up: it sends chunks of packets back to back, each
// ending in "HLO", and times the "ACK" that answers each.
class HeartbeatPeer
{
public:
    // Listens on 127.0.0.1, on any free port.
    HeartbeatPeer();
    ~HeartbeatPeer();
    HeartbeatPeer(const HeartbeatPeer&) = delete;
    HeartbeatPeer& operator=(const HeartbeatPeer&) = delete;

    quint16 port() const { return m_port; }
    // Takes the connection the console has made.
    bool accept();
    // Sends the chunks, each once the one before is written, and reads the answers, until there is
    // an "ACK" for each chunk or the console closes.
    void send(std::vector<QByteArray> chunks);
    // The reading has ended: every chunk answered, or the console gone.
    bool readingDone() const { return m_readingDone; }
    // Waits for both ends of the exchange.
    void join();
    // Milliseconds from each chunk's last byte written to its "ACK" read; -1 for none.
    std::vector<double> answerMs() const;

private:
    using Clock = std::chrono::steady_clock;

    int m_listener = -1;
    int m_connection = -1;
    quint16 m_port = 0;
    std::thread m_sender;
    std::thread m_reader;
    std::vector<Clock::time_point> m_sent;
    std::vector<Clock::time_point> m_answered;
    std::atomic<bool> m_readingDone = false;
};
