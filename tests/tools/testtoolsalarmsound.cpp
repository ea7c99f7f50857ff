#include "alarmplayerharness.h"
#include "caseskit.h"
#include "messages/codes.h"
#include "settings/settings.h"
#include "support/nullsink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using alarm_harness::PlayerFixture;
using alarm_harness::waitFor;
using alarm_harness::writeTone;
using cases_test::AlarmCall;
using testing_support::BusyLoops;
using testing_support::measureSound;
using testing_support::NullSink;
using testing_support::shapeText;
using testing_support::SoundMeasure;
using testing_support::toneLevels;
using testing_support::windowRms;
using testing_support::writeFile;

namespace {

// A PulseAudio server of its own with one null sink, whose monitor records what was played.
class SoundFixture : public PlayerFixture
{
protected:
    void SetUp() override
    {
        const QString missing = NullSink::missingTool();
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is not installed";
        ASSERT_TRUE(m_sink->start(file("pa.log"))) << "the PulseAudio server did not come up";
    }

    void TearDown() override
    {
        PlayerFixture::TearDown();
        m_sink.reset();
        // A failure under load shows what the players and the sound server went through.
        if (HasFailure()) {
            std::cerr << "--- qdx_dvap27.log\n"
                      << playerLog().join(QLatin1Char('\n')).toStdString() << "\n--- pa.log\n"
                      << testing_support::readFile(file("pa.log")).toStdString() << std::endl;
        }
    }

    // Plays the file repeatedly, terminates it, and judges that it sounded between lowHz and
    // highHz and then fell silent.
    void checkSoundsUntilTerminated(const QString& tone, int lowHz, int highHz);

    std::optional<NullSink> m_sink{std::in_place};
};

// A socket in the place of the sound server's: it counts the clients that connect and hangs up on
// them at once.
class ConnectionCounter
{
public:
    explicit ConnectionCounter(const QString& path) : m_socket(::socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::copy_n(name.constData(), std::min<qsizetype>(name.size(), sizeof address.sun_path - 1),
                    address.sun_path);
        m_listening = ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                      ::listen(m_socket, 64) == 0;
        m_thread = std::thread([this] {
            for (int client; (client = ::accept(m_socket, nullptr, nullptr)) >= 0;) {
                ++m_count;
                ::close(client);
            }
        });
    }

    ~ConnectionCounter()
    {
        // Wakes the accept above, which then fails.
        ::shutdown(m_socket, SHUT_RDWR);
        m_thread.join();
        ::close(m_socket);
    }

    bool listening() const { return m_listening; }
    int count() const { return m_count; }

private:
    int m_socket;
    bool m_listening = false;
    std::atomic<int> m_count{0};
    std::thread m_thread;
};

} // namespace

void SoundFixture::checkSoundsUntilTerminated(const QString& tone, int lowHz, int highHz)
{
    request({tone, true, true, false});
    const QString capture = file(QFileInfo(tone).completeBaseName() + QLatin1String("-capture.wav"));
    ASSERT_TRUE(m_sink->startRecording(capture));
    QProcess* player = startPlayer({});
    // From its stream on, several passes.
    ASSERT_TRUE(waitFor([this] { return m_sink->streamSeen(); }, "stream on the sink", pidOf(player)));
    QThread::msleep(3000);
    ASSERT_FALSE(logOf(player).contains(QStringLiteral("no sound device: logging instead of playing")));
    EXPECT_TRUE(logOf(player).contains(QLatin1String("play ") + tone + QLatin1String(", repeating")));

    request({QString(), false, false, true});
    EXPECT_TRUE(ends(startPlayer({})));
    EXPECT_TRUE(ends(player));
    // parecord loses what it still buffers when it stops: record well past the silence looked at.
    QThread::msleep(4000);
    EXPECT_TRUE(m_sink->stopRecording());

    // The capture's clock is the sink's, not ours (the monitor sends nothing until the sink
    // plays): judge its shape, the tone over several passes and then silence to the end.
    constexpr double kWindow = 0.25;
    const std::vector<double> rms = windowRms(capture, kWindow);
    const auto loud = [](double value) { return value > 0.1; };
    const auto first = std::find_if(rms.begin(), rms.end(), loud);
    ASSERT_NE(first, rms.end()) << "nothing sounded";
    const auto last = std::find_if(rms.rbegin(), rms.rend(), loud).base();
    const double soundedFor = double(last - first) * kWindow;
    EXPECT_GE(soundedFor, 1.0) << "the tone did not repeat: " << shapeText(rms).toStdString();
    EXPECT_TRUE(std::all_of(first, last, loud)) << "the tone broke off while playing";
    const std::optional<SoundMeasure> sounded =
        measureSound(capture, double(first - rms.begin()) * kWindow, double(last - rms.begin()) * kWindow);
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

// A burst of red cases starts the player again and again while the siren plays: each start hands
// the same request over and ends normally, and the siren sounds on, not again from its start. A
// start that only hands over never connects to the sound server: ending, it would have to tear the
// sound library down while the library's own thread still runs.
TEST_F(SoundFixture, ManyHandOversAtOnceEndNormallyAndLeaveTheSirenSounding)
{
    const QString siren = qEnvironmentVariable("DV_BIN") + QStringLiteral("/Siren.wav");
    const QString sounding = QLatin1String("play ") + siren + QLatin1String(", repeating");
    request({siren, true, true, false});
    QProcess* playing = startPlayer({});
    ASSERT_TRUE(waitForLog(playing, sounding));
    ASSERT_FALSE(logOf(playing).contains(QStringLiteral("no sound device: logging instead of playing")));

    const QString recorded = file(QStringLiteral("hand-over-pulse"));
    ConnectionCounter soundServer(recorded);
    ASSERT_TRUE(soundServer.listening());
    QProcessEnvironment handingOver;
    handingOver.insert(QStringLiteral("PULSE_SERVER"), QLatin1String("unix:") + recorded);
    constexpr int kHandOvers = 40;
    std::vector<QProcess*> next;
    for (int n = 0; n < kHandOvers; ++n)
        next.push_back(startPlayer(handingOver));
    for (QProcess* process : next)
        EXPECT_TRUE(ends(process));
    EXPECT_EQ(soundServer.count(), 0) << "a player that only handed over connected to the sound server";
    const QString handedOver = QStringLiteral("request handed over by a new player");
    EXPECT_TRUE(waitFor([&] { return logOf(playing).count(handedOver) >= kHandOvers; },
                        "hand-over taken by the running player for each start", pidOf(playing)));
    const QStringList log = logOf(playing);
    EXPECT_EQ(log.count(handedOver), kHandOvers);
    EXPECT_EQ(log.filter(QRegularExpression(QStringLiteral("^(play|stop) "))), QStringList{sounding});

    request({QString(), false, false, true});
    EXPECT_TRUE(ends(startPlayer({})));
    EXPECT_TRUE(ends(playing));
}

TEST_F(SoundFixture, OtherSoundFilesPlayThroughTheDecoder)
{
    // sox writes no mp3; a FLAC file takes the same way through the decoder.
    const QString wave = file(QStringLiteral("amber.wav"));
    const QString flac = file(QStringLiteral("amber.flac"));
    writeTone(wave, 500, 660);
    ASSERT_EQ(QProcess::execute(QStringLiteral("sox"), {wave, flac}), 0);
    checkSoundsUntilTerminated(flac, 660, 660);
}

// A wave file is read at once; the decoder of any other file says nothing about some files it
// cannot read, and the player gives up on them when nothing has come of the decoding for a while.
TEST_F(SoundFixture, AFileThatIsNoSoundIsLoggedAndEndsThePlayer)
{
    const struct
    {
        const char* name;
        const char* reason;
    } cases[] = {{"broken.wav", "not a playable wave file"}, {"broken.mp3", "not a playable sound file"}};
    for (const auto& c : cases) {
        const QString broken = file(QLatin1String(c.name));
        writeFile(broken, "RIFF not really a sound file");
        request({broken, true, true, false});
        QProcess* player = startPlayer({});
        EXPECT_TRUE(ends(player));
        const QStringList log = logOf(player);
        EXPECT_TRUE(log.contains(QLatin1String("cannot play ") + broken + QLatin1String(": ") +
                                 QLatin1String(c.reason)))
            << log.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(log.mid(log.size() - 1), QStringList{QStringLiteral("end")});
    }
}

// A sound played once sounds to its end before the player ends, however much of it the stream
// held queued when the player had handed it all over.
TEST_F(SoundFixture, ASoundPlayedOnceSoundsToItsEnd)
{
    const QString amber = file(QStringLiteral("amber.wav"));
    writeTone(amber, 1500, 660);
    request({amber, false, true, false});
    const QString capture = file(QStringLiteral("amber-capture.wav"));
    ASSERT_TRUE(m_sink->startRecording(capture));
    QProcess* player = startPlayer({});
    EXPECT_TRUE(ends(player));
    EXPECT_EQ(logOf(player).filter(QRegularExpression(QStringLiteral("^(play|finished|end|cannot)"))),
              (QStringList{QLatin1String("play ") + amber, QLatin1String("finished ") + amber,
                           QStringLiteral("end")}));
    QThread::msleep(2000);
    EXPECT_TRUE(m_sink->stopRecording());

    constexpr double kWindow = 0.1;
    const std::vector<double> rms = windowRms(capture, kWindow);
    const auto runs = testing_support::loudRuns(rms, 0.1);
    ASSERT_EQ(runs.size(), 1u) << shapeText(rms).toStdString();
    EXPECT_GE(double(runs.front().second - runs.front().first) * kWindow, 1.4)
        << shapeText(rms).toStdString();
}

// Four players at once beside eight busy loops, all held still for half a second as a busy machine
// may hold a process: each of their tones sounds on without a gap.
TEST_F(SoundFixture, FourPlayersHeldUpOnABusyMachineSoundOnWithoutAGap)
{
    constexpr int kTones[] = {500, 900, 1400, 2000};
    const QString capture = file(QStringLiteral("four-capture.wav"));
    ASSERT_TRUE(m_sink->startRecording(capture));
    std::vector<QString> folders;
    std::vector<QProcess*> players;
    {
        // At the lowest priority, the loops take what the players leave: many runs of this test at
        // once do not starve its players beyond what the test itself holds them up for.
        const BusyLoops busy(8, {QStringLiteral("nice"), QStringLiteral("-n"), QStringLiteral("19")});
        for (int hz : kTones) {
            folders.push_back(file(QStringLiteral("player-%1/").arg(hz)));
            ASSERT_TRUE(QDir().mkpath(folders.back()));
            const QString tone = folders.back() + QLatin1String("tone.wav");
            // Four at once stay below full scale in the mix.
            writeTone(tone, 1000, hz, 8000, 7000);
            requestIn(folders.back(), {tone, true, true, false});
            players.push_back(startPlayerIn(folders.back(), {}));
        }
        for (QProcess* player : players) {
            ASSERT_TRUE(waitForLog(player, QLatin1String("play ") + player->property("folder").toString() +
                                               QLatin1String("tone.wav, repeating")));
        }
        QThread::msleep(1500);
        for (QProcess* player : players)
            ::kill(pid_t(player->processId()), SIGSTOP);
        QThread::msleep(500);
        for (QProcess* player : players)
            ::kill(pid_t(player->processId()), SIGCONT);
        QThread::msleep(1500);
        for (const QString& folder : folders) {
            requestIn(folder, {QString(), false, false, true});
            EXPECT_TRUE(ends(startPlayerIn(folder, {})));
        }
        for (QProcess* player : players)
            EXPECT_TRUE(ends(player));
    }
    QThread::msleep(2000);
    EXPECT_TRUE(m_sink->stopRecording());

    for (int hz : kTones) {
        const std::vector<double> levels = toneLevels(capture, hz, 0.1);
        const auto loud = [](double level) { return level > 0.05; };
        const auto first = std::find_if(levels.begin(), levels.end(), loud);
        ASSERT_NE(first, levels.end()) << hz << " Hz never sounded";
        const auto last = std::find_if(levels.rbegin(), levels.rend(), loud).base();
        EXPECT_GE(double(last - first) * 0.1, 3.0) << hz << " Hz: " << shapeText(levels).toStdString();
        EXPECT_TRUE(std::all_of(first, last, loud))
            << hz << " Hz broke off while playing: " << shapeText(levels).toStdString();
    }
}
