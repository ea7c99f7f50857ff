#pragma once

#include "reports/mailreport.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QThread;
class TransferStop;

// Hands a mail to an SMTP server, off the user-interface thread; finished comes back on the
// mailer's thread once the attempt has ended, whatever its end.
class SmtpMailer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    // One attempt at a time: a send while one runs is refused with false.
    virtual bool send(const smtp_mail& mail) = 0;
    // Gives up the attempt that runs, at once; it reports nothing more.
    virtual void abandon() = 0;

signals:
    void status(const QString& text);
    // The share of the mail sent so far, in percent.
    void progress(int percent);
    // ok, or the server's or the connection's reason.
    void finished(bool ok, const QString& reason);
};

// The mailer over libcurl: smtp and smtps only, no login, the mail's bytes sent as they are.
// "smtp://" takes TLS whenever the server offers it. Destroying it abandons the attempt, so it
// never waits on a server or a name lookup.
class CurlMailer final : public SmtpMailer
{
    Q_OBJECT

public:
    struct Timeouts
    {
        int connectMs = 30000;
        // The whole dialogue, from connecting to the server's farewell.
        int transferMs = 120000;
    };
    explicit CurlMailer(Timeouts timeouts, QObject* parent = nullptr);
    CurlMailer() : CurlMailer(Timeouts()) {}
    ~CurlMailer() override;

    bool send(const smtp_mail& mail) override;
    void abandon() override;
    bool busy() const { return m_running; }

private:
    Timeouts m_timeouts;
    std::unique_ptr<QThread> m_thread;
    std::shared_ptr<TransferStop> m_stop;
    QTimer m_deadline;
    // Reports of an attempt other than the current one are dropped.
    quint64 m_attempt = 0;
    bool m_running = false;
};
