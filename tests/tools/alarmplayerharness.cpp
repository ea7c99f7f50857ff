/*
 * Runs real player processes on a data folder and judges them by the log they write there. A test
 * first writes its request into the control file, then starts a player; the pid and folder noted
 * on the QProcess at that moment later pick that player's lines out of the shared log. Waits are
 * limited by the player's own time, and a failed one quotes what the player logged. Started
 * processes belong to the fixture, so callers must not delete them.
 */
#include "alarmplayerharness.h"

#include "common/cp1252.h"

#include <QElapsedTimer>
#include <QtEndian>

#include <cmath>

using namespace testing_support;

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the global namespace,
// as QString does.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace alarm_harness {

namespace {

// Forking this test and starting the program: a loaded machine takes seconds.
constexpr int kProgramStartMs = 30'000;

} // namespace

void writeTone(const QString& path, int lengthMs, int hz, int rate, int peak)
{
    const int samples = rate * lengthMs / 1000;
    QByteArray data(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i)
        qToLittleEndian<qint16>(qint16(peak * std::sin(2 * M_PI * hz * i / rate)), data.data() + 2 * i);
    // The four dots hold the place of the RIFF size, which is filled in once the header is
    // complete.
    QByteArray head = "RIFF....WAVEfmt ";
    auto put32 = [&head](quint32 v) { head.append(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&head](quint16 v) { head.append(reinterpret_cast<const char*>(&v), 2); };
    // The 16 bytes of the format chunk: PCM, one channel, rate, bytes per second, 2 bytes per
    // frame, 16 bits per sample.
    put32(16);
    put16(1);
    put16(1);
    put32(quint32(rate));
    put32(quint32(rate * 2));
    put16(2);
    put16(16);
    head += "data";
    put32(quint32(data.size()));
    // The size leaves out the first 8 bytes: 150 ms at 8000 Hz make 1200 samples or 2400 bytes, so
    // 44 - 8 + 2400 = 2436.
    qToLittleEndian<quint32>(quint32(head.size() - 8 + data.size()), head.data() + 4);
    writeFile(path, head + data);
}

void PlayerFixture::request(const alarm_player::Request& r)
{
    requestIn(dataFolder(), r);
}

void PlayerFixture::requestIn(const QString& folder, const alarm_player::Request& r)
{
    writeFile(alarm_player::controlFilePath(folder), *alarm_player::encodeRequest(r));
}

QProcess* PlayerFixture::startPlayer(const QProcessEnvironment& extra)
{
    return startPlayerIn(dataFolder(), extra);
}

QProcess* PlayerFixture::startPlayerIn(const QString& folder, const QProcessEnvironment& extra)
{
    auto* process = new QProcess;
    m_players.emplace_back(process);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QDX_DVAP27_LOG_ONLY"));
    // The sound server is the test's own or none, never the desktop session's.
    env.remove(QStringLiteral("PULSE_SERVER"));
    // Last, so that a test's own settings win over the inherited ones and the removals above.
    env.insert(extra);
    process->setProcessEnvironment(env);
    process->start(qEnvironmentVariable("DV_BIN") + QLatin1String("/qdx_dvap27"),
                   {QLatin1String("/path=") + folder});
    EXPECT_TRUE(process->waitForStarted(kProgramStartMs));
    // Kept here because processId() gives 0 once the process has ended, and its log may be read
    // after that.
    process->setProperty("pid", process->processId());
    process->setProperty("folder", folder);
    return process;
}

QProcessEnvironment PlayerFixture::logOnly()
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("QDX_DVAP27_LOG_ONLY"), QStringLiteral("1"));
    return env;
}

QStringList PlayerFixture::playerLog() const
{
    return playerLogIn(dataFolder());
}

namespace {

// The lines of a data folder's player log, each as "<time>\t<pid>\t<text>".
QStringList logLinesIn(const QString& folder)
{
    const QString all = cp1252::toUnicode(readFile(folder + QLatin1String("qdx_dvap27.log")));
    return all.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// The lines of the process's data folder logged by the process.
QStringList logLinesOf(const QProcess* process)
{
    const QString pid = QString::number(process->property("pid").toLongLong());
    QStringList lines;
    for (const QString& line : logLinesIn(process->property("folder").toString())) {
        // The whole field is compared, so pid 34 does not pick up the lines of pid 345.
        if (line.section(QLatin1Char('\t'), 1, 1) == pid)
            lines << line;
    }
    return lines;
}

QStringList textsOf(const QProcess* process)
{
    QStringList texts;
    for (const QString& line : logLinesOf(process))
        texts << line.section(QLatin1Char('\t'), 2);
    return texts;
}

std::string described(const QProcess* process)
{
    return "player " + std::to_string(process->property("pid").toLongLong()) + ", which logged:\n" +
           textsOf(process).join(QLatin1Char('\n')).toStdString();
}

} // namespace

QStringList PlayerFixture::playerLogIn(const QString& folder)
{
    QStringList texts;
    for (const QString& line : logLinesIn(folder))
        texts << line.section(QLatin1Char('\t'), 1);
    return texts;
}

QStringList PlayerFixture::logOf(const QProcess* process)
{
    return textsOf(process);
}

qint64 PlayerFixture::pidOf(const QProcess* process)
{
    return process->property("pid").toLongLong();
}

::testing::AssertionResult PlayerFixture::waitForLog(const QProcess* process, const QString& text,
                                                     int limitMs)
{
    ::testing::AssertionResult result =
        waitFor([process, &text] { return logOf(process).contains(text); },
                "\"" + text.toStdString() + "\" in the log", pidOf(process), limitMs);
    // The text must equal a whole logged line; the full log shows a near miss.
    if (!result)
        result << " of " << described(process);
    return result;
}

::testing::AssertionResult PlayerFixture::ends(QProcess* process, int limitMs)
{
    testing_support::OwnClock own(pidOf(process));
    QElapsedTimer clock;
    clock.start();
    // Short slices let the limit be checked in between. Call this once per process:
    // waitForFinished() also returns false for one already seen to finish.
    while (!process->waitForFinished(20)) {
        if (own.elapsedMs() > limitMs) {
            return ::testing::AssertionFailure()
                   << "no end within " << limitMs << " ms of its own time (" << clock.elapsed()
                   << " ms on the clock) of " << described(process);
        }
    }
    // Noted before the exit is judged, so the time is there for a failed player too.
    process->setProperty("ownMs", own.elapsedMs());
    if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0) {
        return ::testing::AssertionFailure()
               << "ended with status " << process->exitStatus() << " code " << process->exitCode()
               << " (stderr: " << process->readAllStandardError().toStdString()
               << "): " << described(process);
    }
    return ::testing::AssertionSuccess();
}

qint64 PlayerFixture::ownMsToEnd(const QProcess* process)
{
    // Gives 0 until ends() has seen the process finish.
    return process->property("ownMs").toLongLong();
}

void PlayerFixture::TearDown()
{
    for (auto& process : m_players) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            // Waiting after the kill lets the process go before its QProcess is destroyed.
            process->waitForFinished(2000);
        }
    }
}

} // namespace alarm_harness
