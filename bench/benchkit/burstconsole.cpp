/*
 * Runs the console as a child process against a scripted server. start() writes the packet files,
 * builds a scenario that logs the console in and sends one case, points the data folder at the
 * server's port, launches the console and waits for that case to show. Each cue() then releases
 * the next burst, while stored() and log() read the outcome from the console's own files. A step
 * that fails leaves its reason in m_failure.
 */
#include "benchkit/burstconsole.h"

#include "alertserver/scenario.h"
#include "app/redburst.h"
#include "support/ownclock.h"

#include <QDir>
#include <QFile>

#include <SQLiteCpp/Database.h>
#include <cstdio>

namespace benchkit {

using namespace connection_testkit;
using testing_support::kProgramStepMs;

namespace {

// An alarm player runs on the data folder: the one the console started last ends by itself soon
// after the console, and may start only after it has ended.
bool playerRunsOn(const QString& dataFolder)
{
    // Arguments in /proc/<pid>/cmdline are separated by NUL bytes, so whole arguments are compared
    // and a longer path that begins with this folder does not match.
    const QByteArray argument = "/path=" + QFile::encodeName(dataFolder);
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (pid.front().isDigit() && testing_support::readFile(QStringLiteral("/proc/%1/cmdline").arg(pid))
                                         .split('\0')
                                         .contains(argument))
            return true;
    return false;
}

} // namespace

FarDisplay::FarDisplay() : m_x(m_folder.filePath(QStringLiteral("xvfb")))
{
    if (m_x.exitCode() != 0) {
        m_failure = m_x.exitCode() == 77 ? QStringLiteral("this machine has no Xvfb, trayer or xdotool")
                                         : m_x.failure();
        // m_relay stays null here, so relay() may be used only when failure() is empty.
        return;
    }
    m_relay = std::make_unique<DisplayRelay>(m_x, DisplayRelay::Options{0, {QStringLiteral("MIT-SHM")}},
                                             m_folder.path());
    if (m_relay->display().isEmpty())
        m_failure = QStringLiteral("the display relay did not come up");
}

BurstConsole::BurstConsole(const VirtualDisplay& x, const QString& display, const QStringList& bursts,
                           int cases)
{
    start(x, display, bursts, cases);
}

void BurstConsole::start(const VirtualDisplay& x, const QString& display, const QStringList& bursts,
                         int cases)
{
    testing_support::findProgramsBesideTests();
    const QString one = m_ts.sandbox.file(QStringLiteral("one.bin"));
    // One case numbered from 0 under the prefix OPEN gives OPEN0, the case the log line awaited
    // below names.
    testing_support::writeFile(one, cases_test::newRedCases(QStringLiteral("OPEN"), 0, 1));
    // A loaded machine takes many seconds from the connection to the login, and again to its answer.
    QString scenario = QStringLiteral("expect_connect timeout=20000\nexpect LGR timeout=30000\n"
                                      "send LGT OP01 \"\" \"\" {date} {time}\nexpect ACK timeout=30000\n"
                                      "rawfile \"%1\"\n")
                           .arg(one);
    // Each burst waits behind a hold of its own: the second one is "hold burst1" followed by
    // burst1.bin. These names must match the ones cue() makes from its counter.
    for (qsizetype n = 0; n < bursts.size(); ++n) {
        const QString file = m_ts.sandbox.file(QStringLiteral("burst%1.bin").arg(n));
        testing_support::writeFile(file, cases_test::newRedCases(bursts[n], 0, cases));
        scenario += QStringLiteral("hold burst%1\nrawfile \"%2\"\n").arg(n).arg(file);
    }
    // Keeps the script going for up to ten minutes after the last burst, until the console closes
    // the connection.
    scenario += QStringLiteral("expect_close timeout=600000\n");
    QString error;
    auto steps = parseScenario(scenario, ScenarioOptions{QString(), m_ts.state.appSettings.crypto}, &error);
    if (!steps) {
        m_failure = QStringLiteral("the scenario: ") + error;
        return;
    }
    m_server = std::make_unique<ScriptedServer>(std::move(*steps));
    // Listening comes before the data folder is prepared, because the port written there must be
    // known by then.
    if (!m_server->listen()) {
        m_failure = QStringLiteral("the scripted server: ") + m_server->errorString();
        return;
    }
    prepareDataFolder(m_ts.state, m_ts.sandbox, m_server->port(), QStringLiteral("alice"),
                      QStringLiteral("pw"));
    addCaseParties(m_ts.state);
    m_server->start();
    // Changes this process's own environment, which children inherit, so it has to come before the
    // launch.
    qputenv("QDX_DVAP27_LOG_ONLY", "1");
    if (!startConsole(m_console, display, m_server.get())) {
        m_failure = QStringLiteral("the console did not start: ") + m_console.errorString();
        return;
    }
    const QString loaded = QStringLiteral("get_case_alerts() Case OPEN0 loaded successfully");
    // Both signs are needed: the window can be visible before its case has loaded, and the log
    // line does not prove that the window is on screen.
    const ::testing::AssertionResult up = testing_support::spinUntilOwn(
        [&] {
            return !x.visibleWindow(QStringLiteral("Wendrel Dovrane - Version")).isEmpty() &&
                   log().contains(loaded);
        },
        m_console.processId(), consoleLoginLimitMs() + kProgramStepMs);
    if (!up)
        m_failure = QStringLiteral("the console did not come up on its case: ") +
                    QString::fromStdString(up.message());
}

BurstConsole::~BurstConsole()
{
    // Also reached after a start that failed before the launch, when there is no process to end.
    if (m_console.state() != QProcess::NotRunning) {
        m_console.terminate();
        if (!testing_support::spinUntilFinishedOwn(m_console, kProgramStepMs)) {
            m_console.kill();
            m_console.waitForFinished();
        }
    }
    // The data folder goes with the sandbox.
    if (!testing_support::waitForOwn([this] { return !playerRunsOn(m_ts.state.appSettings.SysPath); },
                                     kProgramStepMs))
        std::fprintf(stderr, "an alarm player still runs on %s\n",
                     qPrintable(m_ts.state.appSettings.SysPath));
}

void BurstConsole::cue()
{
    // The counter rises after use, so the first call releases burst0. The server exists only once
    // start() has got that far, so check failure() first.
    m_server->cue("burst" + QByteArray::number(m_cued++));
}

int BurstConsole::stored(const QString& prefix) const
{
    // A fresh read-only connection at each call sees what the console has committed by then and
    // cannot change its data.
    const SQLite::Database messages(
        (m_ts.state.appSettings.SysPath + QStringLiteral("kv_message.mdb")).toStdString(),
        SQLite::OPEN_READONLY);
    SQLite::Statement count(messages, "SELECT count(*) FROM alertcase WHERE case_id LIKE ?");
    // Matches every case id that begins with the prefix, so no burst's prefix should begin
    // another's: "A" would count the cases of "AB" too.
    count.bind(1, (prefix + QLatin1Char('%')).toStdString());
    return count.executeStep() ? count.getColumn(0).getInt() : 0;
}

QStringList BurstConsole::log() const
{
    return consoleLogTexts(m_ts.sandbox);
}

} // namespace benchkit
