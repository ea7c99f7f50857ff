#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QTcpSocket;

// The server socket as the connection sees it: the numbered states of the protocol's socket
// and five events. A close made by the client itself raises no event, so the peer's close and
// a socket error are the only events that reset the connection.
class ServerSocket
{
public:
    enum State
    {
        Closed = 0,
        Open = 1,
        Listening = 2,
        ConnectionPending = 3,
        ResolvingHost = 4,
        HostResolved = 5,
        Connecting = 6,
        Connected = 7,
        PeerClosing = 8,
        Error = 9,
    };

    struct Events
    {
        std::function<void()> connected;
        std::function<void()> peerClosed;
        std::function<void(int number, const QString& description)> error;
        std::function<void()> dataArrived;
        std::function<void()> sendComplete;
    };

    virtual ~ServerSocket() = default;

    virtual void setEvents(Events events) = 0;
    virtual int state() const = 0;
    virtual void setRemote(const QString& host, quint16 port) = 0;
    virtual QString remoteHost() const = 0;
    virtual quint16 remotePort() const = 0;
    // The address the remote host resolved to, empty before a connection.
    virtual QString remoteHostIP() const = 0;
    // This end's address while connected; empty where the socket cannot tell.
    virtual QString localAddress() const { return QString(); }
    // Connects to the remote host and port set last, from any free local port.
    virtual void connectToRemote() = 0;
    virtual void close() = 0;
    // False when the bytes could not be handed to the socket.
    virtual bool send(const QByteArray& bytes) = 0;
    // What has arrived and is not read yet; nothing once this end has closed the socket.
    virtual QByteArray readAll() = 0;
    // Takes in, without waiting, what the system has received for the socket and raises the data
    // event for it. True when bytes then wait unread: inside a data event no second one is
    // raised, and the running one takes them before it ends.
    virtual bool receivePending() = 0;
    // Waits up to waitMs for bytes that the system has yet to receive for the socket, takes them in
    // as receivePending does, and answers whether any came. False at once while not connected.
    virtual bool receiveWithin(int waitMs)
    {
        (void)waitMs;
        return false;
    }
    // For an attempt to connect whose time is up: takes in, without waiting, a connection the
    // system has made but not yet reported, and raises its event.
    virtual void connectPending() {}
};

class TcpServerSocket final : public QObject, public ServerSocket
{
    Q_OBJECT
public:
    explicit TcpServerSocket(QObject* parent = nullptr);
    ~TcpServerSocket() override;

    void setEvents(Events events) override;
    int state() const override;
    void setRemote(const QString& host, quint16 port) override;
    QString remoteHost() const override;
    quint16 remotePort() const override;
    QString remoteHostIP() const override;
    QString localAddress() const override;
    void connectToRemote() override;
    void close() override;
    bool send(const QByteArray& bytes) override;
    QByteArray readAll() override;
    bool receivePending() override;
    bool receiveWithin(int waitMs) override;
    void connectPending() override;

private:
    QTcpSocket* m_socket;
    Events m_events;
    QString m_host;
    quint16 m_port = 0;
    // Qt has no error state: an error leaves the socket unconnected, which reads as 9 until
    // the socket is closed or connects again.
    bool m_errored = false;
};
