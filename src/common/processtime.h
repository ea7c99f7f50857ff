#pragma once

#include <QElapsedTimer>
#include <QHash>

// The time a process and the processes it starts have had since this object was made: the time
// on the clock less what their threads spent waiting for a processor, as /proc/<pid>/task/*/schedstat
// counts it. A loaded machine stretches a program's work by those waits, which nothing the program
// does bounds; a program that waits on anything else (a lock, a pipe, a timer) waits on the clock.
// Waits of threads that run side by side each count, and so could come to more than the clock:
// the time is never less than the processor time they had, nor more than the clock. Where nothing
// can be read (the process has ended, or /proc has no such counts) the clock runs alone from then on.
class ProcessTreeTime
{
public:
    explicit ProcessTreeTime(qint64 pid);
    qint64 elapsedMs();

private:
    struct Thread
    {
        qint64 fromRunNs = 0;
        qint64 fromWaitNs = 0;
        qint64 runNs = 0;
        qint64 waitNs = 0;
    };
    void readProcess(qint64 pid, bool atStart, int depth);

    qint64 m_pid;
    QElapsedTimer m_clock;
    // Every thread of the tree seen so far, by thread id; an ended one keeps its last counts.
    QHash<qint64, Thread> m_threads;
    qint64 m_last = 0;
};
