#include "ownclock.h"

#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <unistd.h>

namespace testing_support {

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
        m_last = std::min(*own - m_from, m_sinceStart.elapsed());
        m_sinceReading.restart();
        return m_last;
    }
    m_final = std::min(m_last + m_sinceReading.elapsed(), m_sinceStart.elapsed());
    return *m_final;
}

namespace {

// A reading of the own clock goes through the files of each of the process's threads: not at every
// turn. A wait also looks at its condition at least this often.
constexpr qint64 kReadEveryMs = 20;

// A look at a condition that took this long is followed by this many times as long without one.
constexpr qint64 kLooksApart = 4;

// Looks until the condition holds, doing what between asks in between, for up to limitMs of the
// process's own time. A look that takes long (one that starts a program, say) is made that much
// less often: a test waiting on a loaded machine, where such a look takes longer still, leaves most
// of the processor to the programs it waits for.
::testing::AssertionResult ownWait(const std::function<bool()>& condition, qint64 pid, qint64 limitMs,
                                   const std::function<void()>& between)
{
    OwnClock own(pid);
    QElapsedTimer clock;
    clock.start();
    qint64 readAtMs = 0;
    for (;;) {
        const qint64 lookedAtMs = clock.elapsed();
        if (condition())
            return ::testing::AssertionSuccess();
        const qint64 nextLookAtMs = clock.elapsed() + kLooksApart * (clock.elapsed() - lookedAtMs);
        do {
            between();
            if (clock.elapsed() < readAtMs)
                continue;
            readAtMs = clock.elapsed() + kReadEveryMs;
            const qint64 ownElapsedMs = own.elapsedMs();
            // What the process has not done by its end it will not do, once what it said on its way
            // out has been taken in.
            if (own.ended()) {
                between();
                if (condition())
                    return ::testing::AssertionSuccess();
                return ::testing::AssertionFailure() << "process " << pid << " ended first";
            }
            if (ownElapsedMs > limitMs) {
                return ::testing::AssertionFailure()
                       << "not within " << limitMs << " ms of the own time of process " << pid << " ("
                       << clock.elapsed() << " ms on the clock)";
            }
        } while (clock.elapsed() < nextLookAtMs);
    }
}

// Takes in what has come, or sleeps until something comes or the next look is due: the condition
// is looked at once the events that may have changed it have run, and a test that waits leaves the
// processor to the programs it waits for instead of spinning beside them on a loaded machine.
void runEvents()
{
    QTimer nextLook;
    nextLook.setSingleShot(true);
    nextLook.start(int(kReadEveryMs));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void sleepAWhile()
{
    QThread::msleep(5);
}

} // namespace

::testing::AssertionResult spinUntilOwn(const std::function<bool()>& condition, qint64 pid, qint64 limitMs)
{
    return ownWait(condition, pid, limitMs, runEvents);
}

::testing::AssertionResult waitUntilOwn(const std::function<bool()>& condition, qint64 pid, qint64 limitMs)
{
    return ownWait(condition, pid, limitMs, sleepAWhile);
}

::testing::AssertionResult spinUntilFinishedOwn(QProcess& process, qint64 limitMs)
{
    const qint64 pid = process.processId();
    const ::testing::AssertionResult ended = spinUntilOwn([pid] { return !ownMs(pid); }, pid, limitMs);
    if (ended)
        process.waitForFinished();
    return ended;
}

::testing::AssertionResult waitForFinishedOwn(QProcess& process, qint64 limitMs)
{
    // Its output is read meanwhile, so that it never waits for room in the pipe.
    return waitUntilOwn(
        [&process] { return process.waitForFinished(5) || process.state() == QProcess::NotRunning; },
        process.processId(), limitMs);
}

std::optional<QByteArray> outputOf(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted() || !waitForFinishedOwn(process, kProgramStepMs)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

::testing::AssertionResult waitForOwn(const std::function<bool()>& condition, qint64 limitMs)
{
    return spinUntilOwn(condition, QCoreApplication::applicationPid(), limitMs);
}

::testing::AssertionResult waitForOwn(QSignalSpy& spy, qint64 limitMs)
{
    const qsizetype taken = spy.size();
    return waitForOwn([&spy, taken] { return spy.size() > taken; }, limitMs);
}

} // namespace testing_support
