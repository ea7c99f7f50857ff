/*
 * Gives tests their surroundings: a private set of home folders, a filled-in program state with
 * its log, a chosen time zone, files and fixtures, and processor load. It also runs the console
 * program as a separate process and reports how it ended. Sandbox and ScopedTimeZone change the
 * environment of the whole test process and put it back when destroyed, so programs started
 * meanwhile inherit the changes. runConsole() relies on this, as it finds the console's log inside
 * the sandbox.
 */
#include "testsupport.h"

#include "common/cp1252.h"
#include "ownclock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <ctime>
#include <gtest/gtest.h>
#include <iostream>
#include <stdexcept>

namespace testing_support {

namespace {
const char* const kSandboxedVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"};
}

Sandbox::Sandbox()
{
    for (const char* name : kSandboxedVariables) {
        // Saved before it is overwritten below. An unset variable is saved as a null value, which
        // the destructor tells from an empty one.
        m_saved.emplace_back(name, qgetenv(name));
        const QString folder = m_dir.filePath(QString::fromLatin1(name).toLower());
        QDir().mkpath(folder);
        qputenv(name, QFile::encodeName(folder));
    }
}

Sandbox::~Sandbox()
{
    for (const auto& [name, value] : m_saved) {
        if (value.isNull())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }
}

TestState::TestState()
{
    state.clock = &clock;
    state.prompt = &prompt;
    state.popup_menu = &popupMenu;
    state.launcher = &launcher;
    state.fileChooser = &fileChooser;
    state.programFolder = sandbox.file(QStringLiteral("program"));
    QDir().mkpath(state.programFolder);
    state.appSettings.SysPath = sandbox.path() + QLatin1Char('/');
    state.appSettings.LogPath = sandbox.path() + QLatin1Char('/');
    state.ini_file = QStringLiteral("dovrane.ini");
    // Built once the state has its clock, folders and file name; the state then gets a plain
    // pointer, while the unique_ptr keeps ownership.
    log = std::make_unique<EventLog>(state);
    state.log = log.get();
}

QStringList TestState::logLines() const
{
    const QString text = cp1252::toUnicode(readFile(log->logFilePath()));
    // "a\r\nb\r\n" splits into "a", "b" and an empty rest, which is dropped. A missing log reads
    // as empty text and so gives no lines.
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList TestState::logTexts() const
{
    QStringList texts;
    // Keeps all that follows the first tab, further tabs included; a line without a tab gives an
    // empty text.
    for (const QString& line : logLines())
        texts << line.section(QLatin1Char('\t'), 1);
    return texts;
}

// Starts the console, polls until the stop condition holds, then asks it to end with terminate()
// and times that. A console that ends by itself first leaves the loop with `stopped` not set here.
ConsoleRun runConsole(const Sandbox& box, const QStringList& arguments, const ConsoleStop& stop)
{
    const QString logFile =
        box.file(QStringLiteral("xdg_data_home/Corvane Systems Data/2.7/Application Event Logs/dovrane.log"));
    // The tab ties the match to the start of a field, while the field may go on after it:
    // "\tReady" also matches "\tReady now".
    const QByteArray stopLine = "\t" + stop.logLine;
    // The log may hold lines of earlier runs in the same sandbox. Only what comes after this
    // length counts, so an old line cannot stop the new run.
    const qsizetype logged = readFile(logFile).size();
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Removed rather than left alone, as the test's own environment may have it set.
    if (stop.realBoxes)
        env.remove(QStringLiteral("DV_PROMPTS"));
    else
        env.insert(QStringLiteral("DV_PROMPTS"), QStringLiteral("stderr"));
    process.setProcessEnvironment(env);
    const QString program = qEnvironmentVariable("DV_BIN") + QStringLiteral("/dovrane");
    process.start(program, arguments);
    ConsoleRun run;
    if (!process.waitForStarted(10000)) {
        run.stderrText =
            QStringLiteral("cannot start ") + program + QStringLiteral(": ") + process.errorString();
        return run;
    }
    const auto reached = [&] {
        // A path to wait for takes precedence; the log is then not read.
        if (!stop.path.isEmpty())
            return QFileInfo::exists(stop.path);
        return readFile(logFile).mid(logged).contains(stopLine);
    };
    // Start-up and end are steps of the console's, each waited for by its own clock, which is read
    // at each turn so that it stops close to the end.
    for (OwnClock startUp(process.processId());
         !process.waitForFinished(20) && startUp.elapsedMs() <= kProgramStepMs;) {
        if (reached()) {
            run.stopped = true;
            // A second clock, begun just before the signal, so that start-up does not count
            // towards the time to end.
            OwnClock sinceSignal(process.processId());
            process.terminate();
            while (!process.waitForFinished(20) && sinceSignal.elapsedMs() <= kProgramStepMs) {
            }
            // Only an end of the console's own gives msToEnd. One that outlasts its limit is
            // killed and leaves the field as it was.
            if (process.state() == QProcess::NotRunning) {
                run.msToEnd = sinceSignal.elapsedMs();
            } else {
                process.kill();
                process.waitForFinished();
            }
            break;
        }
    }
    run.exitCode = process.exitCode();
    run.stderrText = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

ScopedTimeZone::ScopedTimeZone(const char* zone)
    : m_saved(qgetenv("TZ")), m_wasSet(qEnvironmentVariableIsSet("TZ"))
{
    // Checked because the C library takes an unknown zone for UTC without an error. It throws
    // before TZ is changed, as the destructor does not run for an object whose constructor threw.
    if (!QFileInfo(QStringLiteral("/usr/share/zoneinfo/") + QLatin1String(zone)).isFile())
        throw std::runtime_error(std::string("the time zone ") + zone + " is missing: install tzdata");
    qputenv("TZ", zone);
    // Makes the C library take up the new TZ; the destructor does the same after restoring it.
    tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    if (m_wasSet)
        qputenv("TZ", m_saved);
    else
        qunsetenv("TZ");
    tzset();
}

// A file that cannot be opened reads as empty, so callers can poll for one that does not exist
// yet.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Replaces what the file held. The folder must exist already, as opening a file does not create
// it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    file.write(bytes);
}

QString fixturePath(const QString& relative)
{
    const QString folder = qEnvironmentVariable("DV_FIXTURES", QStringLiteral(DV_DEFAULT_FIXTURES));
    if (!QFileInfo(folder).isDir())
        throw std::runtime_error("the test fixtures folder " + folder.toStdString() +
                                 " is missing: link ../shared beside the tree or set DV_FIXTURES to it");
    return folder + QLatin1Char('/') + relative;
}

void findProgramsBesideTests()
{
    // A DV_BIN set from outside wins. runConsole() reads the variable, so this has to run before
    // it where none is set.
    if (qEnvironmentVariableIsEmpty("DV_BIN"))
        qputenv("DV_BIN", QFile::encodeName(QCoreApplication::applicationDirPath()));
}

void reportMs(const char* key, const char* what, qint64 ms)
{
    ::testing::Test::RecordProperty(key, int(ms));
    std::cout << what << ": " << ms << " ms" << std::endl;
}

BusyLoops::BusyLoops(int count, const QStringList& runner)
{
    const QStringList loop = {QStringLiteral("sh"), QStringLiteral("-c"),
                              QStringLiteral("while :; do :; done")};
    // A runner of {"nice", "-n", "5"} gives "nice -n 5 sh -c ..."; an empty one starts sh
    // directly.
    const QStringList command = runner + loop;
    for (int n = 0; n < count; ++n) {
        auto& process = m_loops.emplace_back(std::make_unique<QProcess>());
        process->start(command.front(), command.mid(1));
        process->waitForStarted();
    }
}

BusyLoops::~BusyLoops()
{
    for (const auto& process : m_loops) {
        process->kill();
        // Waits for each loop to be gone, so that its load does not reach into what runs next.
        process->waitForFinished();
    }
}

} // namespace testing_support
