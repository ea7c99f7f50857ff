#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace testing_support {

// A free TCP port on 127.0.0.1 at the moment of asking.
quint16 freeLocalPort();

// A real outside server for the length of one test or suite, started by a fixture script under
// tests/fixtures and stopped by its process id. available() is false when this machine cannot
// host it (the test then skips).
class FixtureServer
{
public:
    // A server without a secret passes no secret variable.
    FixtureServer(QString script, QString folder, QString secretVariable = QString(),
                  QString secret = QString());
    ~FixtureServer();
    FixtureServer(const FixtureServer&) = delete;
    FixtureServer& operator=(const FixtureServer&) = delete;

    bool available() const { return m_available; }
    quint16 port() const { return m_port; }

protected:
    // The exit code of the script; stdin is fed to it.
    int run(const QStringList& arguments, const QByteArray& input = QByteArray()) const;
    void start(const QStringList& extra);
    const QString& folder() const { return m_folder; }

private:
    QString m_script;
    QString m_folder;
    QString m_secretVariable;
    QString m_secret;
    quint16 m_port;
    bool m_available = false;
};

// PostgreSQL with password logins for role, holding the databases "KV_SYSTEM" and "KV_CORE".
class PostgresServer : public FixtureServer
{
public:
    PostgresServer(const QString& folder, const QString& role, const QString& password);
    // Runs SQL in database as the role; false when psql reported an error.
    bool sql(const QString& database, const QByteArray& statements) const;
};

// OpenSSH's sshd with a local account user that logs in with password.
class SshServer : public FixtureServer
{
public:
    SshServer(const QString& folder, const QString& user, const QString& password);
    void restartWithNewKey();

private:
    QString m_user;
};

// aiosmtpd keeping each accepted mail in the folder as mail<N>.json: "from" and "to" (the
// envelope), "commands" (["STARTTLS", "MAIL"] when the session took TLS before MAIL FROM, else
// ["MAIL"]), "headers" ([name, value] pairs), "multipart" and "body" (the decoded text). The
// mode makes it refuse: "rcpt550" every recipient, "data554" every mail after its data; or stall:
// "silent" accepts connections and never answers, "nodot" takes a mail and never answers its
// final dot (writing the file "dot" in the folder once it holds one); "starttls" offers STARTTLS
// and "smtps" speaks TLS at once, both with a self-made certificate; "ok" takes everything.
class SmtpServer : public FixtureServer
{
public:
    SmtpServer(const QString& folder, const QString& mode = QStringLiteral("ok"));
    // The n-th accepted mail, from 1; empty when there is none.
    QJsonObject mail(int n) const;
    int mails() const;
};

} // namespace testing_support
