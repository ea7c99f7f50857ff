/*
 * Opens one SSH local forward by running the system's ssh client and watches it until it ends. The
 * options are read and checked first, and the helper copies its settings from them. After start
 * the event loop drives the rest: a timer looks in the kernel's tables until ssh itself listens on
 * the local port, only then does the marker begin to answer, and ssh's error output is turned into
 * log lines. When ssh ends, by itself or through stop, sshFinished closes the marker before it
 * emits finished.
 */
#include "tunnelhelper.h"

#include "common/cp1252.h"
#include "common/sshhelper.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>

namespace {

// True when the process pid holds a listening TCP socket on 127.0.0.1:port: only then does
// the forward exist, and it is ssh's own rather than another program's.
bool forwardListening(qint64 pid, const QString& port)
{
    // Works in two steps, as the table names no process: first collect the inodes of sockets
    // listening on the address, then look for one of them among the descriptors of pid. A pid of
    // 0, which QProcess gives when nothing runs, counts as not listening.
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (pid <= 0 || !table.open(QIODevice::ReadOnly))
        return false;
    // The table shows the address in hex with its bytes reversed, and the port as four upper-case
    // hex digits: port 8080 is looked up as 0100007F:1F90.
    const QString local = QStringLiteral("0100007F:%1").arg(port.toInt(), 4, 16, QLatin1Char('0')).toUpper();
    QStringList inodes;
    table.readLine();
    while (!table.atEnd()) {
        const QStringList fields = QString::fromLatin1(table.readLine()).simplified().split(QLatin1Char(' '));
        // Field 1 is the local address, field 3 the state, where 0A means listening, and field 9
        // the inode. An established connection on the same port therefore does not count.
        if (fields.size() > 9 && fields.at(1) == local && fields.at(3) == QLatin1String("0A"))
            inodes << QStringLiteral("socket:[%1]").arg(fields.at(9));
    }
    if (inodes.isEmpty())
        return false;
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
    // The links point at names such as socket:[12345], which exist nowhere as files; without
    // QDir::System such dangling links would be left out of the list.
    for (const QFileInfo& entry : descriptors.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        if (inodes.contains(entry.symLinkTarget().section(QLatin1Char('/'), -1)) ||
            inodes.contains(QFile::symLinkTarget(entry.filePath()).section(QLatin1Char('/'), -1)))
            return true;
    }
    return false;
}

} // namespace

bool parseTunnelOptions(const QStringList& arguments, TunnelOptions& options, QString* error)
{
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("/-roamingprofile"))
            continue; // the folders arrive as paths; the profile kind changes nothing here
        // The first equals sign splits the argument, so a value may hold further ones. Without
        // any, left(-1) gives the whole argument as the name, and the check below refuses it even
        // if the name is known.
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const QString name = argument.left(equals);
        const QString value = equals < 0 ? QString() : argument.mid(equals + 1);
        QString* field = name == QLatin1String("/host")         ? &options.host
                         : name == QLatin1String("/rport")      ? &options.remotePort
                         : name == QLatin1String("/user")       ? &options.user
                         : name == QLatin1String("/lport")      ? &options.localPort
                         : name == QLatin1String("/sshport")    ? &options.sshPort
                         : name == QLatin1String("/knownhosts") ? &options.knownHosts
                         : name == QLatin1String("/log")        ? &options.logFolder
                                                                : nullptr;
        // On failure the options read so far stay filled in. main still builds its helper from
        // them, so the error reaches the log file if /log came before the bad argument, and stderr
        // otherwise.
        if (!field || equals < 0) {
            *error = QStringLiteral("unknown argument ") + argument;
            return false;
        }
        *field = value;
    }
    if (!ssh_helper::validHost(options.host) || !ssh_helper::validPort(options.remotePort) ||
        !ssh_helper::validPort(options.localPort) || !ssh_helper::validPort(options.sshPort) ||
        !ssh_helper::validUser(options.user)) {
        *error = QStringLiteral("host, port or user is not valid");
        return false;
    }
    // An empty path counts as relative, so a missing /knownhosts ends here too.
    if (!QFileInfo(options.knownHosts).isAbsolute()) {
        *error = QStringLiteral("no known hosts file");
        return false;
    }
    return true;
}

TunnelHelper::TunnelHelper(TunnelOptions options, QByteArray password, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_password(std::move(password))
{
    // Built from m_options, since the parameter has been moved from. start and checkForward both
    // derive the marker from this title, so it must not change afterwards.
    m_title = ssh_helper::tunnelTitle(m_options.host, m_options.remotePort, m_options.localPort);
    m_poll.setInterval(100);
    connect(&m_poll, &QTimer::timeout, this, &TunnelHelper::checkForward);
    connect(&m_ssh, &QProcess::readyReadStandardError, this, &TunnelHelper::readSshErrors);
    connect(&m_ssh, &QProcess::finished, this, [this](int exitCode) { sshFinished(exitCode); });
    connect(&m_marker, &QLocalServer::newConnection, this, [this] {
        // A caller only wants to know that this helper lives; it learns that on connecting.
        while (QLocalSocket* socket = m_marker.nextPendingConnection()) {
            socket->close();
            socket->deleteLater();
        }
    });
}

TunnelHelper::~TunnelHelper()
{
    m_password.fill('\0');
}

void TunnelHelper::log(const QString& text) const
{
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) +
                         QLatin1Char('\t') + text;
    // The folder is joined to the name as it stands, so it has to end in a separator. The file is
    // opened anew for each line, and a line that cannot go there goes to stderr.
    QFile file(m_options.logFolder + QStringLiteral("qdx_ssh.log"));
    if (m_options.logFolder.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        return;
    }
    file.write(cp1252::fromUnicode(line) + "\r\n");
}

QStringList TunnelHelper::sshArguments() const
{
    const auto option = [](const QString& text) { return QStringList{QStringLiteral("-o"), text}; };
    QStringList arguments{
        QStringLiteral("-F"),
        QStringLiteral("/dev/null"),
        QStringLiteral("-N"),
        QStringLiteral("-T"),
        QStringLiteral("-p"),
        m_options.sshPort,
        QStringLiteral("-l"),
        m_options.user,
        QStringLiteral("-L"),
        QStringLiteral("127.0.0.1:%1:127.0.0.1:%2").arg(m_options.localPort, m_options.remotePort)};
    // A host seen for the first time is recorded; a host whose key has changed is refused.
    arguments << option(QStringLiteral("StrictHostKeyChecking=accept-new"))
              << option(QStringLiteral("UserKnownHostsFile=") + m_options.knownHosts)
              << option(QStringLiteral("GlobalKnownHostsFile=/dev/null"))
              << option(QStringLiteral("HashKnownHosts=no")) << option(QStringLiteral("UpdateHostKeys=no"))
              << option(QStringLiteral("ExitOnForwardFailure=yes"))
              << option(QStringLiteral("PubkeyAuthentication=no"))
              << option(QStringLiteral("PreferredAuthentications=password,keyboard-interactive"))
              << option(QStringLiteral("NumberOfPasswordPrompts=1"))
              << option(QStringLiteral("ConnectTimeout=10"))
              << option(QStringLiteral("ServerAliveInterval=15"))
              << option(QStringLiteral("ServerAliveCountMax=3")) << QStringLiteral("--") << m_options.host;
    return arguments;
}

bool TunnelHelper::start()
{
    if (const qint64 other = ssh_helper::findHelper(m_title)) {
        log(QStringLiteral("qdx_ssh: ") + m_title + QStringLiteral(" is already running, ") +
            QString::number(other));
        return false;
    }
    // Checked before ssh is started, because a tunnel without a marker would only be torn down
    // again in checkForward.
    if (ssh_helper::markerPath(m_title).isEmpty()) {
        log(QStringLiteral("qdx_ssh: no private runtime folder, tunnel ") + m_title +
            QStringLiteral(" not opened"));
        return false;
    }
    const QString ssh = QStandardPaths::findExecutable(QStringLiteral("ssh"));
    if (ssh.isEmpty()) {
        log(QStringLiteral("qdx_ssh: the OpenSSH client (ssh) is not installed"));
        return false;
    }

    // ssh asks this program for the password (see main); the password stays in environments,
    // which only this user can read, and never appears on a command line.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QLatin1String(ssh_helper::kPasswordVariable));
    environment.insert(QStringLiteral("SSH_ASKPASS"), QCoreApplication::applicationFilePath());
    // Makes ssh use the askpass program even when it has a terminal to prompt on.
    environment.insert(QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("force"));
    environment.insert(QLatin1String(kAskpassVariable), QString::fromLocal8Bit(m_password));
    m_ssh.setProcessEnvironment(environment);
    m_ssh.setProgram(ssh);
    m_ssh.setArguments(sshArguments());
    m_ssh.setStandardInputFile(QProcess::nullDevice());
    m_ssh.setStandardOutputFile(QProcess::nullDevice());
    // The tunnel must not outlive its helper, however the helper ends.
    m_ssh.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });

    log(QStringLiteral("qdx_ssh: opening ") + m_title + QStringLiteral(" through ") + m_options.user +
        QLatin1Char('@') + m_options.host + QStringLiteral(" port ") + m_options.sshPort);
    m_ssh.start();
    // A program that fails to start never emits QProcess::finished, so this failure is reported by
    // the return value instead of the finished signal.
    if (!m_ssh.waitForStarted(5000)) {
        log(QStringLiteral("qdx_ssh: ssh could not be started: ") + m_ssh.errorString());
        return false;
    }
    m_poll.start();
    return true;
}

void TunnelHelper::stop()
{
    m_poll.stop();
    // With no process there will be no QProcess::finished to pass on, so the signal is emitted
    // here; otherwise main's event loop would go on.
    if (m_ssh.state() == QProcess::NotRunning) {
        emit finished(0);
        return;
    }
    m_ssh.terminate();
    // Blocks for up to three seconds. If ssh ends in that time, sshFinished has already run when
    // this returns; after kill it runs later, from the event loop.
    if (!m_ssh.waitForFinished(3000))
        m_ssh.kill();
}

void TunnelHelper::checkForward()
{
    if (!forwardListening(m_ssh.processId(), m_options.localPort))
        return;
    // The forward is looked for only until it is first seen; from then on the end of ssh is what
    // ends the tunnel.
    m_poll.stop();
    const QString marker = ssh_helper::markerPath(m_title);
    // Only a stale file can be there: a live helper of this title would have answered in start.
    QLocalServer::removeServer(marker);
    // Has to be set before listen, which creates the socket with these access rights.
    m_marker.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_marker.listen(marker)) {
        log(QStringLiteral("qdx_ssh: tunnel ") + m_title + QStringLiteral(" is up but its marker failed: ") +
            m_marker.errorString());
        stop();
        return;
    }
    log(QStringLiteral("qdx_ssh: tunnel ") + m_title + QStringLiteral(" is up, process ") +
        QString::number(QCoreApplication::applicationPid()));
}

void TunnelHelper::readSshErrors()
{
    // Output arrives in arbitrary pieces, so an unfinished line waits in m_errors for its newline:
    // after "ab\ncd" the line "ab" is handled and "cd" is kept.
    m_errors += m_ssh.readAllStandardError();
    qsizetype end = 0;
    while ((end = m_errors.indexOf('\n')) >= 0) {
        const QString line = QString::fromLocal8Bit(m_errors.left(end)).trimmed();
        m_errors.remove(0, end + 1);
        // Drops blank lines and the rows of @ signs with which ssh frames its warnings.
        if (line.isEmpty() || line.count(QLatin1Char('@')) == line.size())
            continue;
        const QString where = m_options.host + QStringLiteral(" port ") + m_options.sshPort;
        if (line.contains(QLatin1String("Permanently added"))) {
            log(QStringLiteral("qdx_ssh: first contact with ") + where +
                QStringLiteral(", host key accepted and added to ") + m_options.knownHosts);
        } else if (line.contains(QLatin1String("REMOTE HOST IDENTIFICATION HAS CHANGED"))) {
            // From here on the rest of ssh's long warning is left out of the log, as the one line
            // below replaces it.
            m_hostKeyChanged = true;
            log(QStringLiteral("qdx_ssh: HOST KEY CHANGED for ") + where + QStringLiteral(", tunnel ") +
                m_title + QStringLiteral(" refused; check the key against ") + m_options.knownHosts);
        } else if (!m_hostKeyChanged) {
            log(QStringLiteral("qdx_ssh: ssh: ") + line);
        }
    }
}

void TunnelHelper::sshFinished(int exitCode)
{
    // The poll still runs if ssh ended before the forward came up, for instance on a wrong
    // password.
    m_poll.stop();
    m_marker.close();
    log(QStringLiteral("qdx_ssh: tunnel ") + m_title + QStringLiteral(" ended, ssh exit code ") +
        QString::number(exitCode));
    // Other exit codes are folded into 1, so ssh's 255 makes this program exit with 1; main keeps
    // 2 for bad arguments.
    emit finished(exitCode == 0 ? 0 : 1);
}
