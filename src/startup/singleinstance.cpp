#include "startup/singleinstance.h"

#include "common/appstate.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

SingleInstance::~SingleInstance()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString SingleInstance::lockFilePath(const QString& dataFolder)
{
    // The runtime folder counts only as the base-directory rules describe it: absolute, and a
    // folder of our own that nobody else can write to.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    struct stat info = {};
    if (QDir::isAbsolutePath(runtime) && ::stat(QFile::encodeName(runtime).constData(), &info) == 0 &&
        S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return runtime +
               QStringLiteral("/%1-%2.lock").arg(QLatin1String(product::kProgramName)).arg(::getuid());
    return dataFolder + QLatin1String(product::kProgramName) + QLatin1String(".lock");
}

bool SingleInstance::acquire(const QString& dataFolder)
{
    if (m_fd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(lockFilePath(dataFolder));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true; // an unusable runtime folder must not keep the console from starting
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}
