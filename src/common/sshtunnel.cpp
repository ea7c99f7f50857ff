/*
 * Brings up two independent SSH tunnels, one for the main server and one for the SQL server, each
 * held by a separate helper process. A configure call settles the local port first, because the
 * tunnel's title contains it, and then looks for a live helper under that title. Only when none
 * answers does it launch one and start a wait. A timer per tunnel then polls until the helper
 * answers, ends or runs out of time, and the poll method records a success in the shared settings
 * before it emits the signal.
 */
#include "common/sshtunnel.h"

#include "common/appstate.h"
#include "common/clock.h"
#include "common/eventlog.h"
#include "common/fileexists.h"
#include "common/launcher.h"
#include "common/prompt.h"
#include "common/sshhelper.h"

#include <QHostAddress>
#include <QTcpServer>

#include <cerrno>
#include <csignal>

namespace {

const QString kSshSection = QStringLiteral("ssh");
// Follows a title, hence the leading space; the callers append a 0 where the success messages show
// the process id.
const QString kFailed = QStringLiteral(" is not running, SSH launch failed, ");

// Signal 0 delivers nothing and only tests that the process exists. EPERM means that it exists but
// may not be signalled, so it counts as alive. The pid must be positive, as kill takes 0 and
// negative numbers for process groups.
bool processAlive(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

} // namespace

// Tries at most two candidates: the stored port, then 0, which lets the system choose. If another
// program holds a stored 5000, the first listen fails, candidate becomes 0 and the second listen
// yields, say, 41873. If ownPort is 5000 too, the port counts as held by this process's own tunnel
// and 5000 is returned. A result of 0 means that no port could be had.
qint32 getPortToUse(EventLog& log, const qint32& storedPort, const qint32& ownPort)
{
    qint32 candidate = 0;
    if (storedPort != 0) {
        candidate = storedPort;
        log.Writelog(QStringLiteral("getPortToUse, use exising PORT ") + QString::number(candidate));
    }
    for (;;) {
        // The range is tested before the cast, since quint16 would turn 70000 into 4464 and probe
        // a different port.
        QTcpServer probe;
        // The tunnels listen on the loopback address, so that is where the port must be free.
        if (candidate >= 0 && candidate <= 65535 &&
            probe.listen(QHostAddress::LocalHost, quint16(candidate))) {
            // The port is read before close(), after which serverPort() gives 0. The probe has to
            // let go of it because the helper, another process, is to listen there.
            const qint32 port = probe.serverPort();
            probe.close();
            log.Writelog(QStringLiteral("getPortToUse, use local PORT ") + QString::number(port));
            return port;
        }
        log.Writelog(QStringLiteral("getPortToUse, Existing PORT ") + QString::number(candidate) +
                     QStringLiteral(" is in use"));
        if (candidate != 0 && ownPort == candidate) {
            log.Writelog(QStringLiteral("getPortToUse, and it was me !"));
            return ownPort;
        }
        // Port 0 failing means no port can be had at all: trying again would never end.
        if (candidate == 0)
            return 0;
        candidate = 0;
    }
}

// Both timers repeat every kPollMs once started, and only beginWait starts them. The state is held
// by reference, so it must outlive this object.
mod_ssh::mod_ssh(AppState& state, KeyWriter writeKey, QObject* parent)
    : QObject(parent), m_state(state), m_writeKey(std::move(writeKey))
{
    m_main.timer.setInterval(kPollMs);
    m_sql.timer.setInterval(kPollMs);
    connect(&m_main.timer, &QTimer::timeout, this, &mod_ssh::pollMain);
    connect(&m_sql.timer, &QTimer::timeout, this, &mod_ssh::pollSql);
}

QString mod_ssh::helperPath() const
{
    return m_state.programFolder + QLatin1Char('/') + QLatin1String(ssh_helper::kProgramName);
}

// The busy test comes before any change, so a call during a wait leaves the port and the running
// flag alone. After it, running is cleared and set again only once a helper has been found, so a
// failed or pending start reads as 0.
void mod_ssh::configure_ssh()
{
    EventLog& log = *m_state.log;
    ssh_settings& ssh = m_state.appSettings.ssh;
    if (m_main.active) {
        log.Writelog(QStringLiteral("configure_ssh() BUSY"));
        return;
    }
    log.Writelog(QStringLiteral("configure_ssh()"));
    ssh.running = 0;

    if (!is_file(log, helperPath())) {
        const QString text = helperPath() + QStringLiteral(" is missing, SSH disabled");
        log.Writelog(text);
        ssh.enabled = false;
        m_state.prompt->inform(Prompt::Icon::Critical, QStringLiteral("SSH Failure"), text);
        emit mainTunnelFinished(false);
        return;
    }

    // port_in_use is the port of the tunnel that pollMain last saw come up; with it, a port that
    // is taken by that tunnel is kept instead of replaced. The result is stored, so the next call
    // tries it first.
    ssh.randomPort = getPortToUse(log, ssh.randomPort, ssh.port_in_use);
    m_writeKey(kSshSection, QStringLiteral("randomPort"), QString::number(ssh.randomPort));
    // The login request now points at the local end of the tunnel, while server_ip still names the
    // remote host for the title and the launch.
    m_state.login_request.server_port = QString::number(ssh.randomPort);
    log.Writelog(QStringLiteral("configure_ssh() RANDOM PORT = ") + QString::number(ssh.randomPort));

    const QString host = m_state.login_request.server_ip.trimmed();
    const QString title =
        ssh_helper::tunnelTitle(host, ssh.rport.trimmed(), m_state.login_request.server_port.trimmed());
    // The title holds the host, the remote port and the local port, so a helper is reused only
    // when all three agree.
    if (const qint64 pid = ssh_helper::findHelper(title)) {
        log.Writelog(title + QStringLiteral(" is running, ") + QString::number(pid));
        ssh.running = 1;
        emit mainTunnelFinished(true);
        return;
    }
    log.Writelog(title + QStringLiteral(" not running"));

    qint64 pid = 0;
    // Success here means only that the process has started. Whether the tunnel is up is settled by
    // the polling, which also needs this pid to notice an early end.
    if (!launch(host, ssh.rport.trimmed(), ssh.tunnel_user, ssh.password, ssh.randomPort, &pid)) {
        log.Writelog(title + kFailed + QLatin1Char('0'));
        emit mainTunnelFinished(false);
        return;
    }
    log.Writelog(QStringLiteral("waiting for ") + title);
    beginWait(m_main, title, ssh.randomPort, pid, kMainWaitMs);
}

// Takes the same path as configure_ssh with its own wait, port and signal, so both tunnels can be
// pending at once. The SSH user is the SQL Server login's uid, and no running flag is kept.
void mod_ssh::configure_ssh_sqlserver()
{
    EventLog& log = *m_state.log;
    SSH_SQL_record& tunnel = m_state.appSettings.SSH_SQL;
    if (tunnel.ssh_host.isEmpty()) {
        log.Writelog(QStringLiteral(
            "configure_ssh_sqlserver() appSettings.SSH_SQL.ssh_host is EMPTY, cannot launch SSH tunnel"));
        emit sqlTunnelFinished(false);
        return;
    }
    if (m_sql.active) {
        log.Writelog(QStringLiteral("configure_ssh_sqlserver() BUSY"));
        return;
    }
    if (!is_file(log, helperPath())) {
        m_state.prompt->inform(Prompt::Icon::Critical, QStringLiteral("SSH Failure"),
                               QLatin1String(ssh_helper::kProgramName) +
                                   QStringLiteral(" is missing, SSH disabled"));
        return;
    }

    tunnel.randomPort_sql = getPortToUse(log, tunnel.randomPort_sql, tunnel.sql_port_in_use);
    m_writeKey(kSshSection, QStringLiteral("randomPort_sql"), QString::number(tunnel.randomPort_sql));

    const QString title =
        ssh_helper::tunnelTitle(tunnel.ssh_host, tunnel.ssh_rport, QString::number(tunnel.randomPort_sql));
    if (const qint64 pid = ssh_helper::findHelper(title)) {
        log.Writelog(title + QStringLiteral(" is running, ") + QString::number(pid));
        emit sqlTunnelFinished(true);
        return;
    }
    log.Writelog(title + QStringLiteral(" not running"));

    qint64 pid = 0;
    if (!launch(tunnel.ssh_host, tunnel.ssh_rport, m_state.appSettings.sql_server.uid, tunnel.ssh_password,
                tunnel.randomPort_sql, &pid)) {
        log.Writelog(title + kFailed + QLatin1Char('0'));
        emit sqlTunnelFinished(false);
        return;
    }
    beginWait(m_sql, title, tunnel.randomPort_sql, pid, kSqlWaitMs);
}

// Checks each value from the server before it is put on the command line and refuses the launch if
// one fails. Both tunnels use the SSH port of the main settings.
bool mod_ssh::launch(const QString& host, const QString& remotePort, const QString& user,
                     const QString& password, qint32 localPort, qint64* pid)
{
    EventLog& log = *m_state.log;
    const AppSettings& s = m_state.appSettings;
    const QString localText = QString::number(localPort);
    const QString sshPort = QString::number(s.ssh.ssh_port);
    if (!ssh_helper::validHost(host) || !ssh_helper::validPort(remotePort) || !ssh_helper::validUser(user) ||
        !ssh_helper::validPort(localText) || !ssh_helper::validPort(sshPort)) {
        log.Writelog(QStringLiteral("mod_ssh: tunnel host, port or user is not valid, SSH launch refused"));
        return false;
    }
    log.Writelog(QStringLiteral("launching ") + helperPath());

    Launcher::Request request;
    request.program = helperPath();
    request.workingDirectory = m_state.programFolder;
    // The file name is joined to SysPath without a separator, so SysPath must end with "/".
    request.arguments = {QStringLiteral("/host=") + host,
                         QStringLiteral("/rport=") + remotePort,
                         QStringLiteral("/user=") + user,
                         QStringLiteral("/lport=") + localText,
                         QStringLiteral("/sshport=") + sshPort,
                         QStringLiteral("/knownhosts=") + s.SysPath + QStringLiteral("known_hosts"),
                         QStringLiteral("/log=") + s.LogPath};
    if (m_state.roaming_profile)
        request.arguments << QStringLiteral("/-roamingprofile");
    request.extraEnvironment.insert(QLatin1String(ssh_helper::kPasswordVariable), password);
    return m_state.launcher->startDetached(request, pid) == Launcher::Start::Started;
}

// The deadline is an absolute reading of the monotonic clock: a main wait begun at 50000 ends
// after 65000. The first look comes one poll interval after the start.
void mod_ssh::beginWait(Wait& wait, const QString& title, qint32 port, qint64 pid, qint64 limitMs)
{
    wait.active = true;
    wait.title = title;
    wait.port = port;
    wait.pid = pid;
    wait.deadline = m_state.clock->monotonicMs() + limitMs;
    wait.timer.start();
}

bool mod_ssh::pollWait(Wait& wait, qint64* foundPid)
{
    // A helper that has ended will never come up: the wait stops there rather than at its limit.
    *foundPid = ssh_helper::findHelper(wait.title);
    // The wait goes on only while all three hold: no helper found, time left, launched process
    // alive. A helper found on the last look therefore still counts as success, even past the
    // deadline.
    if (*foundPid == 0 && m_state.clock->monotonicMs() <= wait.deadline && processAlive(wait.pid))
        return false;
    // The wait is closed before the caller emits its signal, so a slot may start a new attempt at
    // once instead of meeting BUSY.
    wait.timer.stop();
    wait.active = false;
    return true;
}

void mod_ssh::pollMain()
{
    qint64 pid = 0;
    if (!pollWait(m_main, &pid))
        return;
    EventLog& log = *m_state.log;
    if (pid == 0) {
        log.Writelog(m_main.title + kFailed + QLatin1Char('0'));
        emit mainTunnelFinished(false);
        return;
    }
    ssh_settings& ssh = m_state.appSettings.ssh;
    ssh.running = 1;
    // The port comes from the wait, which holds the one the helper was launched with. The next
    // getPortToUse call receives it as ownPort.
    ssh.port_in_use = m_main.port;
    log.Writelog(m_main.title + QStringLiteral(" is now running, ") + QString::number(pid));
    emit mainTunnelFinished(true);
}

void mod_ssh::pollSql()
{
    qint64 pid = 0;
    if (!pollWait(m_sql, &pid))
        return;
    if (pid == 0) {
        m_state.log->Writelog(m_sql.title + kFailed + QLatin1Char('0'));
        emit sqlTunnelFinished(false);
        return;
    }
    m_state.appSettings.SSH_SQL.sql_port_in_use = m_sql.port;
    m_state.log->Writelog(m_sql.title + QStringLiteral(" is now running, ") + QString::number(pid));
    emit sqlTunnelFinished(true);
}
