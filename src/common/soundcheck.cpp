#include "common/soundcheck.h"

#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <array>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#include <utility>

namespace {

// A reading of the check's own time goes through the files of each of its threads: not more often.
constexpr qint64 kReadAgainMs = 100;

// A check is killed only once it has run out of time or is no longer wanted, and then it waits
// in the sound library, never works in it.
void endProcess(QProcess* process)
{
    process->disconnect();
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->kill();
}

} // namespace

SoundOutputCheck::SoundOutputCheck(QObject* parent) : QObject(parent)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &SoundOutputCheck::timedOut);
}

SoundOutputCheck::~SoundOutputCheck()
{
    m_deadline.stop();
    m_process = nullptr;
    // Ended here rather than by QProcess, which would say so on the terminal.
    for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        process->disconnect();
        process->kill();
        process->waitForFinished(5000);
    }
}

void SoundOutputCheck::start(const QString& program)
{
    if (m_process)
        return;
    m_line.clear();
    m_lineTooLong = false;
    m_droppedLines = 0;
    m_loaded = false;
    auto* process = new QProcess(this);
    m_process = process;
    process->setProgram(program);
    process->setStandardInputFile(QProcess::nullDevice());
    // The console's own player says the same into the event log once it opens its output.
    process->setStandardErrorFile(QProcess::nullDevice());
    const pid_t console = ::getpid();
    // A check stuck in the sound library goes with the console, however the console ends.
    process->setChildProcessModifier([console] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != console)
            ::_exit(1);
    });
    connect(process, &QProcess::readyReadStandardOutput, this, &SoundOutputCheck::readLines);
    connect(process, &QProcess::finished, this, &SoundOutputCheck::ended);
    connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart && m_process)
            answer(false, QFileInfo(m_process->program()).fileName() + QStringLiteral(" did not start"));
    });
    m_deadline.start(kLoadMs);
    m_dueMs = kLoadMs;
    process->start();
    m_checkTime.emplace(process->processId());
}

void SoundOutputCheck::cancel()
{
    m_deadline.stop();
    if (QProcess* process = std::exchange(m_process, nullptr))
        endProcess(process);
}

// A line at a time, keeping no more than one of the check's own would need.
void SoundOutputCheck::readLines()
{
    std::array<char, kLineBytes + 2> buffer;
    while (m_process && m_process->bytesAvailable() > 0) {
        const qint64 size = m_process->readLine(buffer.data(), qint64(buffer.size()));
        if (size <= 0)
            return;
        QByteArrayView piece(buffer.data(), size);
        const bool ends = piece.endsWith('\n');
        if (ends)
            piece.chop(1);
        m_lineTooLong = m_lineTooLong || m_line.size() + piece.size() > kLineBytes;
        if (m_lineTooLong)
            m_line.clear();
        else
            m_line.append(piece);
        if (!ends)
            continue;
        const QByteArray line = std::exchange(m_line, QByteArray());
        if (std::exchange(m_lineTooLong, false))
            ++m_droppedLines;
        else
            takeLine(line);
    }
}

void SoundOutputCheck::takeLine(const QByteArray& line)
{
    if (line == sound_check::kLoadedLine && !m_loaded) {
        m_loaded = true;
        m_dueMs = m_checkTime->elapsedMs() + kOpenMs;
        m_deadline.start(kOpenMs);
    } else if (line == sound_check::kOpenedLine) {
        answer(true, QString());
    } else if (line == sound_check::kNoDeviceLine) {
        answer(false, QStringLiteral("the sound system has no output device"));
    }
}

void SoundOutputCheck::ended()
{
    readLines();
    if (m_process)
        answer(false, QFileInfo(m_process->program()).fileName() +
                          QStringLiteral(" ended before the sound output opened"));
}

void SoundOutputCheck::timedOut()
{
    if (const qint64 leftMs = m_dueMs - m_checkTime->elapsedMs(); leftMs > 0) {
        m_deadline.start(int(std::max(leftMs, kReadAgainMs)));
        return;
    }
    answer(false, m_loaded
                      ? QStringLiteral("the sound output did not open within %1 s").arg(kOpenMs / 1000)
                      : QStringLiteral("the sound library did not load within %1 s").arg(kLoadMs / 1000));
}

void SoundOutputCheck::answer(bool opened, const QString& why)
{
    m_deadline.stop();
    QProcess* process = std::exchange(m_process, nullptr);
    if (!process)
        return;
    // Once the output has opened the check ends by itself, and lets the output go as it does;
    // what it writes meanwhile is not kept.
    if (opened) {
        process->disconnect(this);
        process->closeReadChannel(QProcess::StandardOutput);
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
        if (process->state() == QProcess::NotRunning)
            process->deleteLater();
        emit answered(true, why);
        return;
    }
    QString told = why;
    // A line of the check's own may have been lost in one of them.
    if (m_droppedLines > 0) {
        const QString lines =
            m_droppedLines == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(m_droppedLines);
        told += QStringLiteral(" (%1 of over %2 bytes from %3 dropped)")
                    .arg(lines)
                    .arg(kLineBytes)
                    .arg(QFileInfo(process->program()).fileName());
    }
    endProcess(process);
    emit answered(false, told);
}
