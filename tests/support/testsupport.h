#pragma once

#include "common/appstate.h"
#include "common/clock.h"
#include "common/eventlog.h"
#include "common/filechooser.h"
#include "common/launcher.h"
#include "common/popupmenu.h"
#include "common/prompt.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QProcess;

namespace testing_support {

// What a loaded machine adds to a time that the code's own timers give, before a test waiting for
// it gives up: the timers' events, and the threads that run them, get a processor late.
inline constexpr int kLoadSlackMs = 5000;

// A clock that moves only when told, or also by itself at the real pace once told to.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 3, 13), QTime(10, 15, 7, 250)))
        : m_now(std::move(start))
    {
    }
    QDateTime now() const override { return m_now.addMSecs(realMs()); }
    qint64 monotonicMs() const override { return m_monotonic + realMs(); }
    void set(const QDateTime& when) { m_now = when.addMSecs(-realMs()); }
    void advanceMs(qint64 ms)
    {
        m_now = m_now.addMSecs(ms);
        m_monotonic += ms;
    }
    // From now on the clock runs on by itself at the real pace, as a window system's does, besides
    // what it is moved.
    void runAtRealPace() { m_real.start(); }

private:
    qint64 realMs() const { return m_real.isValid() ? m_real.elapsed() : 0; }

    QDateTime m_now;
    qint64 m_monotonic = 0;
    QElapsedTimer m_real;
};

// Records every box and answers from a script (Ok when the script is empty).
class ScriptedPrompt final : public Prompt
{
public:
    struct Shown
    {
        Icon icon;
        QString title;
        QString text;
        Answer defaultButton;
    };
    Answer askWithDefault(Icon icon, const QString& title, const QString& text, Buttons,
                          Answer defaultButton) override
    {
        shown.push_back({icon, title, text, defaultButton});
        if (onAsk)
            onAsk();
        if (answers.empty())
            return Answer::Ok;
        const Answer next = answers.front();
        answers.pop_front();
        return next;
    }
    std::vector<Shown> shown;
    std::deque<Answer> answers;
    // Runs while a box is up, before it is answered, as events run under a real box.
    std::function<void()> onAsk;
};

// Records every pop-up menu and chooses from a script (dismissed when the script is empty).
class ScriptedPopupMenu final : public PopupMenu
{
public:
    struct Shown
    {
        QString menuName;
        std::vector<Item> items;
    };
    int popup(const QString& menuName, const std::vector<Item>& items) override
    {
        shown.push_back({menuName, items});
        if (onPopup)
            onPopup();
        if (choices.empty())
            return -1;
        const int next = choices.front();
        choices.pop_front();
        return next;
    }
    std::vector<Shown> shown;
    std::deque<int> choices;
    // Runs while a menu is up, before its choice, as events run under a real menu.
    std::function<void()> onPopup;
};

// Answers file choosers from a script (a cancel when the script is empty) and records each
// filter asked for.
class ScriptedFileChooser final : public FileChooser
{
public:
    std::optional<QString> open_file(const QString& filter, const QString& defaultSuffix) override
    {
        asked.push_back(filter + QLatin1Char('|') + defaultSuffix);
        if (answers.empty())
            return std::nullopt;
        const std::optional<QString> next = answers.front();
        answers.pop_front();
        return next;
    }
    std::vector<QString> asked;
    std::deque<std::optional<QString>> answers;
};

// Records every start request instead of starting anything.
class RecordingLauncher final : public Launcher
{
public:
    Start startDetached(const Request& request, qint64* pid) override
    {
        requests.push_back(request);
        if (onStart)
            onStart(request);
        if (pid)
            *pid = startedPid;
        return succeed ? Start::Started : Start::Failed;
    }
    std::vector<Request> requests;
    // Runs at each start, as the program starting it waits for it.
    std::function<void(const Request&)> onStart;
    qint64 startedPid = 4242;
    bool succeed = true;
};

// A temporary folder with HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR pointing
// into it for as long as it lives.
class Sandbox
{
public:
    Sandbox();
    ~Sandbox();
    QString path() const { return m_dir.path(); }
    QString file(const QString& relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
    std::vector<std::pair<QByteArray, QByteArray>> m_saved;
};

// The process's local time zone set to zone (an IANA name) for as long as it lives, then put
// back; a zone the system does not know ends the test with one line that names it.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    QByteArray m_saved;
    bool m_wasSet;
};

// An AppState wired to a fake clock, a scripted prompt, a scripted file chooser, a recording
// launcher and a real event log, with its folders in a sandbox.
struct TestState
{
    TestState();
    Sandbox sandbox;
    FakeClock clock;
    ScriptedPrompt prompt;
    ScriptedPopupMenu popupMenu;
    RecordingLauncher launcher;
    ScriptedFileChooser fileChooser;
    AppState state;
    std::unique_ptr<EventLog> log;

    // The event log's lines, each without its CR LF.
    QStringList logLines() const;
    // The text part of each line (after the TAB).
    QStringList logTexts() const;
};

// A run of the real console, offscreen, with its boxes written to standard error.
struct ConsoleRun
{
    int exitCode = -1;
    QString stderrText;
    // The stop came (by default: start-up was complete and the login window opened), and the run
    // was sent SIGTERM there.
    bool stopped = false;
    // The process's own time from the SIGTERM to its end; -1 when it had not ended within a step of
    // its own time and was killed.
    qint64 msToEnd = -1;
};
// Where a run is stopped.
struct ConsoleStop
{
    // The beginning of the log line that stops the run.
    QByteArray logLine = "dovrane loading frmLogin";
    // Real message boxes, which wait as they would for an operator, instead of lines on standard
    // error.
    bool realBoxes = false;
    // When given, the run is stopped once this file or folder exists instead: for a box that comes
    // before the first log line.
    QString path;
};
// Runs the console (DV_BIN) with the sandbox's folders until it ends or reaches the stop.
ConsoleRun runConsole(const Sandbox& box, const QStringList& arguments = {}, const ConsoleStop& stop = {});

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);
// A file of ../shared/fixtures (or of the folder DV_FIXTURES names); a missing folder ends the
// test with one line that names it.
QString fixturePath(const QString& relative);
// Sets DV_BIN, when nothing has, to the folder of the running test: the programs are built
// beside the tests, so a test binary run by hand finds them too.
void findProgramsBesideTests();
// Prints a measured time and records it in the test's result as <key>: how long something took
// depends on the machine's load, so a test reports it and bounds only a hang.
void reportMs(const char* key, const char* what, qint64 ms);

// Shell loops that keep processors busy for as long as this lives, each run through `runner` (a
// command and its arguments that runs the loop: `nice -n 19`, `taskset -c 0`) or, without one, at
// the caller's priority.
class BusyLoops
{
public:
    explicit BusyLoops(int count, const QStringList& runner = {});
    ~BusyLoops();
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

private:
    std::vector<std::unique_ptr<QProcess>> m_loops;
};

} // namespace testing_support
