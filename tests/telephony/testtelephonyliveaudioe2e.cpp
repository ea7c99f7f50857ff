// A live call from end to end: the scripted alerting server announces a device's audio stream
// for the case on screen, the message handler behind the real host window registers it and
// presses Play, a device on loopback streams a tone, and what the console plays on a PulseAudio
// null sink is recorded and measured; the end-of-call announcement presses Stop.
#include "alertserver/scenario.h"
#include "alertserver/scriptedserver.h"
#include "app/handlersink.h"
#include "app/liveaudio.h"
#include "cases/caseskit.h"
#include "cases/casesubsystem.h"
#include "connection/hostwindow.h"
#include "connection/serversocket.h"
#include "connectiontestkit.h"
#include "messages/codes.h"
#include "support/nullsink.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace cases_test;
using connection_testkit::spinUntil;
using connection_testkit::spinUntilEnded;
using testing_support::NullSink;

namespace {

constexpr int kRate = 8000;
constexpr int kToneHz = 880;
constexpr double kAmplitude = 0.8;

// G.711 mu-law of a 16-bit sample.
quint8 muLaw(qint16 sample)
{
    constexpr int kBias = 0x84;
    constexpr int kClip = 32635;
    const int sign = sample < 0 ? 0x80 : 0;
    int magnitude = std::min(std::abs(int(sample)), kClip) + kBias;
    int exponent = 7;
    for (int mask = 0x4000; exponent > 0 && !(magnitude & mask); mask >>= 1)
        --exponent;
    const int mantissa = (magnitude >> (exponent + 3)) & 0x0F;
    return quint8(~(sign | (exponent << 4) | mantissa));
}

// The device: it accepts the console's stream connection and sends a sine tone in real time,
// half a second ahead, until the console closes the connection. Each connection in turn is
// sent in the next coding of the list. It shares the console's process, so what it sends is
// reckoned by the clock, not by its ticks: a tick held up with the console sends all that fell
// due meanwhile, as a device of its own would have.
class StreamingDevice : public QObject
{
public:
    enum class Coding
    {
        Pcm16,
        MuLaw
    };

    explicit StreamingDevice(std::vector<Coding> codings) : m_codings(std::move(codings))
    {
        connect(&m_server, &QTcpServer::newConnection, this, &StreamingDevice::accept);
        m_pace.setInterval(100);
        connect(&m_pace, &QTimer::timeout, this, &StreamingDevice::sendDue);
    }

    bool listen(const QHostAddress& address) { return m_server.listen(address); }
    quint16 port() const { return m_server.serverPort(); }
    int accepted() const { return m_accepted; }
    // The console closed the connection of the stream now sent.
    bool closedByConsole() const { return m_accepted > 0 && !m_socket; }

private:
    void accept()
    {
        QTcpSocket* socket = m_server.nextPendingConnection();
        if (m_socket || m_accepted >= int(m_codings.size())) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        m_socket = socket;
        m_coding = m_codings[m_accepted++];
        m_sample = 0;
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_pace.stop();
            socket->deleteLater();
        });
        m_since.start();
        sendDue();
        m_pace.start();
    }

    void sendDue()
    {
        if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        const qint64 due = kRate / 2 + m_since.elapsed() * kRate / 1000;
        QByteArray bytes;
        for (; m_sample < due; ++m_sample) {
            const auto value = qint16(std::lround(
                kAmplitude * 32767 * std::sin(2 * std::numbers::pi * kToneHz * m_sample / kRate)));
            if (m_coding == Coding::MuLaw) {
                bytes.append(char(muLaw(value)));
            } else {
                char le[2];
                qToLittleEndian(value, le);
                bytes.append(le, 2);
            }
        }
        m_socket->write(bytes);
    }

    QTcpServer m_server;
    QTimer m_pace;
    QElapsedTimer m_since;
    QPointer<QTcpSocket> m_socket;
    std::vector<Coding> m_codings;
    Coding m_coding = Coding::Pcm16;
    int m_accepted = 0;
    qint64 m_sample = 0;
};

class LiveAudioSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString missing = NullSink::missingTool();
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is not installed";
        ASSERT_TRUE(sink.start(k.t.sandbox.file("pa.log"))) << "the PulseAudio server did not come up";
        k.addTeamMember("T001", "OP01", "Operator One");
        k.state.login_request.user_name = "operator";
        k.state.login_request.password = "pw";
        k.state.server_index = 0;
        k.state.sip_disabled = true;
        k.state.appSettings.selected_case.case_id = "CASE-L";
        recorder.accountNames["OP01"] = "Operator One";
    }

    void TearDown() override
    {
        if (HasFailure())
            qDebug().noquote() << k.t.logTexts()
                                      .filter(
                                          QRegularExpression("cmdPlay|cmdStop|Closing|MEDIA_LIVE|Make Call"))
                                      .join('\n');
    }

    // The scripted server's line for a live-call announcement of the case on screen.
    static QString feedLine(const QStringList& fields)
    {
        msg_record feed = alert("CASE-L", MEDIA_LIVEAUDIO_FEED, ALERT_RED);
        feed.message_text = fields.join(QChar(31));
        return sendLine(feed).replace(QChar(31), QLatin1String("\\x1F"));
    }

    void startHost(const QStringList& scenario)
    {
        QString error;
        auto steps = parseScenario(scenario.join('\n'), ScenarioOptions{}, &error);
        ASSERT_TRUE(steps) << error.toStdString();
        server = std::make_unique<ScriptedServer>(std::move(*steps));
        connection_testkit::useTestClock(*server);
        ASSERT_TRUE(server->listen());
        server->start();
        recorder.servers = {connection_testkit::localServer(server->port())};
        HostServices services = recorder.services();
        services.messages = &messages;
        host = std::make_unique<HostWindow>(k.state, socket, services, false);
        host->Form_Load();
        // The login leaves on the host's tick.
        for (int i = 0; i < 200 && k.state.wsConn[0].LOGIN_STATE != LOGIN_OK; ++i) {
            spinUntil([this] { return k.state.wsConn[0].LOGIN_STATE == LOGIN_OK; }, 20);
            k.t.clock.advanceMs(HostWindow::kTickMs);
            host->tmrSystem_Timer();
        }
        ASSERT_EQ(k.state.wsConn[0].LOGIN_STATE, LOGIN_OK);
    }

    CasesKit k;
    LiveAudio live{k.state, k.access};
    CaseSubsystem cases{k.state, k.access, {k.alarm, live, k.console, k.sqlLink}};
    NullSink sink;
    connection_testkit::RecordingServices recorder;
    HandlerSink messages{cases.handler, cases.responders};
    TcpServerSocket socket;
    std::unique_ptr<ScriptedServer> server;
    std::unique_ptr<HostWindow> host;
};

TEST_F(LiveAudioSession, AnAnnouncedStreamSoundsAtHalfGainUntilTheEndOfTheCall)
{
    StreamingDevice device({StreamingDevice::Coding::Pcm16, StreamingDevice::Coding::MuLaw});
    ASSERT_TRUE(device.listen(QHostAddress("127.0.0.2")));
    const QString port = QString::number(device.port());
    const QString ended = feedLine({"0", "", "", "", "CASE-L"});
    const QString capture = k.t.sandbox.file("live.wav");
    ASSERT_TRUE(sink.startRecording(capture));

    // Each call streams for 2.5 s before its end is announced; between the calls and after
    // them the console must be silent.
    startHost(
        {"expect_connect", "expect LGR", "send LGT OP01 \"\" \"\" {date} {time}", "expect ACK",
         feedLine({"1", "127.0.0.2", "127.0.0.1", port, "CASE-L", "LW01", "PCM 8000 Hz 16 bit mono", ""}),
         "sleep 2500", ended, "sleep 1500",
         feedLine({"1", "127.0.0.2", "127.0.0.1", port, "CASE-L", "LW01", "u-law", ""}), "sleep 2500", ended,
         "sleep 2000"});
    ASSERT_TRUE(spinUntilEnded(*server));
    ASSERT_TRUE(server->outcome().passed) << server->outcome().message.toStdString();
    ASSERT_TRUE(sink.stopRecording());

    EXPECT_EQ(device.accepted(), 2);
    EXPECT_TRUE(device.closedByConsole());
    EXPECT_TRUE(live.stream().panel().playVisible);
    EXPECT_TRUE(k.t.logTexts().contains("cmdPlay() WAV Private:got a connection"));

    constexpr double kWindow = 0.25;
    const std::vector<double> rms = testing_support::windowRms(capture, kWindow);
    const auto runs = testing_support::loudRuns(rms, 0.1);
    const std::string shape = testing_support::shapeText(rms).toStdString();
    ASSERT_EQ(runs.size(), 2u) << "one sounding stretch a call: " << shape;
    for (const auto& [first, last] : runs) {
        EXPECT_GE((last - first) * kWindow, 1.5) << shape;
        const auto sounded = testing_support::measureSound(capture, first * kWindow, last * kWindow);
        ASSERT_TRUE(sounded);
        EXPECT_NEAR(sounded->frequency, kToneHz, 60) << shape;
        // Play's 50 % on both channels halves the tone.
        EXPECT_NEAR(sounded->rms, kAmplitude / std::numbers::sqrt2 / 2, 0.03) << shape;
    }
    // Stop ended each call: quiet between the two and after the second, but for the windows
    // next to a stretch, which may hold its first or last moments.
    const auto quiet = [&rms](int from, int to) {
        return std::all_of(rms.begin() + std::min(from, to), rms.begin() + to,
                           [](double value) { return value < 0.01; });
    };
    EXPECT_TRUE(quiet(runs[0].second + 1, runs[1].first - 1)) << shape;
    EXPECT_TRUE(quiet(runs[1].second + 1, int(rms.size()))) << shape;
}

} // namespace
