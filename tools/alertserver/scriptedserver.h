#pragma once

#include "alertserver/scenario.h"
#include "protocol/framing.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QTcpServer>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTcpSocket;

// The alerting server's side of the connection, played from a scenario on the Qt event
// loop: it listens on 127.0.0.1 only, accepts the client as often as it connects, runs the
// steps in order and records every packet it receives with the time it arrived.
class ScriptedServer : public QObject
{
    Q_OBJECT

public:
    struct Received
    {
        // Milliseconds since listen().
        qint64 ms;
        // 1 for the first connection accepted, 2 for the next, ...
        int connection;
        QByteArray packet;
    };

    struct Outcome
    {
        bool finished = false;
        bool passed = false;
        // The failing step, numbered from 1, and its line in the scenario.
        int step = 0;
        int line = 0;
        QString message;
    };

    explicit ScriptedServer(std::vector<ScenarioStep> steps, QObject* parent = nullptr);
    ~ScriptedServer() override;

    // Port 0 picks a free port.
    bool listen(quint16 port = 0);
    quint16 port() const { return m_server.serverPort(); }
    QString errorString() const { return m_server.errorString(); }

    void start();

    // The clock, in milliseconds from any start, by which the waits for the client run out: the
    // real one unless set. A test that runs its client as a program of its own gives it the
    // program's own clock, so that a loaded machine, holding the client up, runs out none of them.
    void setClientClock(std::function<qint64()> clientMs);

    // Lets a "hold" for this cue, now or later, go on.
    void cue(const QByteArray& name);

    // The longest the scenario can run: every pause in full and every wait for the client to its
    // timeout, by the client's clock. None while a heartbeat holds the link, which only the client
    // ends, or a hold waits for a cue.
    std::optional<qint64> limitMs() const;

    const std::vector<Received>& received() const { return m_received; }
    const Outcome& outcome() const { return m_outcome; }

signals:
    void finished(bool passed);

private:
    struct Connection
    {
        QTcpSocket* socket = nullptr;
        int number = 0;
        PacketFramer framer;
        std::deque<QByteArray> unread;
        bool closed = false;
    };

    void onNewConnection();
    void onReadyRead(Connection* connection);
    void onDisconnected(Connection* connection);
    void onTimer();

    // Runs steps until one has to wait or the scenario ends.
    void advance();
    // True when the step is done; false when it waits for data, a connection or the timer.
    bool runStep(const ScenarioStep& step);
    bool checkPacket(const ScenarioStep& step, const QByteArray& packet);
    bool holdLink(const ScenarioStep& step, bool timedOut);
    void writeNextPiece(const ScenarioStep& step);
    void arm(int ms);
    // The timer for a wait for the client.
    void armWait(int ms);
    void nextStep();
    void fail(const QString& message);

    QSet<QByteArray> m_cues;
    std::vector<ScenarioStep> m_steps;
    QTcpServer m_server;
    QTimer m_timer;
    QElapsedTimer m_clock;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::deque<Connection*> m_waiting;
    Connection* m_current = nullptr;
    std::vector<Received> m_received;
    Outcome m_outcome;

    size_t m_step = 0;
    bool m_running = false;
    bool m_timerFired = false;
    std::function<qint64()> m_clientMs;
    // The wait for the client that the timer is set for, if any: from when, by its clock, and how long.
    bool m_clientWait = false;
    qint64 m_waitFromMs = 0;
    int m_waitMs = 0;
    // The bytes of the send or raw step being written, and how many have left.
    QByteArray m_outgoing;
    qsizetype m_written = 0;
    int m_piece = 0;
    size_t m_silentFrom = 0;
    // The heartbeat step's HLO waits for its ACK.
    bool m_heartbeatSent = false;
};
