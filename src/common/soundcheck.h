#pragma once

#include "common/processtime.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

class QProcess;

// What the console and its sound check program `dovrane_soundcheck` agree on. The check opens a
// sound output as the console's embedded player does, in a process of its own, and writes a line
// at each step it has passed. An output that never opens (a client of the sound system stuck on a
// lock that a dead process left held) then holds up that process, which is ended, and never the
// console, whose thread cannot be freed from a call that does not return.
namespace sound_check {

inline constexpr const char* kProgramName = "dovrane_soundcheck";
// The sound library is loaded; the output is opened next.
inline constexpr const char* kLoadedLine = "loaded";
inline constexpr const char* kOpenedLine = "opened";
// The output opened on no device: the sound system has none, and the library plays into nothing.
inline constexpr const char* kNoDeviceLine = "no device";

} // namespace sound_check

// One run of the check at a time, answered once: the output opened on a device, or why not. The
// output has kOpenMs to open once the library is loaded; loading, which reads the library's plugin
// list first (in a helper process, where the list is to be made), has kLoadMs. Both are of the
// check's own time, its helpers' included: a loaded machine that keeps them waiting for a
// processor holds the check up for longer, while the reason there is no sound is still to come.
// A check that has not answered by then is killed, and so is one still running when the object
// goes or the check is cancelled.
// Of what the check writes, only the line being read is kept, and a line longer than kLineBytes
// (never one of the check's own) is dropped as it comes.
class SoundOutputCheck final : public QObject
{
    Q_OBJECT
public:
    static constexpr int kOpenMs = 3000;
    static constexpr int kLoadMs = 10000;
    static constexpr qsizetype kLineBytes = 256;

    explicit SoundOutputCheck(QObject* parent = nullptr);
    ~SoundOutputCheck() override;

    // Runs the program (the check's path) unless a check is running already.
    void start(const QString& program);
    bool running() const { return m_process != nullptr; }
    // Ends a running check without an answer.
    void cancel();

signals:
    // Why is empty when the output opened.
    void answered(bool opened, const QString& why);

private:
    void readLines();
    void takeLine(const QByteArray& line);
    void ended();
    // The deadline's timer runs by the clock, which is never behind the check's own time: at its
    // end the check may still have time left.
    void timedOut();
    void answer(bool opened, const QString& why);

    QProcess* m_process = nullptr;
    // The line being read, while it is short enough to be one of the check's own.
    QByteArray m_line;
    bool m_lineTooLong = false;
    int m_droppedLines = 0;
    QTimer m_deadline;
    std::optional<ProcessTreeTime> m_checkTime;
    // The check's own time at which the step at hand runs out.
    qint64 m_dueMs = 0;
    bool m_loaded = false;
};
