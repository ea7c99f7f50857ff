/*
 * Runs outside servers for tests through fixture scripts, each called with a verb, the server's
 * folder and further arguments. The base class picks the port, passes the secret and judges a call
 * by its exit code; the derived constructors start their server and the base destructor stops it.
 * Later calls reach the same server through its folder.
 */
#include "servers.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpServer>

namespace testing_support {

quint16 freeLocalPort()
{
    // Port 0 lets the system choose. The probe stops listening when it goes out of scope, which
    // leaves the port for the server to bind.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

FixtureServer::FixtureServer(QString script, QString folder, QString secretVariable, QString secret)
    : m_script(QStringLiteral(DV_TEST_SCRIPTS "/") + script), m_folder(std::move(folder)),
      m_secretVariable(std::move(secretVariable)), m_secret(std::move(secret)), m_port(freeLocalPort())
{
}

// Runs whether or not the start succeeded, and its exit code is not looked at.
FixtureServer::~FixtureServer()
{
    run({QStringLiteral("stop"), m_folder});
}

int FixtureServer::run(const QStringList& arguments, const QByteArray& input) const
{
    QProcess script;
    // The secret travels in the environment, never on a command line.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!m_secretVariable.isEmpty())
        environment.insert(m_secretVariable, m_secret);
    script.setProcessEnvironment(environment);
    script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    script.start(m_script, arguments);
    script.write(input);
    // Ends the script's standard input, so that a script reading statements from it sees their end
    // instead of waiting for more.
    script.closeWriteChannel();
    // The scripts bound their waits for their servers themselves (pg_ctl waits up to 60 s for a
    // start), so the script's own end is the bound.
    script.waitForFinished(-1);
    // A script that crashed gives -1, which start() and sql() take as a failure like any code but
    // 0.
    return script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1;
}

void FixtureServer::start(const QStringList& extra)
{
    m_available = run(QStringList{QStringLiteral("start"), m_folder, QString::number(m_port)} + extra) == 0;
}

PostgresServer::PostgresServer(const QString& folder, const QString& role, const QString& password)
    : FixtureServer(QStringLiteral("postgres_fixture.sh"), folder, QStringLiteral("PG_FIXTURE_PASSWORD"),
                    password)
{
    start({role});
}

bool PostgresServer::sql(const QString& database, const QByteArray& statements) const
{
    return run({QStringLiteral("sql"), folder(), database}, statements) == 0;
}

SshServer::SshServer(const QString& folder, const QString& user, const QString& password)
    : FixtureServer(QStringLiteral("sshd_fixture.sh"), folder, QStringLiteral("SSHD_FIXTURE_PASSWORD"),
                    password),
      m_user(user)
{
    start({user});
}

void SshServer::restartWithNewKey()
{
    // The server is down while its key changes, then comes back on the same port, as m_port is
    // chosen only at construction. available() then tells of this last start.
    run({QStringLiteral("stop"), folder()});
    run({QStringLiteral("rekey"), folder()});
    start({m_user});
}

SmtpServer::SmtpServer(const QString& folder, const QString& mode)
    : FixtureServer(QStringLiteral("smtp_fixture.sh"), folder)
{
    start({mode});
}

QJsonObject SmtpServer::mail(int n) const
{
    QFile file(folder() + QStringLiteral("/mail%1.json").arg(n));
    // A file that is missing or holds no JSON object gives an empty object.
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

int SmtpServer::mails() const
{
    return int(QDir(folder()).entryList({QStringLiteral("mail*.json")}, QDir::Files).size());
}

} // namespace testing_support
