/*
 * Plays the steps in order against the clients that connect. Socket, timer and cue events lead to
 * advance(), which calls runStep() until a step has to wait; a waiting step is thus entered again
 * at later events and keeps its progress in members that nextStep() clears. Incoming packets go
 * both into the full record and into the unread queue of their connection, from which expect takes
 * them. One timer serves timeouts and pauses alike, so a step must know which of the two it armed.
 */
#include "alertserver/scriptedserver.h"

#include "common/cp1252.h"
#include "protocol/fields.h"

#include <QDateTime>
#include <QTcpSocket>

namespace {

using Kind = ScenarioStep::Kind;

// The date and time go in when the packet leaves, as a server's clock would give them.
QByteArray withClock(QByteArray bytes)
{
    // The clock is read once for both, so a date and a time in one packet cannot fall on different
    // sides of midnight.
    const QDateTime now = QDateTime::currentDateTime();
    bytes.replace("{date}", now.toString(QStringLiteral("yyyy/MM/dd")).toLatin1());
    bytes.replace("{time}", now.toString(QStringLiteral("HH:mm:ss")).toLatin1());
    return bytes;
}

// A packet as a report shows it: credentials masked, control bytes visible.
QString shown(const QByteArray& packet)
{
    QString text = wire::maskCredentials(wire::packetText(packet));
    text.replace(u'\t', QStringLiteral("\\t"));
    return text;
}

} // namespace

ScriptedServer::ScriptedServer(std::vector<ScenarioStep> steps, QObject* parent)
    : QObject(parent), m_steps(std::move(steps))
{
    m_timer.setSingleShot(true);
    // A pause lasts at least as long as the scenario says: a coarse timer may end it 5% early.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ScriptedServer::onTimer);
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedServer::onNewConnection);
}

ScriptedServer::~ScriptedServer()
{
    // The sockets are children of the QTcpServer and may still signal while they are torn down,
    // when the connections their handlers point to may be gone.
    for (const auto& connection : m_connections)
        connection->socket->disconnect(this);
}

bool ScriptedServer::listen(quint16 port)
{
    // The times in the record count from here, not from start().
    m_clock.start();
    return m_server.listen(QHostAddress::LocalHost, port);
}

void ScriptedServer::start()
{
    m_running = true;
    m_step = 0;
    // Goes through the event loop, so finished is not emitted while the caller is still inside
    // start().
    QTimer::singleShot(0, this, &ScriptedServer::advance);
}

// Adds up the timeouts and the pauses: an expect of 5000 ms and a sleep of 1000 ms give 6000.
// There is no limit once a heartbeat or hold is among the steps, as their end depends on the
// client or on a cue.
std::optional<qint64> ScriptedServer::limitMs() const
{
    qint64 total = 0;
    for (const ScenarioStep& step : m_steps) {
        switch (step.kind) {
        case Kind::ExpectConnect:
        case Kind::Expect:
        case Kind::ExpectClose:
            total += step.timeoutMs;
            break;
        case Kind::Heartbeat:
        case Kind::Hold:
            return std::nullopt;
        default:
            total += pauseMs(step);
            break;
        }
    }
    return total;
}

void ScriptedServer::onNewConnection()
{
    // One signal may stand for several connections, so the queue is emptied. Each waits in
    // m_waiting until an expect_connect takes it; its packets are collected meanwhile.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        connection->number = int(m_connections.size()) + 1;
        // The handlers may keep this pointer: the object stays where it is when the owning pointer
        // moves into the list.
        Connection* raw = connection.get();
        connect(socket, &QTcpSocket::readyRead, this, [this, raw] { onReadyRead(raw); });
        connect(socket, &QTcpSocket::disconnected, this, [this, raw] { onDisconnected(raw); });
        m_connections.push_back(std::move(connection));
        m_waiting.push_back(raw);
    }
    advance();
}

void ScriptedServer::onReadyRead(Connection* connection)
{
    connection->framer.append(connection->socket->readAll());
    QByteArrayView packet;
    // One read may bring several packets or part of one; the framer keeps an unfinished rest for
    // the next read.
    while (connection->framer.next(&packet)) {
        m_received.push_back({m_clock.elapsed(), connection->number, packet.toByteArray()});
        connection->unread.push_back(packet.toByteArray());
    }
    advance();
}

void ScriptedServer::onDisconnected(Connection* connection)
{
    // The unread packets stay, so an expect can still take what came before the close.
    connection->closed = true;
    advance();
}

void ScriptedServer::setClientClock(std::function<qint64()> clientMs)
{
    m_clientMs = std::move(clientMs);
}

void ScriptedServer::onTimer()
{
    // The client's clock runs no faster than the real one: what is left of its wait is due later.
    if (m_clientWait && m_clientMs) {
        // Say a wait of 5000 ms began at 1000 on the client's clock, which now shows 4000: 3000
        // have passed, so the timer runs for another 2000.
        const qint64 leftMs = m_waitMs - (m_clientMs() - m_waitFromMs);
        if (leftMs > 0) {
            // Started directly, because arm() would clear m_clientWait and the next expiry would
            // skip this check.
            m_timer.start(int(leftMs));
            return;
        }
    }
    m_timerFired = true;
    advance();
}

void ScriptedServer::advance()
{
    while (m_running && m_step < m_steps.size()) {
        // False means that the step waits or has failed. After a failure m_running is off, and
        // later events do nothing here.
        if (!runStep(m_steps[m_step]))
            return;
        nextStep();
    }
    if (m_running) {
        m_running = false;
        m_outcome = {true, true, 0, 0, QStringLiteral("all %1 steps passed").arg(m_steps.size())};
        emit finished(true);
    }
}

bool ScriptedServer::runStep(const ScenarioStep& step)
{
    // Reading the flag also clears it, so one expiry counts for a single run of a step.
    const bool timedOut = std::exchange(m_timerFired, false);
    const bool connected = m_current && !m_current->closed;
    switch (step.kind) {
    case Kind::ExpectConnect:
        // Looked at before the timeout, so a client that has connected by the time the timer
        // expires still passes.
        if (!m_waiting.empty()) {
            m_current = m_waiting.front();
            m_waiting.pop_front();
            return true;
        }
        // Other events enter the step again while it waits; arming only an idle timer keeps them
        // from prolonging the timeout.
        if (timedOut)
            fail(QStringLiteral("no connection within %1 ms").arg(step.timeoutMs));
        else if (!m_timer.isActive())
            armWait(step.timeoutMs);
        return false;
    case Kind::Expect:
        // The queue comes before the connection test, since a client may send its packet and close
        // at once.
        if (m_current && !m_current->unread.empty()) {
            const QByteArray packet = m_current->unread.front();
            m_current->unread.pop_front();
            return checkPacket(step, packet);
        }
        if (!connected)
            fail(QStringLiteral("no client connected while waiting for \"%1\"")
                     .arg(QString::fromLatin1(step.code)));
        else if (timedOut)
            fail(QStringLiteral("no packet within %1 ms").arg(step.timeoutMs));
        else if (!m_timer.isActive())
            armWait(step.timeoutMs);
        return false;
    case Kind::ExpectClose:
        // This also holds when no connection has been taken yet.
        if (!connected)
            return true;
        if (timedOut)
            fail(QStringLiteral("the client kept the connection open for %1 ms").arg(step.timeoutMs));
        else if (!m_timer.isActive())
            armWait(step.timeoutMs);
        return false;
    case Kind::Send:
    case Kind::Raw:
        if (!connected) {
            fail(QStringLiteral("no client connected to send to"));
            return false;
        }
        // Between pieces only the delay goes on to the next one.
        if (m_piece > 0 && !timedOut)
            return false;
        // Filled in once, at the first piece, so the size and the time do not change between
        // pieces.
        if (m_piece == 0)
            m_outgoing = step.kind == Kind::Send ? withClock(step.bytes) : step.bytes;
        writeNextPiece(step);
        if (m_written < m_outgoing.size()) {
            arm(step.delayMs);
            return false;
        }
        return true;
    case Kind::Sleep:
    case Kind::Silent:
        if (timedOut) {
            // Cuts the queue back to its length when the silence began: with 2 packets then and 5
            // now, the first 2 stay for expect.
            if (step.kind == Kind::Silent && m_current && m_current->unread.size() > m_silentFrom)
                m_current->unread.resize(m_silentFrom);
            return true;
        }
        if (!m_timer.isActive()) {
            m_silentFrom = m_current ? m_current->unread.size() : 0;
            arm(step.durationMs);
        }
        return false;
    case Kind::Close:
        if (m_current)
            m_current->socket->disconnectFromHost();
        return true;
    case Kind::Heartbeat:
        return holdLink(step, timedOut);
    case Kind::Hold:
        return m_cues.contains(step.code);
    }
    return false;
}

void ScriptedServer::cue(const QByteArray& name)
{
    // Cues are kept, so one given before its hold is reached lets that step pass at once, as does
    // a second hold of the same name.
    m_cues.insert(name);
    if (m_running && m_step < m_steps.size() && m_steps[m_step].kind == Kind::Hold)
        advance();
}

// Done once the client closes the link; only a heartbeat left unanswered fails it.
bool ScriptedServer::holdLink(const ScenarioStep& step, bool timedOut)
{
    if (!m_current || m_current->closed)
        return true;
    bool acked = false;
    // Empties the whole queue. An ACK counts only while a HLO is open; one that comes earlier is
    // dropped like the rest.
    for (std::deque<QByteArray>& unread = m_current->unread; !unread.empty(); unread.pop_front())
        acked = acked || (m_heartbeatSent && unread.front().left(3) == "ACK");
    if (acked) {
        // The next pause runs from the ACK: with 1000 ms and an ACK 50 ms after the HLO, the next
        // HLO leaves 1050 ms after the last.
        m_heartbeatSent = false;
        arm(step.durationMs);
    } else if (timedOut && m_heartbeatSent) {
        fail(QStringLiteral("no ACK to HLO within %1 ms").arg(step.timeoutMs));
    } else if (timedOut) {
        // Here the expiry ended a pause; with a HLO open it would have meant a missing ACK. The
        // literal is four bytes long, its NUL closing the packet.
        m_current->socket->write(QByteArrayLiteral("HLO\0"));
        m_current->socket->flush();
        m_heartbeatSent = true;
        armWait(step.timeoutMs);
    } else if (!m_timer.isActive()) {
        arm(step.durationMs);
    }
    return false;
}

bool ScriptedServer::checkPacket(const ScenarioStep& step, const QByteArray& packet)
{
    // The code is field 0 and counts: a packet of a code and two values has 3 fields, and 2=VALUE
    // checks the last.
    const QList<QByteArray> fields = packet.split('\t');
    QString fault;
    // Three bytes are compared, so a step's code of another length cannot match.
    if (packet.left(3) != step.code) {
        fault = QStringLiteral("the code is not \"%1\"").arg(QString::fromLatin1(step.code));
    } else if (step.fieldCount >= 0 && fields.size() != step.fieldCount) {
        fault = QStringLiteral("it has %1 fields, not %2").arg(fields.size()).arg(step.fieldCount);
    } else {
        for (const ScenarioStep::FieldCheck& check : step.checks) {
            const QByteArray actual = check.field < fields.size() ? fields[check.field] : QByteArray();
            // A missing field is a fault even when the expected value is empty.
            if (check.field >= fields.size() || actual != check.value) {
                fault = check.field >= fields.size() ? QStringLiteral("it has no field %1").arg(check.field)
                                                     : QStringLiteral("field %1 is \"%2\", not \"%3\"")
                                                           .arg(check.field)
                                                           .arg(shown(actual), shown(check.value));
                break;
            }
        }
    }
    if (fault.isEmpty())
        return true;
    fail(QStringLiteral("got \"%1\": %2").arg(shown(packet), fault));
    return false;
}

void ScriptedServer::writeNextPiece(const ScenarioStep& step)
{
    // Pieces beyond the listed sizes take whatever is left in one write.
    const qsizetype left = m_outgoing.size() - m_written;
    // Ten bytes with pieces=3,4 leave as 3, 4 and 3; with pieces=3,20 as 3 and 7, because a size
    // is cut to what is left.
    const qsizetype count =
        std::min(m_piece < step.pieces.size() ? qsizetype(step.pieces[m_piece]) : left, left);
    m_current->socket->write(m_outgoing.constData() + m_written, count);
    // Hands the piece to the system now; otherwise Qt could join it with the next one in its
    // buffer.
    m_current->socket->flush();
    m_written += count;
    ++m_piece;
}

// For pauses, which run on real time alone.
void ScriptedServer::arm(int ms)
{
    m_clientWait = false;
    m_timer.start(ms);
}

// For waits on the client, which onTimer() may extend by the client's clock. The flag is set after
// arm(), which clears it.
void ScriptedServer::armWait(int ms)
{
    arm(ms);
    m_clientWait = true;
    m_waitFromMs = m_clientMs ? m_clientMs() : 0;
    m_waitMs = ms;
}

void ScriptedServer::nextStep()
{
    // A timeout left over from the finished step would otherwise expire during the next one.
    m_timer.stop();
    m_timerFired = false;
    m_written = 0;
    m_piece = 0;
    m_heartbeatSent = false;
    ++m_step;
}

// m_step stays on the failed step, whose number and source go into the message. Callers must
// return false afterwards, or advance() would move on a step.
void ScriptedServer::fail(const QString& message)
{
    m_timer.stop();
    m_running = false;
    const ScenarioStep& step = m_steps[m_step];
    m_outcome = {
        true, false, int(m_step) + 1, step.line,
        QStringLiteral("step %1 (line %2: %3): %4").arg(m_step + 1).arg(step.line).arg(step.source, message)};
    emit finished(false);
}
