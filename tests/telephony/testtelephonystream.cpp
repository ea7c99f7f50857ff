/*
 * Follows live audio from the announced call to decoded samples, with doubles for the player and
 * the SIP side and real loopback sockets for the direct streams. An announcement goes onto the
 * state's message stack, the call register reads it, and Play looks up the call of the selected
 * case and connects. Arriving bytes collect in a buffer from which the player's callback takes
 * blocks. Connect timeouts follow a clock that the tests advance by hand, while sockets need the
 * event loop, so a test announces, plays, pumps and then checks panel and log. Other tests take
 * the format reader, volume levels, decoder and device lists alone.
 */
#include "common/eventlog.h"
#include "connection/serversocket.h"
#include "fakesipengine.h"
#include "settings/settings.h"
#include "support/ownclock.h"
#include "support/testsupport.h"
#include "telephony/audiodevicelists.h"
#include "telephony/audioout.h"
#include "telephony/liveaudiostream.h"
#include "telephony/livecallregister.h"
#include "telephony/qtaudioout.h"
#include "telephony/sipcalls.h"
#include "telephony/sipphone.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QMediaDevices>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <arpa/inet.h>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using testing_support::TestState;

namespace {

// Player double that records what it is asked to do and makes no sound. It takes no data by
// itself: a test plays the part of the sound device by calling needed().
class FakeAudioOut final : public AudioOut
{
public:
    // The parameter hides the field of the same name, hence this->.
    void setBufferNeeded(std::function<void()> needed) override { this->needed = std::move(needed); }
    void setFormat(const WaveFormat& f) override { format = f; }
    bool playing() const override { return isPlaying; }
    bool start() override
    {
        // Failed attempts count too, so a test can tell one failed start from a start repeated at
        // every read.
        ++starts;
        isPlaying = !noDevice;
        return isPlaying;
    }
    void stop() override { isPlaying = false; }
    void queue(const QByteArray& block) override { blocks.push_back(block); }
    void setDevice(const QString& name) override { devices << name; }
    void setGain(double l, double r) override
    {
        left = l;
        right = r;
    }

    std::function<void()> needed;
    // Stays empty until setFormat is called, so a format that was set can be told from none.
    std::optional<WaveFormat> format;
    bool isPlaying = false;
    bool noDevice = false;
    int starts = 0;
    std::vector<QByteArray> blocks;
    QStringList devices;
    // -1 is no possible gain, so it shows that setGain has not been called.
    double left = -1;
    double right = -1;
};

// Keeps each volume in call order, so a test can check that nothing was sent as well as what was
// sent.
class RecordingSip final : public SipCalls
{
public:
    void sip_set_playback_volume(int volume) override { volumes.push_back(volume); }
    std::vector<int> volumes;
};

// For up to ms of this test's own time.
void pumpUntil(const std::function<bool()>& done, int ms = 3000)
{
    // Nothing is returned, so a test that depends on the condition has to check it again
    // afterwards.
    testing_support::waitForOwn(done, ms);
}

// Runs the event loop for the full real time, whatever happens. It serves checks that something
// does not occur, where there is no condition to wait for; it does not move the test clock.
void pumpFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A listener on 127.0.0.2 that never accepts: its one queue slot is taken, so a further
// connect stays in progress.
class HangingListener
{
public:
    explicit HangingListener(quint16 port)
    {
        // Blocking mode does no harm here, since this socket only binds and listens.
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = loopback2(port);
        const int yes = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // A constructor has no return value, so the outcome is kept here and the tests assert it
        // before they rely on a hanging connect.
        ok = ::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
             ::listen(m_listener, 0) == 0;
        // The fillers are non-blocking because a connect that cannot finish would otherwise hold
        // up this constructor. Their results are ignored for the same reason: a connect still in
        // progress is expected. They stay open until the destructor, which keeps the queue slot
        // taken.
        for (int& filler : m_fillers) {
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        }
    }
    ~HangingListener()
    {
        for (const int filler : m_fillers)
            ::close(filler);
        ::close(m_listener);
    }
    bool ok = false;

private:
    static sockaddr_in loopback2(quint16 port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.2", &address.sin_addr);
        return address;
    }
    int m_listener = -1;
    int m_fillers[2] = {-1, -1};
};

// A live stream whose calls go to SIP, over a scripted engine, its panel changed as the
// program's media panel changes it.
struct SipStream
{
    // The phone and the stream need each other. The phone is built first and gets a lambda that
    // reaches the stream through this, so that lambda may run only once the stream exists. The
    // callback in the middle calls closed() at once, so closing waits for nothing.
    SipStream(AppState& state, LiveCallRegister& calls)
        : phone{state,
                engine,
                {[] { return QStringLiteral("127.0.0.1"); }, [](std::function<void()> closed) { closed(); },
                 [this](const std::function<void(MediaPanel&)>& change) { stream.changePanel(change); }}},
          stream{state, calls, media, wave, phone}
    {
    }

    // Members are built in declaration order, so the engine comes before the phone, and the media
    // socket, player and phone before the stream that refers to them. Destruction runs the other
    // way, stream first.
    FakeSipEngine engine;
    TcpServerSocket media;
    FakeAudioOut wave;
    SipPhone phone;
    LiveAudioStream stream;
};

// The media panel on a real stream socket, with the device's public end listening on
// 127.0.0.1 and its private end on 127.0.0.2, one port.
class TelephonyStream : public ::testing::Test
{
protected:
    TelephonyStream()
    {
        // The panel groups thousands by locale; with this one fixed, "5,000" is expected on every
        // machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Port 0 lets the system pick a free port, which is then read back as text for the
        // announcements.
        device.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        port = QString::number(device.serverPort());
        t.state.appSettings.selected_case.case_id = QStringLiteral("C1");
        // The panel can change without its stream label changing, so a text is added only when it
        // differs from the last one. The list is thus the sequence of labels shown.
        QObject::connect(&stream, &LiveAudioStream::panelChanged, [this] {
            if (labels.isEmpty() || labels.last() != stream.panel().lblAudioStream)
                labels << stream.panel().lblAudioStream;
        });
    }

    void announce(const QString& privateAddress, const QString& format = QStringLiteral("8000,16,1"),
                  const QString& callPort = QString())
    {
        // A null callPort means the device's own port, while an empty but non-null one is sent as
        // an empty field. The test of a call without a port depends on that difference.
        t.state.msgStackWAR << QStringList{QStringLiteral("1"),
                                           privateAddress,
                                           QStringLiteral("127.0.0.1"),
                                           callPort.isNull() ? port : callPort,
                                           QStringLiteral("C1"),
                                           QStringLiteral("LW01"),
                                           format,
                                           QString()}
                                   .join(QChar(31));
        calls.manage_audio_calls();
    }
    // The caller takes the log's size before acting, so lines written during set-up stay out of
    // the comparison.
    QStringList logSince(qsizetype from) const { return t.logTexts().mid(from); }
    // Gives null when no connection arrives in time, so callers assert it before use. The server
    // owns the socket it returns.
    QTcpSocket* acceptedPeer()
    {
        pumpUntil([this] { return device.hasPendingConnections(); });
        return device.nextPendingConnection();
    }

    TestState t;
    LiveCallRegister calls{t.state, [](const QString&, user_profile&) {}};
    TcpServerSocket ws_media;
    FakeAudioOut wave;
    RecordingSip sip;
    // Declared after the state, register, socket, player and SIP double, since it is built on
    // references to them.
    LiveAudioStream stream{t.state, calls, ws_media, wave, sip};
    QTcpServer device;
    QString port;
    QStringList labels;
};

} // namespace

TEST_F(TelephonyStream, PlayWithoutARegisteredCallSaysNoOpenCall)
{
    stream.cmdPlay_Click();
    EXPECT_EQ(stream.panel().lblAudioStream, QStringLiteral("No Open Call"));

    // The call is for C7 while the selected case is C1, so the register holds a call but the
    // look-up still fails.
    t.state.msgStackWAR << QStringList{"1", "127.0.0.1", "127.0.0.1", port, "C7"}.join(QChar(31));
    calls.manage_audio_calls();
    const qsizetype from = t.logTexts().size();
    stream.cmdPlay_Click();
    EXPECT_EQ(logSince(from), QStringList{"cmdPlay() CALL C1 NOT FOUND"});
    EXPECT_EQ(stream.panel().lblAudioStream, QStringLiteral("No Open Call"));

    t.state.appSettings.selected_case.case_id.clear();
    stream.cmdPlay_Click();
    // Still the one line from the Play before: with no case selected, Play logs nothing more.
    EXPECT_EQ(logSince(from).size(), 1);
    EXPECT_FALSE(device.hasPendingConnections());
}

TEST_F(TelephonyStream, ACallWithoutAPortIsAnInvalidHost)
{
    // The last argument is empty but not null, so announce() sends it as it is instead of filling
    // in the device's port.
    announce(QStringLiteral("127.0.0.2"), QStringLiteral("8000,16,1"), QStringLiteral(""));
    stream.cmdPlay_Click();
    EXPECT_EQ(t.logTexts().last(), QStringLiteral("cmdPlay() CALL INVALID HOST 127.0.0.2, PORT "));
    EXPECT_FALSE(stream.connecting());
}

TEST_F(TelephonyStream, PrivateAddressAcceptsAndTheStreamIsFedInBlocks)
{
    announce(QStringLiteral("127.0.0.1"));
    const qsizetype from = t.logTexts().size();
    stream.cmdPlay_Click();
    QTcpSocket* peer = acceptedPeer();
    ASSERT_NE(peer, nullptr);
    // The device can see the connection before the stream has handled its own end, so the panel is
    // read only after this second wait.
    pumpUntil([this] { return !stream.connecting(); });
    EXPECT_EQ(logSince(from),
              (QStringList{
                  "cmdPlay() CALL C1 FOUND",
                  "cmdPlay() First Attempt at GSM audio stream using local address 127.0.0.1, PORT " + port,
                  "cmdPlay() WAV Private:got a connection", "cmdPlay() Connected to 127.0.0.1:" + port}));
    EXPECT_FALSE(stream.panel().playVisible);
    EXPECT_TRUE(stream.panel().stopVisible);
    EXPECT_TRUE(stream.panel().terminateVisible);
    EXPECT_EQ(stream.panel().lblFormat, QStringLiteral("PCM 8.000 kHz, 16 Bit, Mono"));
    EXPECT_EQ(wave.format, WaveFormat());
    // 32768 is the level for 50 percent: half of 65535 is 32767.5, which rounds to 32768. The
    // player takes it as a fraction of full scale.
    EXPECT_EQ(wave.left, 32768 / 65535.0);
    EXPECT_EQ(ws_media.localAddress(), QStringLiteral("127.0.0.1"));

    peer->write(QByteArray(5000, 'x'));
    pumpUntil([this] { return stream.audio_buffer().size() == 5000; });
    EXPECT_TRUE(wave.isPlaying);
    EXPECT_EQ(stream.panel().lblbuffering, QStringLiteral("Buffering 5,000"));
    QStringList shown;
    // The 5000 bytes leave in blocks of 2048, 2048 and 904, so 2952, 904 and then no bytes remain.
    // The fourth call finds the buffer empty and queues nothing, which is why only three blocks
    // are expected.
    for (int block = 0; block < 4; ++block) {
        wave.needed();
        shown << stream.panel().lblbuffering;
    }
    ASSERT_EQ(wave.blocks.size(), 3u);
    EXPECT_EQ(wave.blocks[2].size(), 904);
    EXPECT_EQ(shown, (QStringList{"Buffering 2,952", "Buffering 904", "Buffering ", "Buffering "}));

    const qsizetype beforeReplay = t.logTexts().size();
    // Play during a running stream must do nothing, and the unchanged log size shows it.
    stream.cmdPlay_Click();
    EXPECT_EQ(t.logTexts().size(), beforeReplay);

    stream.cmdStop_Click();
    EXPECT_EQ(logSince(beforeReplay), (QStringList{"cmdStop_Click() LW_LIVECALL.c_type = 1",
                                                   "Closing Audio Stream from 127.0.0.1:" + port}));
    EXPECT_TRUE(stream.panel().playVisible);
    EXPECT_FALSE(stream.panel().stopVisible);
    // Stop also empties the live call's case, which the peer's own close is not expected to do
    // with the call type.
    EXPECT_TRUE(t.state.LW_LIVECALL.case_id.isEmpty());
    EXPECT_FALSE(wave.isPlaying);
}

TEST_F(TelephonyStream, HangingPrivateConnectTimesOutThenThePublicAddressAccepts)
{
    HangingListener hanging(device.serverPort());
    ASSERT_TRUE(hanging.ok);
    announce(QStringLiteral("127.0.0.2"));
    const qsizetype from = t.logTexts().size();
    stream.cmdPlay_Click();
    // One millisecond short of the 10000 ms limit. The 200 ms pumped next are real time and do not
    // count towards it, so the attempt must still be open.
    t.clock.advanceMs(9999);
    pumpFor(200);
    EXPECT_TRUE(stream.connecting());
    EXPECT_FALSE(device.hasPendingConnections());
    EXPECT_EQ(stream.panel().lblbuffering, QStringLiteral("6 - Connecting"));

    // Completes 10000 ms. Pumping then lets the stream notice the timeout, give up the private
    // address and connect to the public one.
    t.clock.advanceMs(1);
    pumpUntil([this] { return !stream.connecting(); });
    EXPECT_EQ(logSince(from),
              (QStringList{
                  "cmdPlay() CALL C1 FOUND",
                  "cmdPlay() First Attempt at GSM audio stream using local address 127.0.0.2, PORT " + port,
                  "cmdPlay() First Attempt Timeout connecting to Private: 127.0.0.2:" + port,
                  "cmdPlay() Second Attempt at GSM audio stream using public address 127.0.0.1:" + port,
                  "cmdPlay() Closing ws_media, current state = 6", "cmdPlay() WAV Public:got a connection",
                  "cmdPlay() Connected to 127.0.0.1:" + port}));
    // Compared from the private attempt's label onwards, so whatever the panel showed earlier does
    // not matter.
    EXPECT_EQ(labels.mid(labels.indexOf("WAV Private: 127.0.0.2:" + port)),
              (QStringList{"WAV Private: 127.0.0.2:" + port,
                           "First Attempt Timeout connecting to Private: 127.0.0.2:" + port,
                           "WAV Public: 127.0.0.1:" + port, "Connected to 127.0.0.1:" + port}));
    // The private attempt keeps 6, the state shown as "6 - Connecting" in which it was given up.
    // The public one, which was accepted, ends at 7.
    EXPECT_EQ(t.state.LW_LIVECALL.private_attempt_state, 6);
    EXPECT_EQ(t.state.LW_LIVECALL.public_attempt_state, 7);
    EXPECT_TRUE(stream.panel().stopVisible);
}

TEST_F(TelephonyStream, ARefusedPrivateConnectStopsWithoutAPublicAttempt)
{
    announce(QStringLiteral("127.0.0.2"));
    const qsizetype from = t.logTexts().size();
    stream.cmdPlay_Click();
    pumpUntil([this] { return !stream.connecting(); });
    // The attempt is already over; the extra time would let a wrongly started public attempt reach
    // the device.
    pumpFor(100);
    // The first two lines, call found and first attempt, are skipped.
    EXPECT_EQ(logSince(from).mid(2), (QStringList{"cmdPlay() WAV Private:failed to connect",
                                                  "cmdStop_Click() LW_LIVECALL.c_type = 1",
                                                  "Closing Audio Stream from 127.0.0.2:" + port}));
    EXPECT_FALSE(device.hasPendingConnections());
    EXPECT_TRUE(stream.panel().playVisible);
    EXPECT_TRUE(stream.panel().lblAudioStream.isEmpty());
}

TEST_F(TelephonyStream, StopDuringAnAttemptLeavesNoLateConnection)
{
    HangingListener hanging(device.serverPort());
    ASSERT_TRUE(hanging.ok);
    announce(QStringLiteral("127.0.0.2"));
    stream.cmdPlay_Click();
    pumpFor(100);
    stream.cmdStop_Click();
    // Goes past the 10000 ms limit after Stop. An attempt still alive would now time out and turn
    // to the public address, where the device would accept it.
    t.clock.advanceMs(11000);
    pumpUntil([this] { return !stream.connecting(); });
    pumpFor(200);
    EXPECT_FALSE(stream.connecting());
    EXPECT_FALSE(device.hasPendingConnections());
    EXPECT_EQ(ws_media.state(), ServerSocket::Closed);
    EXPECT_FALSE(t.logTexts().join('\n').contains("Second Attempt"));
    EXPECT_TRUE(stream.panel().playVisible);
}

TEST_F(TelephonyStream, ThePeersCloseClearsTheAddressesAndKeepsTheButtons)
{
    announce(QStringLiteral("127.0.0.1"));
    stream.cmdPlay_Click();
    QTcpSocket* peer = acceptedPeer();
    ASSERT_NE(peer, nullptr);
    pumpUntil([this] { return !stream.connecting(); });
    peer->write(QByteArray(100, 'x'));
    // Some data has to be in the buffer before the peer closes, or finding it empty later would
    // show nothing.
    pumpUntil([this] { return !stream.audio_buffer().isEmpty(); });
    peer->disconnectFromHost();
    // The cleared port is the sign that the close was handled; the checks below rely on that.
    pumpUntil([this] { return t.state.LW_LIVECALL.port.isEmpty(); });
    const live_call& call = t.state.LW_LIVECALL;
    EXPECT_TRUE(call.private_address.isEmpty());
    EXPECT_TRUE(call.public_address.isEmpty());
    // Unlike the addresses and the port, the call type survives the close, and the panel still
    // offers Stop, not Play.
    EXPECT_EQ(call.c_type, 1);
    EXPECT_TRUE(stream.audio_buffer().isEmpty());
    EXPECT_FALSE(wave.isPlaying);
    EXPECT_TRUE(stream.panel().stopVisible);
    EXPECT_FALSE(stream.panel().playVisible);
    EXPECT_TRUE(stream.panel().lblAudioStream.isEmpty());
}

TEST_F(TelephonyStream, TheBufferCapDropsTheOldestWholeFramesAndSaysSoOnce)
{
    announce(QStringLiteral("127.0.0.1"));
    stream.cmdPlay_Click();
    QTcpSocket* peer = acceptedPeer();
    ASSERT_NE(peer, nullptr);
    pumpUntil([this] { return !stream.connecting(); });
    // 30 s of 8 kHz mono 16-bit audio is 480000 bytes; each frame holds its own number.
    const qsizetype frames = 250000;
    // 250000 two-byte frames and one more byte make 500001 bytes. The last byte is half a frame,
    // so the total is odd, and its 'z' marks the end of the data for the wait below.
    QByteArray bytes(frames * 2 + 1, Qt::Uninitialized);
    for (qsizetype i = 0; i < frames; ++i)
        qToLittleEndian<quint16>(quint16(i), bytes.data() + i * 2);
    bytes[frames * 2] = 'z';
    const qsizetype from = t.logTexts().size();
    peer->write(bytes);
    pumpUntil([&] { return stream.audio_buffer().endsWith('z'); }, 5000);
    // 500001 bytes are 20001 over the cap of 480000. Only whole frames may go, so 20002 bytes are
    // dropped and 479999 stay.
    EXPECT_EQ(stream.audio_buffer().size(), 479999);
    // The 20002 dropped bytes are frames 0 to 10000, so the buffer now begins with frame 10001.
    // Cutting in the middle of a frame would give a different number here.
    EXPECT_EQ(qFromLittleEndian<quint16>(stream.audio_buffer().constData()), quint16(10001));
    // The complete list is compared, so a second warning from a later read would fail the test.
    const QStringList logged = logSince(from);
    EXPECT_EQ(logged,
              QStringList{"ws_media_DataArrival() audio_buffer is over 480000 bytes; the oldest whole "
                          "frames are dropped until the player catches up"});
}

TEST_F(TelephonyStream, ARefusedWaveFormatFailsWithoutConnecting)
{
    announce(QStringLiteral("127.0.0.1"), QStringLiteral("GSM 6.10"));
    const qsizetype from = t.logTexts().size();
    stream.cmdPlay_Click();
    pumpFor(100);
    // No attempt line appears between the two, so the format is judged before any socket is
    // opened.
    EXPECT_EQ(
        logSince(from),
        (QStringList{"cmdPlay() CALL C1 FOUND",
                     "Make Call Failed, error -  wave format \"GSM 6.10\" cannot be played: the coding gsm "
                     "is not supported"}));
    EXPECT_EQ(stream.panel().lblAudioStream, QStringLiteral("Failed to connect to audio stream"));
    EXPECT_FALSE(device.hasPendingConnections());
    // Play again without a new look-up fails the same way.
    stream.cmdPlay_Click();
    pumpFor(100);
    EXPECT_FALSE(device.hasPendingConnections());
}

// With no audio output device the player is tried once per Play, not at every read of the
// stream, and the log says once that nothing plays.
TEST_F(TelephonyStream, WithoutAnOutputDeviceThePlayerIsTriedOncePerPlay)
{
    wave.noDevice = true;
    const QString noOutput =
        QStringLiteral("ws_media_DataArrival() no audio output device: the stream is not played");
    const qsizetype from = t.logTexts().size();
    for (int play = 1; play <= 2; ++play) {
        announce(QStringLiteral("127.0.0.1"));
        stream.cmdPlay_Click();
        QTcpSocket* peer = acceptedPeer();
        ASSERT_NE(peer, nullptr);
        // Waiting for each 100 bytes before writing more keeps them from arriving as one read.
        // Five reads are needed to show that only the first tries the player.
        for (int read = 1; read <= 5; ++read) {
            peer->write(QByteArray(100, 'a'));
            pumpUntil([&] { return stream.audio_buffer().size() >= read * 100; });
        }
        // The bytes are still collected although no player takes them.
        EXPECT_EQ(stream.audio_buffer().size(), 500);
        // One start after the first round and two after the second: a new Play tries the player
        // again.
        EXPECT_EQ(wave.starts, play);
        EXPECT_EQ(logSince(from).filter(noOutput).size(), play);
        stream.cmdStop_Click();
    }
}

// The wave format is a field of an ordinary message: a 48 KB one of unknown words is logged once,
// cut after 1 KiB, with the count of words skipped; a refused one likewise.
TEST_F(TelephonyStream, AHugeWaveFormatIsLoggedOnceAndCut)
{
    // 6000 words of eight characters each, from "junk000 " to "junk999 " over and over, make 48000
    // characters.
    QString words;
    for (int i = 0; i < 6000; ++i)
        words += QStringLiteral("junk%1 ").arg(i % 1000, 3, 10, QLatin1Char('0'));
    ASSERT_GE(words.size(), 48000);
    // Rebuilds the expected cut: the first 1024 characters, then the full length. For the played
    // text that length is 10 + 48000 = 48010, and for the refused one 48000 + 3 = 48003.
    const auto cut = [](const QString& text) {
        return text.left(1024) + QStringLiteral("... (%1 characters)").arg(text.size());
    };
    const QString played = QStringLiteral("8000 16 1 ") + words;
    const QString refused = words + QStringLiteral("gsm");
    const struct
    {
        QString format, line;
    } cases[] = {
        {played, QStringLiteral("cmdPlay() wave format \"") + cut(played) +
                     QStringLiteral("\": 6000 unknown words skipped")},
        {refused, QStringLiteral("Make Call Failed, error -  wave format \"") + cut(refused) +
                      QStringLiteral("\" cannot be played: the coding gsm is not supported")},
    };
    for (const auto& c : cases) {
        // Stop and the cleared grid give each case a fresh start, so the second is not affected by
        // the call left from the first.
        stream.cmdStop_Click();
        calls.clear_media_grid();
        const qint64 sizeBefore = QFileInfo(t.log->logFilePath()).size();
        const qsizetype from = t.logTexts().size();

        announce(QStringLiteral("127.0.0.1"), c.format);
        stream.cmdPlay_Click();

        // The growth of the file is measured as well, so a copy of the 48 KB field in some other
        // line would be caught.
        EXPECT_LT(QFileInfo(t.log->logFilePath()).size() - sizeBefore, 10 * 1024);
        const QStringList logged = logSince(from);
        // The failure text is cut as well, so a failing test does not itself print the huge field.
        EXPECT_LE(logged.size(), 8) << logged.join('\n').left(4000).toStdString();
        EXPECT_EQ(logged.filter(QStringLiteral("wave format")), QStringList{c.line});
    }
}

TEST_F(TelephonyStream, TheVolumeSliderWritesOnlyItsKeyAndNeverWhileTheConsoleLoads)
{
    const QString ini = cls_settings(t.state).filePath();
    // Saving first puts the settings into the file, so that the later change can be compared line
    // by line with a full file.
    cls_settings(t.state).settings_save();
    const QByteArray before = testing_support::readFile(ini);
    const qsizetype from = t.logTexts().size();
    // The second argument says that the console is loading: neither the file nor the SIP side may
    // be touched then.
    stream.slVolume_Change(3, true);
    EXPECT_EQ(testing_support::readFile(ini), before);
    EXPECT_TRUE(sip.volumes.empty());

    stream.slVolume_Change(3, false);
    // Slider position 3 reaches the SIP side as 75, while the setting and the file keep the
    // position itself.
    EXPECT_EQ(sip.volumes, std::vector<int>{75});
    EXPECT_EQ(t.state.appSettings.sip_volume, 3);
    EXPECT_EQ(logSince(from), QStringList{"SIP Vol Boost Change = 3"});
    const QList<QByteArray> oldLines = before.split('\n');
    const QList<QByteArray> newLines = testing_support::readFile(ini).split('\n');
    ASSERT_EQ(oldLines.size(), newLines.size());
    // The line counts were asserted equal, so one index serves both lists. Each line but the
    // volume's must be the same byte for byte, which shows that the other settings were not
    // rewritten from memory.
    for (qsizetype i = 0; i < oldLines.size(); ++i) {
        if (oldLines[i].startsWith("sip_volume="))
            EXPECT_EQ(newLines[i].trimmed(), "sip_volume=3");
        else
            EXPECT_EQ(newLines[i], oldLines[i]);
    }

    // With SIP disabled the new position is still stored, but no volume is sent, so the count
    // stays at one.
    t.state.sip_disabled = true;
    stream.slVolume_Change(1, false);
    EXPECT_EQ(sip.volumes.size(), 1u);
    EXPECT_EQ(t.state.appSettings.sip_volume, 1);
}

TEST(TelephonyWaveFormat, TextsAreReadInAnyOrderAndCase)
{
    using C = WaveFormat::Coding;
    // An empty format means the text is refused. The notes count the remarks made on a text that
    // is read, such as one for an unknown word.
    struct Row
    {
        const char* text;
        std::optional<WaveFormat> format;
        int notes;
    };
    // Bare numbers are told apart by their values: in "8000,16,1" they are rate, bits and
    // channels. Missing parts are filled in, so "pcma" becomes 8000 Hz, 8 bit, mono.
    // Contradictions are refused, such as "mono stereo", two codings at once, or u-law with 16
    // bits, and so is a number left without a place, as the 2 in "8000 16 1 2".
    const std::vector<Row> rows = {
        {"", WaveFormat{C::Pcm, 8000, 16, 1}, 1},
        {"8000,16,1", WaveFormat{C::Pcm, 8000, 16, 1}, 0},
        {"G.711 u-law 8kHz mono", WaveFormat{C::MuLaw, 8000, 8, 1}, 0},
        {"pcma", WaveFormat{C::ALaw, 8000, 8, 1}, 0},
        {"Stereo 16 bits PCM 44100 Hz", WaveFormat{C::Pcm, 44100, 16, 2}, 0},
        {"22.05 kHz / 8bit / 2ch", WaveFormat{C::Pcm, 22050, 8, 2}, 0},
        {"rate=16000;channels=1", WaveFormat{C::Pcm, 16000, 16, 1}, 0},
        {"PCMU 8000 Hz 8-bit mono fast", WaveFormat{C::MuLaw, 8000, 8, 1}, 1},
        {"GSM 6.10", std::nullopt, 0},
        {"ms-adpcm", std::nullopt, 0},
        {"PCM u-law", std::nullopt, 0},
        {"u-law 16 bit", std::nullopt, 0},
        {"8000 16 1 2", std::nullopt, 0},
        {"96000", std::nullopt, 0},
        {"mono stereo", std::nullopt, 0},
        {"8000 12", std::nullopt, 0},
        {"3 ch", std::nullopt, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const WaveFormatReading reading = readWaveFormat(QString::fromUtf8(row.text));
        EXPECT_EQ(reading.format, row.format);
        // A reading has either a format or a refusal text, not both and not neither.
        EXPECT_EQ(reading.refusal.isEmpty(), row.format.has_value());
        EXPECT_EQ(reading.notes.size(), row.notes) << reading.notes.join('|').toStdString();
    }
}

TEST(TelephonyWaveVolume, PercentagesBecomeLevelsRoundedHalfToEven)
{
    // The left level sits in the low 16 bits and the right one in the high 16. 50 percent of 65535
    // is 32767.5 and becomes 32768, 200 percent is held at 65535, and 1 percent is 655.35 and
    // becomes 655.
    EXPECT_EQ(LiveAudioStream::waveOutVolume(50, 50), 32768u | (32768u << 16));
    EXPECT_EQ(LiveAudioStream::waveOutVolume(200, 0), 65535u);
    EXPECT_EQ(LiveAudioStream::waveOutVolume(1, 100), 655u | (65535u << 16));
}

TEST(TelephonyAudioOut, LawsAndEightBitPcmAreDecodedWithGainPerChannel)
{
    QByteArray pending = QByteArray::fromHex("ff00d555");
    const QByteArray mu = QtAudioOut::decode({WaveFormat::Coding::MuLaw, 8000, 8, 1}, pending, 1.0, 1.0);
    // In mu-law the byte ff stands for silence and 00 for the largest negative sample, -32124.
    EXPECT_EQ(qFromLittleEndian<qint16>(mu.constData()), 0);
    EXPECT_EQ(qFromLittleEndian<qint16>(mu.constData() + 2), -32124);
    QByteArray a = QByteArray::fromHex("d555");
    const QByteArray alaw = QtAudioOut::decode({WaveFormat::Coding::ALaw, 8000, 8, 1}, a, 1.0, 1.0);
    // A-law has no zero: d5 and 55 are its smallest positive and negative samples.
    EXPECT_EQ(qFromLittleEndian<qint16>(alaw.constData()), 8);
    EXPECT_EQ(qFromLittleEndian<qint16>(alaw.constData() + 2), -8);
    // Stereo 16-bit with the right channel silenced; the split frame waits.
    QByteArray stereo = QByteArray::fromHex("e803e803e8");
    // The bytes e8 03 are 1000 in little-endian order. The left sample times 0.5 gives 500 and the
    // right times 0.0 gives 0. The fifth byte begins the next frame, so decode leaves it in the
    // buffer it was passed and takes the four used bytes out.
    const QByteArray out = QtAudioOut::decode({WaveFormat::Coding::Pcm, 8000, 16, 2}, stereo, 0.5, 0.0);
    ASSERT_EQ(out.size(), 4);
    EXPECT_EQ(qFromLittleEndian<qint16>(out.constData()), 500);
    EXPECT_EQ(qFromLittleEndian<qint16>(out.constData() + 2), 0);
    EXPECT_EQ(stereo, QByteArray::fromHex("e8"));
}

// The real player says when it has no output device to open.
TEST(TelephonyAudioOut, WithoutAnOutputDeviceStartFails)
{
    // Where a device exists, start() could succeed, so the expected failure can be checked only on
    // a machine without one.
    if (!QMediaDevices::audioOutputs().isEmpty())
        GTEST_SKIP() << "this machine has an audio output device";
    QtAudioOut out;
    EXPECT_FALSE(out.start());
    EXPECT_FALSE(out.playing());
}

// A SIP call the engine cannot start ends in Play's failure step and holds nothing, and the call
// stays in LW_LIVECALL, so the next Play starts it again without a look-up.
TEST_F(TelephonyStream, ASipCallThatFailsToStartTakesPlaysFailureStep)
{
    // Hides the fixture's recording double. This stream has its own socket, player and phone but
    // shares the fixture's state and register, so the log helpers still work.
    SipStream sip(t.state, calls);
    FakeSipEngine& engine = sip.engine;
    SipPhone& phone = sip.phone;
    LiveAudioStream& sipStream = sip.stream;
    engine.failing = {QStringLiteral("call")};
    // Type 3 marks a SIP call. The fake engine takes the call, so nothing is sent to these
    // addresses.
    t.state.msgStackWAR << QStringList{"3", "10.1.1.5", "81.2.3.4", "5062", "C1", "LW01", "", ""}.join(
        QChar(31));
    calls.manage_audio_calls();

    const qsizetype from = t.logTexts().size();
    sipStream.cmdPlay_Click();
    EXPECT_EQ(logSince(from), (QStringList{"cmdPlay() CALL C1 FOUND", "Make SIP Call to 10.1.1.5:5062",
                                           "Make Call Failed, error -  call failed"}));
    EXPECT_EQ(sipStream.panel().lblAudioStream, QStringLiteral("Failed to connect to audio stream"));
    // The failed Play leaves neither a format nor a buffering text on the panel.
    EXPECT_TRUE(sipStream.panel().lblFormat.isEmpty());
    EXPECT_TRUE(sipStream.panel().lblbuffering.isEmpty());
    EXPECT_FALSE(phone.sip_connection_held());

    engine.failing.clear();
    const qsizetype again = t.logTexts().size();
    sipStream.cmdPlay_Click();
    // There is no "CALL C1 FOUND" line this time, which shows that the call came from LW_LIVECALL
    // and not from the register.
    EXPECT_EQ(logSince(again), QStringList{"Make SIP Call to 10.1.1.5:5062"});
    // The engine records the failed call as well as the one that succeeds, and both go to the same
    // address and case.
    EXPECT_EQ(engine.ops.filter(QStringLiteral("call ")),
              (QStringList{"call 10.1.1.5:5062 C1", "call 10.1.1.5:5062 C1"}));
    EXPECT_TRUE(phone.sip_connection_held());
}

// Every field of an announcement at 100,000 characters, through the register, Play and Stop of
// a SIP call and the end of the call: each line they reach keeps a log line's part of them.
TEST_F(TelephonyStream, LongFeedFieldsLeaveEveryLogLineBounded)
{
    const QString caseId(100'000, QLatin1Char('c'));
    // No host name either, so the STUN server is refused.
    const QString text(100'000, QLatin1Char('#'));
    SipStream sip(t.state, calls);
    LiveAudioStream& sipStream = sip.stream;
    t.state.appSettings.selected_case.case_id = caseId;
    // One address serves as both private and public, and the long text fills the three fields
    // after the case, so a test step chooses only what steers the register.
    const auto announceFields = [&](const QString& type, const QString& address, const QString& port,
                                    const QString& caseOfCall) {
        t.state.msgStackWAR << QStringList{type, address, address, port, caseOfCall, text, text, text}.join(
            QChar(31));
        calls.manage_audio_calls();
    };
    const qsizetype from = t.logTexts().size();

    // Only C7 is announced so far, so Play for the selected long case takes the NOT FOUND path. As
    // the first entry, C7 is also why the long case later appears with pRow=1 and Index 1.
    announceFields(QStringLiteral("1"), QStringLiteral("10.1.1.5"), QStringLiteral("5062"),
                   QStringLiteral("C7"));
    sipStream.cmdPlay_Click();
    announceFields(QStringLiteral("1"), text, text, caseId);
    // The same case is announced again as a SIP call with a usable address and port, so that Play
    // and Stop reach the lines for making and hanging up a call.
    announceFields(QStringLiteral("3"), QStringLiteral("10.1.1.5"), QStringLiteral("5062"), caseId);
    sipStream.cmdPlay_Click();
    sipStream.cmdStop_Click();
    // Three more announcements for the same case, the last with the long text even as its type,
    // lead into the register's other branches.
    announceFields(QStringLiteral("0"), text, text, caseId);
    announceFields(QStringLiteral("2"), text, text, caseId);
    announceFields(text, text, text, caseId);

    const QStringList logged = logSince(from);
    const QString shown = cutForLog(caseId);
    // These lines show that each path was really taken; without them the length check could pass
    // on a log that lacks them.
    for (const QString& line :
         {"cmdPlay() CALL " + shown + " NOT FOUND", "manage_audio_calls() New GSM Audio Call, " + shown,
          "add_call() callerID=" + cutForLog(text) + ", pRow=1, sessionID=" + shown + ", callType=3",
          "cmdPlay() CALL " + shown + " FOUND",
          "Make SIP Call: STUN server \"" + cutForLog(text) + "\" is not host[:port]; none is used",
          "Hangup SIP Call to 10.1.1.5:5062, FROM Address = " + shown,
          "manage_audio_calls() Found Audio Stream Entry for Case " + shown + ", Index 1",
          "manage_audio_calls() Audio Stream Entry " + shown + " not found"})
        EXPECT_TRUE(logged.contains(line)) << line.left(70).toStdString();
    // This bound does not rely on cutForLog: a line may hold several shortened fields but must
    // stay under 4096 characters.
    for (const QString& line : logged)
        EXPECT_LT(line.size(), 4096) << line.left(80).toStdString();
}

// The hidden device lists over the fake player: the chosen speaker is the output device; when the
// desktop's devices change the lists are filled anew, keeping a choice whose device is still
// there and falling back to the default device, logged, when it went away.
TEST(TelephonyDevices, TheChosenSpeakerPlaysAndAVanishedOneFallsBackToTheDefault)
{
    TestState t;
    FakeAudioOut wave;
    AudioDeviceLists lists(t.state, wave);
    int redraws = 0;
    // Counts how often the lists announce a change, for the check at the end.
    QObject::connect(&lists, &AudioDeviceLists::listsChanged, [&redraws] { ++redraws; });
    // As the console's load chooses.
    lists.cboDevicesMic_Click("Desk Microphone");
    lists.cboDevicesSpeaker_Click("Desk Speaker");
    EXPECT_EQ(wave.devices, QStringList{"Desk Speaker"});

    lists.devicesChanged({"Headset Microphone", "Desk Microphone"}, {"Headset", "Desk Speaker"});
    // [WAVE_MAPPER] is put ahead of the desktop's own devices, which keep their given order.
    EXPECT_EQ(lists.speaker().entries, QStringList({"[WAVE_MAPPER]", "Headset", "Desk Speaker"}));
    EXPECT_EQ(lists.speaker().chosen, "Desk Speaker");
    EXPECT_EQ(lists.mic().chosen, "Desk Microphone");
    // Still a single entry: the player is not given the same device again, as that could disturb a
    // stream being played.
    EXPECT_EQ(wave.devices, QStringList{"Desk Speaker"}) << "a device still there stays in use";
    EXPECT_TRUE(t.logTexts().filter("is gone").isEmpty());

    // Both chosen devices are missing now. Each list falls back to the device that is left, and
    // the player is told of the new speaker.
    lists.devicesChanged({"Headset Microphone"}, {"Headset"});
    EXPECT_EQ(lists.speaker().chosen, "Headset");
    EXPECT_EQ(lists.mic().chosen, "Headset Microphone");
    EXPECT_EQ(wave.devices.last(), "Headset");
    // With no devices at all, [WAVE_MAPPER] is the only entry left to choose.
    lists.devicesChanged({}, {});
    EXPECT_EQ(lists.speaker().entries, QStringList{"[WAVE_MAPPER]"});
    EXPECT_EQ(lists.speaker().chosen, "[WAVE_MAPPER]");
    EXPECT_EQ(wave.devices.last(), "") << "[WAVE_MAPPER] is the desktop's default device";
    // The microphone list is handled before the speaker list in each change, and both lists log a
    // fallback, though only the speaker's reaches the player.
    EXPECT_EQ(t.logTexts().filter("is gone"),
              QStringList({"cboDevicesMic device \"Desk Microphone\" is gone, now \"Headset Microphone\"",
                           "cboDevicesSpeaker device \"Desk Speaker\" is gone, now \"Headset\"",
                           "cboDevicesMic device \"Headset Microphone\" is gone, now \"[WAVE_MAPPER]\"",
                           "cboDevicesSpeaker device \"Headset\" is gone, now \"[WAVE_MAPPER]\""}));
    // One signal for each of the three device changes; the two clicks at the start raise none.
    EXPECT_EQ(redraws, 3);
}
