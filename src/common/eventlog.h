#pragma once

#include <QString>

struct AppState;

// The event log: one text file per program in the log folder, one line per call, opened and
// closed for every line so that a crash loses nothing that was logged.
class EventLog
{
public:
    static constexpr qint64 kRotateAboveBytes = 10'485'760;

    explicit EventLog(AppState& state);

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

    AppState& m_state;
    // A failing log shows one box, then writes to stderr until a write succeeds again.
    bool m_failing = false;
};
