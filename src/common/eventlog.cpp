#include "common/eventlog.h"

#include "common/appstate.h"
#include "common/clock.h"
#include "common/cp1252.h"
#include "common/prompt.h"
#include "common/shownpart.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The units digit of the current second followed by its hundredths (10:15:07.25 gives "725").
QString timerDigits(const QTime& time)
{
    const int hundredths = time.msecsSinceStartOfDay() / 10;
    const float scaled = static_cast<float>(hundredths) / 100.0f / 100.0f;
    return QString::number(scaled, 'f', 4).right(3);
}

} // namespace

QString visibleInLog(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case 0:
            out += QLatin1String("<NULL>");
            break;
        case '\r':
            out += QLatin1String("<CR>");
            break;
        case '\n':
            out += QLatin1String("<LF>");
            break;
        default:
            out += ch;
        }
    }
    return out;
}

QString cutForLog(const QString& text)
{
    constexpr qsizetype kShownChars = 1024;
    if (text.size() <= kShownChars)
        return text;
    return text.left(kShownChars) + QStringLiteral("... (%1 characters)").arg(text.size());
}

EventLog::EventLog(AppState& state) : m_state(state), m_failureBox(state) {}

EventLog::~EventLog()
{
    closeFile();
}

void EventLog::closeFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// Opening and closing the file for every line cost more than the write itself, as the log writes
// a line for nearly everything the program does. The file is kept open with O_APPEND instead:
// each line is still one write() into the file, which a crash of the process cannot undo. Before
// each line the path is looked up again, so a log that was moved, deleted (as rotation does) or
// replaced, or a changed log folder, gets its line in a file of that name as before, created when
// missing. The size is the file's size before the line plus the line. Failures are described as a
// QFile would describe them.
bool EventLog::appendToFile(const QString& path, const QByteArray& bytes, qint64* size, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    std::lock_guard lock(m_fileMutex);
    struct stat status;
    const bool same = m_fd >= 0 && name == m_openPath && ::stat(name.constData(), &status) == 0 &&
                      quint64(status.st_dev) == m_device && quint64(status.st_ino) == m_inode;
    if (!same) {
        closeFile();
        const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            *error = qt_error_string(errno);
            return false;
        }
        if (::fstat(fd, &status) != 0) {
            *error = qt_error_string(errno);
            ::close(fd);
            return false;
        }
        m_fd = fd;
        m_openPath = name;
        m_device = quint64(status.st_dev);
        m_inode = quint64(status.st_ino);
    }
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(m_fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            *error = qt_error_string(errno);
            closeFile();
            return false;
        }
        data += written;
        left -= written;
    }
    *size = qint64(status.st_size) + bytes.size();
    return true;
}

QString EventLog::logFilePath() const
{
    return m_state.appSettings.LogPath + QLatin1String(product::kProgramName) + QLatin1String(".log");
}

QString EventLog::previousLogFilePath() const
{
    return m_state.appSettings.LogPath + QLatin1String(product::kProgramName) +
           QLatin1String("_prev_10mb.log");
}

QString EventLog::clientErrorFilePath() const
{
    return m_state.appSettings.SysPath + QLatin1String("kv_client_err.txt");
}

QString EventLog::composeLine(const QString& text) const
{
    const Clock::WallTime now = m_state.clock->wallTime();
    // Many lines share a second: its date and time are formatted once (per thread).
    thread_local QDate stampDate;
    thread_local int stampSecond = -1;
    thread_local QString stamp;
    const int second = now.time.msecsSinceStartOfDay() / 1000;
    if (second != stampSecond || now.date != stampDate) {
        stamp = now.date.toString(QStringLiteral("dd/MM/yyyy")) + QLatin1Char(' ') +
                now.time.toString(QStringLiteral("HH:mm:ss")) + QLatin1Char('.');
        stampDate = now.date;
        stampSecond = second;
    }
    const QChar broken(0x00A6);
    QString line;
    line.reserve(stamp.size() + 24 + text.size());
    line += stamp;
    line += timerDigits(now.time);
    line += broken;
    line += QString::number(m_state.appSettings.main_hwnd);
    line += broken;
    line += QLatin1String(" - \t");
    line += visibleInLog(text);
    return line;
}

void EventLog::Writelog(const QString& text)
{
    const QString line = composeLine(text);
    // A box lays its whole text out before it shows: it gets the part a view shows of a long line.
    if (m_state.diags_active && m_state.prompt)
        m_state.prompt->inform(Prompt::Icon::Information, QStringLiteral("Diag RT"), shownText(line));

    QString error;
    if (appendLine(line, &error)) {
        m_failing = false;
        return;
    }
    if (!m_failing && m_state.prompt) {
        m_failing = true;
        m_failureBox.hold(Prompt::Icon::Critical, QStringLiteral("Writelog"),
                          shownText(visibleInLog(text)) + QLatin1String("\r\n") + error);
        m_failureBox.showSoon();
        return;
    }
    m_failing = true;
    const QByteArray local = line.toLocal8Bit();
    std::fprintf(stderr, "%s\n", local.constData());
}

bool EventLog::appendLine(const QString& line, QString* error)
{
    qint64 size = 0;
    if (!appendToFile(logFilePath(), cp1252::fromUnicode(line) + "\r\n", &size, error))
        return false;
    if (size <= kRotateAboveBytes)
        return true;

    // Copy first; the current log is deleted only once its copy exists.
    const QString previous = previousLogFilePath();
    if (QFile::exists(previous) && !QFile::remove(previous)) {
        *error = QStringLiteral("cannot replace %1").arg(previous);
        return false;
    }
    if (!QFile::copy(logFilePath(), previous)) {
        *error = QStringLiteral("cannot copy the log to %1").arg(previous);
        return false;
    }
    if (!QFile::remove(logFilePath())) {
        *error = QStringLiteral("cannot delete %1").arg(logFilePath());
        return false;
    }
    return true;
}

void EventLog::log_function_error(const QString& description, const QString& procedure, const QString& detail)
{
    Writelog(QLatin1String("ERROR - Function ") + procedure + QLatin1String(" failed with ") + description +
             QLatin1String(" - ") + detail);
}

void EventLog::write_client_error_file(const QString& text)
{
    QFile file(clientErrorFilePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const QString line =
        m_state.clock->now().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")) + QLatin1Char('\t') + text;
    file.write(cp1252::fromUnicode(line) + "\r\n");
}
