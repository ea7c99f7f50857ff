#include "connection/serversocket.h"

#include <QDeadlineTimer>
#include <QSignalBlocker>
#include <QTcpSocket>

#include <cerrno>
#include <poll.h>

namespace {

constexpr int kShortestWaitMs = 1;

} // namespace

TcpServerSocket::TcpServerSocket(QObject* parent) : QObject(parent), m_socket(new QTcpSocket(this))
{
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        m_errored = false;
        if (m_events.connected)
            m_events.connected();
    });
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        if (m_events.peerClosed)
            m_events.peerClosed();
    });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // The peer's close is reported once, by disconnected().
        if (error == QAbstractSocket::RemoteHostClosedError)
            return;
        m_errored = true;
        if (m_events.error)
            m_events.error(int(error), m_socket->errorString());
    });
    connect(m_socket, &QTcpSocket::readyRead, this, [this] {
        if (m_events.dataArrived)
            m_events.dataArrived();
    });
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this](qint64) {
        if (m_socket->bytesToWrite() == 0 && m_events.sendComplete)
            m_events.sendComplete();
    });
}

TcpServerSocket::~TcpServerSocket()
{
    const QSignalBlocker blocker(m_socket);
    m_socket->abort();
}

void TcpServerSocket::setEvents(Events events)
{
    m_events = std::move(events);
}

int TcpServerSocket::state() const
{
    switch (m_socket->state()) {
    case QAbstractSocket::UnconnectedState:
        return m_errored ? Error : Closed;
    case QAbstractSocket::HostLookupState:
        return ResolvingHost;
    case QAbstractSocket::ConnectingState:
        return Connecting;
    case QAbstractSocket::ConnectedState:
        return Connected;
    case QAbstractSocket::BoundState:
        return Open;
    case QAbstractSocket::ListeningState:
        return Listening;
    case QAbstractSocket::ClosingState:
        return PeerClosing;
    }
    return Closed;
}

void TcpServerSocket::setRemote(const QString& host, quint16 port)
{
    m_host = host;
    m_port = port;
}

QString TcpServerSocket::remoteHost() const
{
    return m_host;
}

quint16 TcpServerSocket::remotePort() const
{
    return m_port;
}

QString TcpServerSocket::remoteHostIP() const
{
    return m_socket->peerAddress().toString();
}

QString TcpServerSocket::localAddress() const
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return QString();
    return m_socket->localAddress().toString();
}

void TcpServerSocket::connectToRemote()
{
    m_errored = false;
    m_socket->connectToHost(m_host, m_port);
}

void TcpServerSocket::close()
{
    // Our own close must not look like the peer's: no event is raised for it.
    const QSignalBlocker blocker(m_socket);
    m_socket->abort();
    m_errored = false;
}

bool TcpServerSocket::send(const QByteArray& bytes)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    return m_socket->write(bytes) == bytes.size();
}

QByteArray TcpServerSocket::readAll()
{
    // A packet's handler may have closed the socket inside the data event that reads it; a closed
    // device has nothing to give, and Qt would warn on the terminal at every such read.
    if (!m_socket->isOpen())
        return QByteArray();
    return m_socket->readAll();
}

void TcpServerSocket::connectPending()
{
    if (m_socket->state() != QAbstractSocket::ConnectingState)
        return;
    // The shortest wait that looks at all takes an attempt that has ended; one still going it ends,
    // silently, as the caller is about to. Qt reports neither as an event of the attempt's own.
    bool connected = false;
    {
        const QSignalBlocker quiet(m_socket);
        connected = m_socket->waitForConnected(kShortestWaitMs);
    }
    if (!connected)
        return;
    m_errored = false;
    if (m_events.connected)
        m_events.connected();
}

bool TcpServerSocket::receiveWithin(int waitMs)
{
    const qintptr descriptor = m_socket->socketDescriptor();
    if (descriptor < 0 || m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    QDeadlineTimer deadline(waitMs);
    pollfd readable = {int(descriptor), POLLIN, 0};
    int ready = 0;
    // A signal that comes meanwhile cuts the wait short; it goes on for the rest of its time.
    do
        ready = ::poll(&readable, 1, int(deadline.remainingTime()));
    while (ready < 0 && errno == EINTR);
    // Bytes, or the peer's close, which ends the connection once taken in; an error ends the wait.
    if (ready != 1 || !(readable.revents & POLLIN))
        return false;
    receivePending();
    return true;
}

bool TcpServerSocket::receivePending()
{
    const qintptr descriptor = m_socket->socketDescriptor();
    if (descriptor >= 0 && m_socket->state() == QAbstractSocket::ConnectedState) {
        pollfd readable = {int(descriptor), POLLIN, 0};
        // Only when bytes wait: a wait that finds none ends in a time-out, which the socket
        // reports as an error.
        if (::poll(&readable, 1, 0) == 1 && (readable.revents & POLLIN))
            m_socket->waitForReadyRead(0);
    }
    return m_socket->bytesAvailable() > 0;
}
