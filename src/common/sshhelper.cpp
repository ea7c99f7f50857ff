/*
 * Checks hosts, ports and users, and finds the process that serves a tunnel by its title. The
 * title leads through markerPath() to a socket in a private per-user folder, and findHelper()
 * connects there and asks the kernel who listens. An empty path or a pid of 0 means there is none.
 */
#include "common/sshhelper.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ssh_helper {

// markerPath() hashes the title as it stands, so both sides must build it identically to meet at
// one socket.
QString tunnelTitle(const QString& host, const QString& remotePort, const QString& localPort)
{
    return host + QLatin1Char(':') + remotePort + QChar(0x00A6) + localPort;
}

bool validHost(const QString& host)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    // Literal addresses are taken first, since the name pattern has no colon and would refuse
    // IPv6.
    QHostAddress address;
    if (address.setAddress(host))
        return true;
    // Each label starts with a letter or digit, so a host cannot begin with a hyphen and read as
    // an option.
    static const QRegularExpression name(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,62})(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,62}))*\\.?$"));
    return name.match(host).hasMatch();
}

bool validPort(const QString& port)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!digits.match(port).hasMatch())
        return false;
    // At most five digits cannot overflow an int. "00022" passes as 22, while "0" and "65536"
    // fail.
    const int value = port.toInt();
    return value >= 1 && value <= 65535;
}

bool validUser(const QString& user)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]{0,63}$"));
    return name.match(user).hasMatch();
}

QString runtimeFolder()
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QDir(base).exists())
        base = QDir::tempPath();
    const QString folder = base + QStringLiteral("/dovrane-ssh-%1").arg(::getuid());
    // The result of mkdir() is not needed: the folder usually exists already, and the check below
    // decides.
    const QByteArray encoded = QFile::encodeName(folder);
    ::mkdir(encoded.constData(), 0700);
    // A folder someone else made, or one that others can enter, could hold a fake marker.
    struct stat info
    {
    };
    // lstat() does not follow a symbolic link, so a link in the folder's place fails as well. Mode
    // 0750 leaves 050 under the mask and is refused; 0700 leaves 0.
    if (::lstat(encoded.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 077) != 0)
        return QString();
    return folder;
}

QString markerPath(const QString& title)
{
    const QString folder = runtimeFolder();
    if (folder.isEmpty())
        return QString();
    // Named by a digest of the title: a title can be longer than a socket path may be.
    const QByteArray digest = QCryptographicHash::hash(title.toUtf8(), QCryptographicHash::Sha256).toHex();
    return folder + QLatin1Char('/') + QString::fromLatin1(digest.left(32)) + QStringLiteral(".sock");
}

qint64 findHelper(const QString& title)
{
    const QByteArray path = QFile::encodeName(markerPath(title));
    sockaddr_un address{};
    // One byte must stay free for the terminating zero, which the zeroed address supplies.
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path))
        return 0;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

    // Non-blocking: a helper too busy to take the connection counts as not found rather than
    // holding up the caller.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return 0;
    qint64 pid = 0;
    // A socket file whose listener has gone refuses the connection, so a stale marker gives 0.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
        ucred peer{};
        socklen_t length = sizeof(peer);
        // The kernel supplies these credentials, not the peer, and a listener of another user is
        // not counted.
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid())
            pid = peer.pid;
    }
    ::close(fd);
    return pid;
}

} // namespace ssh_helper
