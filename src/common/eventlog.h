#pragma once

#include "common/heldboxes.h"

#include <QByteArray>
#include <QString>

#include <mutex>

struct AppState;

// A text as its log line writes it: NUL, CR and LF written visibly ("<NULL>", "<CR>", "<LF>"), so
// that text from outside cannot end or forge a line. Written so twice, a text stays the same.
QString visibleInLog(const QString& text);

// What a log line shows of a text from outside, which may be of any length: the first 1 KiB,
// followed by its full length, so that one line cannot rotate the log's history away.
QString cutForLog(const QString& text);

// The event log: one text file per program in the log folder, one line per call. Each line
// reaches the file with one write() before the call returns, so a crash loses nothing that was
// logged.
class EventLog
{
public:
    static constexpr qint64 kRotateAboveBytes = 10'485'760;

    explicit EventLog(AppState& state);
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    void Writelog(const QString& text);
    // "ERROR - Function <procedure> failed with <description> - <detail>".
    void log_function_error(const QString& description, const QString& procedure,
                            const QString& detail = QString());
    // Appends one line to "kv_client_err.txt" in the data folder; failures stay silent.
    void write_client_error_file(const QString& text);

    QString logFilePath() const;
    QString previousLogFilePath() const;
    QString clientErrorFilePath() const;

    // The line as written, without its CR LF.
    QString composeLine(const QString& text) const;

private:
    bool appendLine(const QString& line, QString* error);
    bool appendToFile(const QString& path, const QByteArray& bytes, qint64* size, QString* error);
    void closeFile();

    AppState& m_state;
    // The log file stays open between lines while its path still names it; any thread may log.
    std::mutex m_fileMutex;
    int m_fd = -1;
    QByteArray m_openPath;
    quint64 m_device = 0;
    quint64 m_inode = 0;
    // A failing log shows one box, then writes to stderr until a write succeeds again. The box waits
    // until the action or tick at hand is done: nothing that the operator or the link waits on may
    // wait on it.
    bool m_failing = false;
    HeldBoxes m_failureBox;
};
