/*
 * Measures a process tree's time without its threads' waits for a processor. The constructor
 * stores each thread's counts as a baseline, and elapsedMs() reads the tree again and adds up the
 * growth. Both go through readProcess(), which follows children recursively.
 */
#include "common/processtime.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <utility>

namespace {

// Deep enough for a program and the helpers it starts; what lies deeper is not followed.
constexpr int kDepth = 8;

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

ProcessTreeTime::ProcessTreeTime(qint64 pid) : m_pid(pid)
{
    m_clock.start();
    readProcess(m_pid, true, 0);
}

qint64 ProcessTreeTime::elapsedMs()
{
    readProcess(m_pid, false, 0);
    qint64 ranNs = 0;
    qint64 waitedNs = 0;
    for (const Thread& thread : std::as_const(m_threads)) {
        ranNs += thread.runNs - thread.fromRunNs;
        waitedNs += thread.waitNs - thread.fromWaitNs;
    }
    const qint64 clockMs = m_clock.elapsed();
    // With 1000 ms on the clock, 300 waited and 500 run give 700; 900 waited and 400 run give 400.
    const qint64 ownMs = std::min(std::max(clockMs - waitedNs / 1'000'000, ranNs / 1'000'000), clockMs);
    // Summed waits can grow faster than the clock, so the largest result so far is kept and the
    // time never runs backwards.
    m_last = std::max(m_last, ownMs);
    return m_last;
}

// A thread first seen after the start began after it: all its counts are the tree's.
void ProcessTreeTime::readProcess(qint64 pid, bool atStart, int depth)
{
    const QString tasks = QStringLiteral("/proc/%1/task/").arg(pid);
    for (const QString& id : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QList<QByteArray> counts = contentOf(tasks + id + QLatin1String("/schedstat")).split(' ');
        // A thread that ended meanwhile reads as empty; its last stored counts stay in the sum.
        if (counts.size() < 2)
            continue;
        Thread& thread = m_threads[id.toLongLong()];
        thread.runNs = counts[0].toLongLong();
        thread.waitNs = counts[1].toLongLong();
        if (atStart) {
            thread.fromRunNs = thread.runNs;
            thread.fromWaitNs = thread.waitNs;
        }
        // Threads at the depth limit are still counted, but their children are not.
        if (depth >= kDepth)
            continue;
        for (const QByteArray& child : contentOf(tasks + id + QLatin1String("/children")).split(' ')) {
            if (!child.trimmed().isEmpty())
                readProcess(child.trimmed().toLongLong(), atStart, depth + 1);
        }
    }
}
