#include "folderlock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Between tries at a lock held elsewhere: short, and the same each time, so that a lock freed is
// taken at once rather than after a sleep that grew while others held it.
constexpr int kRetryMs = 5;

} // namespace

FolderLock::FolderLock(QString path) : m_path(std::move(path)) {}

FolderLock::~FolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FolderLock::lock(Mode mode, int timeoutMs)
{
    if (m_fd < 0)
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0)
        return false;
    const int operation = (mode == Mode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    const QDeadlineTimer deadline(timeoutMs);
    while (::flock(m_fd, operation) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired())
            return false;
        QThread::msleep(kRetryMs);
    }
    return true;
}

void FolderLock::unlock()
{
    if (m_fd >= 0)
        ::flock(m_fd, LOCK_UN);
}
