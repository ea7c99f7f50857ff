/*
 * Answers HTTP requests on a loopback port with a WAV tone built in memory. The constructor
 * synthesises the tone once, starts listening and connects the handlers. Each connection gathers
 * bytes until the blank line that ends the headers, then gets one answer chosen by its request
 * line and is closed. The handlers run from Qt's event loop, so nothing is answered while that
 * loop is blocked.
 */
#include "console/tonewebserver.h"

#include <QTcpSocket>
#include <QtEndian>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

template <typename T> void appendLittleEndian(QByteArray& bytes, T value)
{
    char raw[sizeof(T)];
    qToLittleEndian(value, raw);
    bytes.append(raw, sizeof(T));
}

QByteArray response(const QByteArray& status, const QByteArray& body)
{
    return "HTTP/1.0 " + status +
           "\r\nContent-Type: audio/wav\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// Two seconds of 440 Hz, 8 kHz mono 16-bit PCM.
QByteArray toneWav()
{
    constexpr quint32 kRate = 8000;
    QByteArray pcm;
    for (quint32 i = 0; i < 2 * kRate; ++i)
        appendLittleEndian(pcm, qint16(8000 * std::sin(2 * std::numbers::pi * 440 * i / kRate)));
    QByteArray wav("RIFF");
    // Counts the bytes after this field: 4 for "WAVE", 24 for the fmt chunk, 8 for the data
    // header, then the samples. Here 36 + 32000 = 32036.
    appendLittleEndian(wav, quint32(36 + pcm.size()));
    wav += "WAVEfmt ";
    appendLittleEndian(wav, quint32(16));
    appendLittleEndian(wav, quint16(1)); // PCM
    appendLittleEndian(wav, quint16(1)); // mono
    appendLittleEndian(wav, kRate);
    appendLittleEndian(wav, kRate * 2);
    appendLittleEndian(wav, quint16(2));
    appendLittleEndian(wav, quint16(16));
    wav += "data";
    appendLittleEndian(wav, quint32(pcm.size()));
    return wav + pcm;
}

} // namespace

ToneWebServer::ToneWebServer() : m_tone(toneWav())
{
    // With no port given the system picks a free one, which url() reads back.
    m_server.listen(QHostAddress::LocalHost);
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
        QTcpSocket* socket = m_server.nextPendingConnection();
        // Headers may arrive over several reads, so the buffer must outlive each readyRead call.
        auto received = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
            *received += socket->readAll();
            if (!received->contains("\r\n\r\n"))
                return;
            const QByteArray requestLine = received->left(received->indexOf("\r\n"));
            m_requests.append(requestLine);
            // The trailing space ends the path, so "/tone.wavx" gets 404.
            socket->write(requestLine.startsWith("GET /tone.wav ") ? response("200 OK", m_tone)
                                                                   : response("404 Not Found", {}));
            socket->disconnectFromHost();
        });
    });
}

QUrl ToneWebServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}
