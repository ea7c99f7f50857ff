/*
 * Lets tests hear what a program plays without sound hardware: it runs a PulseAudio daemon with a
 * null sink, records that sink's monitor to a wave file and measures the file with sox. The order
 * is start(), startRecording(), the sound under test, then stopRecording() before the wave is
 * read. NullSink owns the daemon, the recorder and the stream query as child processes and ends
 * them in its destructor. The free functions work on the finished wave, turning it into levels per
 * window and then into runs of loud windows.
 */
#include "nullsink.h"

#include "ownclock.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <csignal>

namespace testing_support {

namespace {

void endProcess(QProcess& process, int signal)
{
    // processId() is 0 for a process that is not running, and kill() with 0 would signal the
    // test's own process group.
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process.processId()), signal);
    // The signal gives the process five seconds to end by itself before it is killed, so a hanging
    // tool cannot block the destructor for long.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

} // namespace

// With its monitor recorded, the sink holds the first stream played on it back by over a
// second; a short silence played first takes that delay, so the test's sound starts on time.
bool NullSink::warmUp(const QString& silence)
{
    // sox makes half a second of silence from its null input; paplay runs only if that worked.
    return QProcess::execute(QStringLiteral("sox"),
                             {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"),
                              QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                              QStringLiteral("16"), silence, QStringLiteral("trim"), QStringLiteral("0"),
                              QStringLiteral("0.5")}) == 0 &&
           QProcess::execute(QStringLiteral("paplay"), {silence}) == 0;
}

NullSink::~NullSink()
{
    // The clients go first and the daemon last, so the server does not disappear under a recorder
    // that is still writing.
    endProcess(m_query, SIGTERM);
    endProcess(m_recorder, SIGINT);
    endProcess(m_pulse, SIGTERM);
}

QString NullSink::missingTool()
{
    for (const char* tool : {"pulseaudio", "pactl", "paplay", "parecord", "sox"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return QLatin1String(tool);
    }
    return QString();
}

bool NullSink::start(const QString& logFile)
{
    m_pulse.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Staying in the foreground keeps the daemon a child that QProcess can signal and wait for.
    // The default script is skipped, so just the modules named here are loaded, and the idle time
    // of -1 stops it from leaving when no client is connected.
    m_pulse.start(QStringLiteral("pulseaudio"),
                  {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                   QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disable-shm=yes"),
                   QLatin1String("--log-target=file:") + logFile, QStringLiteral("-L"),
                   QStringLiteral("module-native-protocol-unix"), QStringLiteral("-L"),
                   QStringLiteral("module-null-sink sink_name=ci_null"), QStringLiteral("-L"),
                   QStringLiteral("module-always-sink")});
    if (!m_pulse.waitForStarted(5000))
        return false;
    // A started process does not yet accept clients, so pactl is asked until it gets an answer, at
    // most 100 times with 100 ms between tries.
    for (int i = 0; i < 100; ++i) {
        QProcess info;
        info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
        if (info.waitForFinished(2000) && info.exitCode() == 0)
            return true;
        QThread::msleep(100);
    }
    return false;
}

// Meant to be polled: it does not wait for pactl but looks at the previous query's result and
// starts another if needed. Once a stream was seen the answer stays true, even after the stream
// ends.
bool NullSink::streamSeen()
{
    constexpr int kAskEveryMs = 100;
    if (m_streamSeen)
        return true;
    // A zero timeout returns at once, yet lets QProcess notice that the query has ended.
    if (m_query.state() != QProcess::NotRunning && !m_query.waitForFinished(0))
        return false;
    m_streamSeen = m_query.exitCode() == 0 && !m_query.readAllStandardOutput().trimmed().isEmpty();
    // At most one query starts per 100 ms, however often the caller polls; the timer is not valid
    // before the first one.
    if (!m_streamSeen && (!m_sinceQuery.isValid() || m_sinceQuery.elapsed() >= kAskEveryMs)) {
        m_sinceQuery.start();
        m_query.start(QStringLiteral("pactl"),
                      {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    }
    return m_streamSeen;
}

bool NullSink::startRecording(const QString& wave)
{
    m_recorder.start(QStringLiteral("parecord"),
                     {QStringLiteral("--device=ci_null.monitor"), QStringLiteral("--file-format=wav"),
                      QStringLiteral("--rate=8000"), QStringLiteral("--channels=1"),
                      QStringLiteral("--latency-msec=20"), wave});
    if (!m_recorder.waitForStarted(5000))
        return false;
    // The capture holds the sound from its start once the recorder's stream is connected.
    const auto connected = [] {
        // A failed pactl call counts as no stream yet, so the wait goes on.
        return !outputOf(QStringLiteral("pactl"),
                         {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")})
                    .value_or(QByteArray())
                    .trimmed()
                    .isEmpty();
    };
    // The warm-up has to follow the connection, because the delay it absorbs arises while the
    // monitor is being recorded.
    return waitUntilOwn(connected, m_recorder.processId(), kProgramStepMs) &&
           warmUp(QFileInfo(wave).dir().filePath(QStringLiteral("warm-up.wav")));
}

bool NullSink::stopRecording()
{
    ::kill(pid_t(m_recorder.processId()), SIGINT);
    // Waiting for the exit keeps the caller from reading a wave that is still being written.
    return bool(waitForFinishedOwn(m_recorder, kProgramStepMs));
}

std::optional<SoundMeasure> measureSound(const QString& wave, double from, double to)
{
    QProcess sox;
    // from and to are in seconds, but sox's trim wants a start and a length, hence the difference.
    // The stat effect prints its figures on standard error.
    sox.start(QStringLiteral("sox"),
              {wave, QStringLiteral("-n"), QStringLiteral("trim"), QString::number(from),
               QString::number(to - from), QStringLiteral("stat")});
    if (!waitForFinishedOwn(sox, kProgramStepMs))
        return std::nullopt;
    const QString text = QString::fromLocal8Bit(sox.readAllStandardError());
    // The name is itself a piece of a regular expression, so brackets must be escaped by the
    // caller. A field that is not found gives an empty text, which converts to 0.
    const auto field = [&text](const char* name) {
        const QRegularExpression re(QLatin1String(name) + QLatin1String(R"(:\s*(-?[0-9.]+))"));
        return re.match(text).captured(1);
    };
    return SoundMeasure{field("Length \\(seconds\\)").toDouble(), field("RMS\\s+amplitude").toDouble(),
                        field("Rough\\s+frequency").toInt()};
}

std::vector<double> windowRms(const QString& wave, double window)
{
    const std::optional<SoundMeasure> whole = measureSound(wave, 0, 600);
    std::vector<double> rms;
    for (double at = 0; whole && at + window <= whole->seconds; at += window)
        rms.push_back(measureSound(wave, at, at + window).value_or(SoundMeasure{}).rms);
    return rms;
}

std::vector<double> toneLevels(const QString& wave, int hz, double window)
{
    constexpr int kRate = 8000;
    QProcess sox;
    sox.start(QStringLiteral("sox"),
              {wave, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-e"),
               QStringLiteral("signed"), QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-c"),
               QStringLiteral("1"), QStringLiteral("-r"), QString::number(kRate), QStringLiteral("-")});
    if (!waitForFinishedOwn(sox, kProgramStepMs) || sox.exitCode() != 0)
        return {};
    const QByteArray raw = sox.readAllStandardOutput();
    const auto* samples = reinterpret_cast<const qint16*>(raw.constData());
    const qsizetype count = raw.size() / 2;
    // Samples per window: 0.1 s gives 800. It must be at least 1, or the loop below would not
    // advance.
    const qsizetype length = qsizetype(window * kRate);
    // Goertzel's filter for the one frequency.
    const double coefficient = 2 * std::cos(2 * M_PI * hz / kRate);
    std::vector<double> levels;
    for (qsizetype from = 0; from + length <= count; from += length) {
        double previous = 0;
        double beforeThat = 0;
        for (qsizetype i = from; i < from + length; ++i) {
            const double next = qFromLittleEndian(samples[i]) / 32768.0 + coefficient * previous - beforeThat;
            beforeThat = previous;
            previous = next;
        }
        const double power =
            previous * previous + beforeThat * beforeThat - coefficient * previous * beforeThat;
        // Scales the result back to the tone's amplitude: a sine of 0.5 over 800 samples gives a
        // power near 40000, and 2·200/800 is 0.5. Rounding can push a near-zero power below zero,
        // which sqrt() would turn into NaN.
        levels.push_back(2 * std::sqrt(std::max(power, 0.0)) / double(length));
    }
    return levels;
}

// Pairs are the first loud index and the index after the last. With loud 0.1, the levels 0, 0.5,
// 0.6, 0, 0.7 give (1,3) and (4,5). A value equal to the limit counts as quiet.
std::vector<std::pair<int, int>> loudRuns(const std::vector<double>& rms, double loud)
{
    std::vector<std::pair<int, int>> runs;
    for (int i = 0; i < int(rms.size()); ++i) {
        if (rms[i] <= loud)
            continue;
        // A run goes on only if its end equals the current index; otherwise a quiet window lay
        // between, and a new run starts.
        if (runs.empty() || runs.back().second != i)
            runs.emplace_back(i, i);
        runs.back().second = i + 1;
    }
    return runs;
}

// Gives a readable line for messages, e.g. "0.00 0.50", with two decimals per window.
QString shapeText(const std::vector<double>& rms)
{
    QStringList shape;
    for (double value : rms)
        shape << QString::number(value, 'f', 2);
    return shape.join(QLatin1Char(' '));
}

} // namespace testing_support
