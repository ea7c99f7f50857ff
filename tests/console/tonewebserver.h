#pragma once

#include <QByteArray>
#include <QTcpServer>
#include <QUrl>

// A web server on loopback that serves one short WAV tone at "/tone.wav" and answers 404 to
// anything else: real playback over http without a network.
class ToneWebServer
{
public:
    ToneWebServer();

    QUrl url(const QString& path = QStringLiteral("/tone.wav")) const;
    // The request lines seen so far.
    const QList<QByteArray>& requests() const { return m_requests; }

private:
    QTcpServer m_server;
    QByteArray m_tone;
    QList<QByteArray> m_requests;
};
