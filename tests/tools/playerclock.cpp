#include "playerclock.h"

#include "support/testsupport.h"

#include <QDir>
#include <QThread>

#include <algorithm>
#include <ctime>
#include <unistd.h>

using testing_support::readFile;

namespace alarm_harness {

std::optional<qint64> ownMs(qint64 pid)
{
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);
    const QByteArray stat = readFile(proc + QLatin1String("stat"));
    // The fields after the command name, which may hold blanks: the state, then from the fourth on.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X")
        return std::nullopt;
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const qint64 ageMs = qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000 -
                         fields[19].toLongLong() * 1000 / ::sysconf(_SC_CLK_TCK);
    qint64 waitedNs = 0;
    const QStringList threads =
        QDir(proc + QLatin1String("task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& thread : threads) {
        const QByteArray schedstat =
            readFile(proc + QLatin1String("task/") + thread + QLatin1String("/schedstat"));
        waitedNs = std::max(waitedNs, schedstat.split(' ').value(1).toLongLong());
    }
    return ageMs - waitedNs / 1'000'000;
}

OwnClock::OwnClock(qint64 pid) : m_pid(pid), m_from(ownMs(pid).value_or(0))
{
    m_sinceStart.start();
    m_sinceReading.start();
}

qint64 OwnClock::elapsedMs()
{
    if (m_final)
        return *m_final;
    if (const std::optional<qint64> own = ownMs(m_pid)) {
        m_last = *own - m_from;
        m_sinceReading.restart();
        return m_last;
    }
    m_final = std::min(m_last + m_sinceReading.elapsed(), m_sinceStart.elapsed());
    return *m_final;
}

::testing::AssertionResult waitFor(const std::function<bool()>& done, const std::string& what, qint64 player,
                                   int limitMs)
{
    OwnClock own(player);
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        const qint64 ownElapsedMs = own.elapsedMs();
        // What the player has not done by its end it will not do.
        if (own.ended() && !done())
            return ::testing::AssertionFailure() << "no " << what << ": the player ended";
        if (ownElapsedMs > limitMs) {
            return ::testing::AssertionFailure()
                   << "no " << what << " within " << limitMs << " ms of the player's own time ("
                   << clock.elapsed() << " ms on the clock)";
        }
        QThread::msleep(20);
    }
    return ::testing::AssertionSuccess();
}

} // namespace alarm_harness
