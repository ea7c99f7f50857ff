#include "alarmplayerharness.h"
#include "caseskit.h"
#include "messages/codes.h"
#include "settings/settings.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>

using alarm_harness::PlayerFixture;
using alarm_harness::writeTone;
using cases_test::AlarmCall;
using testing_support::writeFile;

namespace {

struct Measure
{
    double seconds = 0;
    double rms = 0;
    int frequency = 0;
};

// sox's figures for the part of a wave file from `from` to `to` seconds.
std::optional<Measure> measure(const QString& wave, double from, double to)
{
    QProcess sox;
    sox.start(QStringLiteral("sox"),
              {wave, QStringLiteral("-n"), QStringLiteral("trim"), QString::number(from),
               QString::number(to - from), QStringLiteral("stat")});
    if (!sox.waitForFinished(10000))
        return std::nullopt;
    const QString text = QString::fromLocal8Bit(sox.readAllStandardError());
    const auto field = [&text](const char* name) {
        const QRegularExpression re(QLatin1String(name) + QLatin1String(R"(:\s*(-?[0-9.]+))"));
        return re.match(text).captured(1);
    };
    return Measure{field("Length \\(seconds\\)").toDouble(), field("RMS\\s+amplitude").toDouble(),
                   field("Rough\\s+frequency").toInt()};
}

// A PulseAudio server of its own with one null sink, whose monitor records what was played.
class SoundFixture : public PlayerFixture
{
protected:
    void SetUp() override
    {
        for (const char* tool : {"pulseaudio", "pactl", "parecord", "sox"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        }
        m_pulse.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_pulse.start(QStringLiteral("pulseaudio"),
                      {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                       QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disable-shm=yes"),
                       QLatin1String("--log-target=file:") + file("pa.log"), QStringLiteral("-L"),
                       QStringLiteral("module-native-protocol-unix"), QStringLiteral("-L"),
                       QStringLiteral("module-null-sink sink_name=ci_null"), QStringLiteral("-L"),
                       QStringLiteral("module-always-sink")});
        ASSERT_TRUE(m_pulse.waitForStarted(5000));
        for (int i = 0; i < 100; ++i) {
            QProcess info;
            info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
            if (info.waitForFinished(2000) && info.exitCode() == 0)
                return;
            QThread::msleep(100);
        }
        FAIL() << "the PulseAudio server did not come up";
    }

    void TearDown() override
    {
        PlayerFixture::TearDown();
        if (m_pulse.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_pulse.processId()), SIGTERM);
            if (!m_pulse.waitForFinished(5000)) {
                m_pulse.kill();
                m_pulse.waitForFinished(2000);
            }
        }
    }

    // Records the null sink's monitor into a wave file until stopRecording().
    void startRecording(const QString& wave)
    {
        m_recorder.start(QStringLiteral("parecord"),
                         {QStringLiteral("--device=ci_null.monitor"), QStringLiteral("--file-format=wav"),
                          QStringLiteral("--rate=8000"), QStringLiteral("--channels=1"),
                          QStringLiteral("--latency-msec=20"), wave});
        ASSERT_TRUE(m_recorder.waitForStarted(5000));
        // Give the stream time to connect, so the capture holds the sound from its start.
        QThread::msleep(500);
    }

    void stopRecording()
    {
        ::kill(pid_t(m_recorder.processId()), SIGINT);
        EXPECT_TRUE(m_recorder.waitForFinished(5000));
    }

    // Plays the file repeatedly, terminates it, and judges that it sounded between lowHz and
    // highHz and then fell silent.
    void checkSoundsUntilTerminated(const QString& tone, int lowHz, int highHz);

    QProcess m_pulse;
    QProcess m_recorder;
};

} // namespace

// A player that is decoding through the media back end can take seconds to wind down when the
// machine is loaded; the test judges that it ends, not how fast.
constexpr int kBusyMachineMs = 20000;

void SoundFixture::checkSoundsUntilTerminated(const QString& tone, int lowHz, int highHz)
{
    request({tone, true, true, false});
    const QString capture = file(QFileInfo(tone).completeBaseName() + QLatin1String("-capture.wav"));
    startRecording(capture);
    QProcess* player = startPlayer({});
    // Several passes, also on a busy machine.
    QThread::msleep(4000);
    ASSERT_FALSE(logOf(player).contains(QStringLiteral("no sound device: logging instead of playing")));
    EXPECT_TRUE(logOf(player).contains(QLatin1String("play ") + tone + QLatin1String(", repeating")));

    request({QString(), false, false, true});
    EXPECT_TRUE(ends(startPlayer({}), kBusyMachineMs));
    EXPECT_TRUE(ends(player, kBusyMachineMs));
    // parecord loses what it still buffers when it stops: record well past the silence looked at.
    QThread::msleep(4000);
    stopRecording();

    // The capture's clock is the sink's, not ours (the monitor sends nothing until the sink
    // plays): judge its shape, the tone over several passes and then silence to the end.
    const std::optional<Measure> whole = measure(capture, 0, 60);
    ASSERT_TRUE(whole);
    constexpr double kWindow = 0.25;
    std::vector<double> rms;
    for (double at = 0; at + kWindow <= whole->seconds; at += kWindow)
        rms.push_back(measure(capture, at, at + kWindow).value_or(Measure{}).rms);
    const auto loud = [](double value) { return value > 0.1; };
    const auto first = std::find_if(rms.begin(), rms.end(), loud);
    ASSERT_NE(first, rms.end()) << "nothing sounded";
    const auto last = std::find_if(rms.rbegin(), rms.rend(), loud).base();
    const double soundedFor = double(last - first) * kWindow;
    QStringList shape;
    for (double value : rms)
        shape << QString::number(value, 'f', 2);
    EXPECT_GE(soundedFor, 1.0) << "the tone did not repeat: " << shape.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(std::all_of(first, last, loud)) << "the tone broke off while playing";
    const std::optional<Measure> sounded =
        measure(capture, double(first - rms.begin()) * kWindow, double(last - rms.begin()) * kWindow);
    ASSERT_TRUE(sounded);
    EXPECT_GE(sounded->frequency, lowHz - 60);
    EXPECT_LE(sounded->frequency, highHz + 60);
    // The window after the last loud one may hold the tone's last moments.
    const auto quietFrom = std::min(last + 1, rms.end());
    EXPECT_GE(double(rms.end() - quietFrom) * kWindow, 1.5) << "too little captured after terminate";
    EXPECT_TRUE(std::all_of(quietFrom, rms.end(), [](double value) { return value < 0.01; }));
}

// A fresh install, with no settings file, and a red case: the player is asked for the siren
// shipped beside the program, and it sounds.
TEST_F(SoundFixture, TheShippedSirenSoundsForARedCaseOnAFreshInstall)
{
    AlarmCall call;
    {
        cases_test::CasesKit k;
        k.state.programFolder = qEnvironmentVariable("DV_BIN");
        cls_settings(k.state).settings_load();
        k.receive(cases_test::alert(QStringLiteral("CASE-R1"), MEDIA_CASE_OPENED, ALERT_RED));
        ASSERT_FALSE(k.alarm.calls.empty());
        call = k.alarm.calls.front();
    }
    EXPECT_EQ(call.file, qEnvironmentVariable("DV_BIN") + QStringLiteral("/Siren.wav"));
    EXPECT_TRUE(call.play);
    ASSERT_TRUE(QFileInfo(call.file).isFile());
    // Its tones are 770 and 960 Hz; sox's rough figure for the pair, with their overtones, lands
    // between them or a little above.
    checkSoundsUntilTerminated(call.file, 770, 1100);
}

TEST_F(SoundFixture, OtherSoundFilesPlayThroughTheMediaPlayer)
{
    // sox writes no mp3; a FLAC file takes the same way through QMediaPlayer and GStreamer.
    const QString wave = file(QStringLiteral("amber.wav"));
    const QString flac = file(QStringLiteral("amber.flac"));
    writeTone(wave, 500, 660);
    ASSERT_EQ(QProcess::execute(QStringLiteral("sox"), {wave, flac}), 0);
    checkSoundsUntilTerminated(flac, 660, 660);
}

TEST_F(SoundFixture, AFileThatIsNoSoundIsLoggedAndEndsThePlayer)
{
    const QString broken = file(QStringLiteral("broken.wav"));
    writeFile(broken, "RIFF not really a wave file");
    request({broken, true, true, false});
    QProcess* player = startPlayer({});
    EXPECT_TRUE(ends(player, 10000));
    const QStringList log = logOf(player);
    EXPECT_TRUE(
        log.contains(QLatin1String("cannot play ") + broken + QLatin1String(": not a playable wave file")))
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.last(), QStringLiteral("end"));
}
