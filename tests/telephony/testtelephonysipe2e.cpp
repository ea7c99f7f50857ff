#include "common/appstate.h"
#include "common/eventlog.h"
#include "support/ownclock.h"
#include "support/testsupport.h"
#include "telephony/linphoneengine.h"
#include "telephony/liveaudiostream.h"
#include "telephony/sipphone.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using testing_support::TestState;

namespace {

// Something here (alone in its namespace with only loopback up) has bound the UDP port.
bool udpPortBound(int port)
{
    const QByteArray local = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    const QList<QByteArray> lines = testing_support::readFile(QStringLiteral("/proc/net/udp")).split('\n');
    return std::any_of(lines.begin(), lines.end(), [&local](const QByteArray& line) {
        return line.simplified().split(' ').value(1).endsWith(local);
    });
}

// For up to ms of this test's own time.
bool pumpUntil(const std::function<bool()>& done, int ms)
{
    return testing_support::waitForOwn(done, ms);
}

// The real engine against SIPp on loopback; run inside a namespace with only loopback up.
class TelephonySipE2e : public ::testing::Test
{
protected:
    TelephonySipE2e()
    {
        state.appSettings.SysPath = t.sandbox.path() + QLatin1Char('/');
        state.appSettings.sip_volume = 2;
        state.lUser.public_id = QStringLiteral("OP01");
        state.appSettings.selected_case.case_id = QStringLiteral("CASE-9");
        state.LW_LIVECALL.c_type = 3;
        state.LW_LIVECALL.private_address = QStringLiteral("127.0.0.1");
        state.LW_LIVECALL.port = QStringLiteral("5080");
    }
    ~TelephonySipE2e() override
    {
        if (sipp.state() != QProcess::NotRunning) {
            sipp.kill();
            sipp.waitForFinished(3000);
        }
    }

    void startSipp(const QStringList& arguments)
    {
        sipp.setProcessChannelMode(QProcess::MergedChannels);
        sipp.start(QStringLiteral("sipp"),
                   arguments + QStringList{"-i", "127.0.0.1", "-p", "5080", "-nostdin"});
        ASSERT_TRUE(sipp.waitForStarted(5000));
        // SIPp binds its port a moment after it starts.
        ASSERT_TRUE(pumpUntil([] { return udpPortBound(5080); }, testing_support::kProgramStepMs));
    }
    bool sippEnded(int ms)
    {
        return pumpUntil([this] { return sipp.state() == QProcess::NotRunning; }, ms) &&
               sipp.exitStatus() == QProcess::NormalExit;
    }
    bool logged(const QString& start) const
    {
        for (const QString& line : t.logTexts())
            if (line.startsWith(start))
                return true;
        return false;
    }

    TestState t;
    AppState& state = t.state;
    LinphoneSipEngine engine{[this] { return t.sandbox.path(); },
                             [this](const QString& line) { t.state.log->Writelog(line); }};
    MediaPanel panel;
    // The settings window that the set-up opens closes at once unless this is set.
    bool settingsStayOpen = false;
    std::function<void()> closeSettings;
    SipPhone phone{state,
                   engine,
                   {[] { return QStringLiteral("127.0.0.1"); },
                    [this](std::function<void()> onClosed) {
                        if (settingsStayOpen)
                            closeSettings = std::move(onClosed);
                        else
                            onClosed();
                    },
                    [this](const std::function<void(MediaPanel&)>& change) { change(panel); }}};
    QProcess sipp;
};

TEST_F(TelephonySipE2e, ACallIsEstablishedTalkedIntoAndHungUp)
{
    startSipp({"-sn", "uas", "-m", "1", "-timeout", "30"});
    phone.sip_initialise();
    ASSERT_TRUE(phone.sip_start_call(state.LW_LIVECALL).isEmpty());

    ASSERT_TRUE(pumpUntil([this] { return state.sip_call_established == 1; }, 10000))
        << t.logTexts().join("\n").toStdString();
    EXPECT_TRUE(panel.stopVisible);
    EXPECT_EQ(engine.RecordMuted(), 1);
    phone.imgPTT_MouseDown();
    EXPECT_EQ(engine.PlaybackMuted(), 1);
    EXPECT_EQ(engine.RecordMuted(), 0);
    phone.imgPTT_MouseUp();
    EXPECT_EQ(engine.RecordMuted(), 1);
    EXPECT_EQ(engine.PlaybackMuted(), 0);

    phone.sip_hang_up();
    EXPECT_TRUE(pumpUntil([this] { return state.sip_call_established == 0; }, 4000));
    EXPECT_FALSE(logged(QStringLiteral("SipPhone_OnClearedCall() Hang-up timed out")));
    ASSERT_TRUE(sippEnded(15000));
    EXPECT_EQ(sipp.exitCode(), 0) << sipp.readAll().toStdString();
}

// The settings window does not block: a call Play places while it is still open has the
// microphone muted and the speaker at the stored volume.
TEST_F(TelephonySipE2e, ACallPlacedWhileTheSettingsWindowIsOpenIsMuted)
{
    settingsStayOpen = true;
    startSipp({"-sn", "uas", "-m", "1", "-timeout", "30"});
    phone.sip_initialise();
    ASSERT_TRUE(closeSettings);
    ASSERT_TRUE(phone.sip_start_call(state.LW_LIVECALL).isEmpty());

    ASSERT_TRUE(pumpUntil([this] { return state.sip_call_established == 1; }, 10000))
        << t.logTexts().join("\n").toStdString();
    EXPECT_EQ(engine.RecordMuted(), 1);
    EXPECT_EQ(engine.PlaybackVolume(), 50);
    phone.sip_hang_up();
    ASSERT_TRUE(sippEnded(15000));
    EXPECT_EQ(sipp.exitCode(), 0) << sipp.readAll().toStdString();
}

// The device: it answers a call or takes "REMOTE_TERMINATE_CALL" (nothing else), answered 200.
const QString kDevice = QStringLiteral(DV_TEST_SCRIPTS "/sipp_device.xml");

TEST_F(TelephonySipE2e, TerminateReachesTheAnnouncedPortWithoutACall)
{
    startSipp({"-sf", kDevice, "-m", "1", "-timeout", "15"});
    phone.sip_initialise();

    t.prompt.answers = {Prompt::Answer::No};
    phone.cmdTerminateLiveCall_Click();
    t.prompt.answers = {Prompt::Answer::Yes};
    phone.cmdTerminateLiveCall_Click();

    const QString sent = QStringLiteral("SipPhone_OnTextMessageSentStatus() ");
    ASSERT_TRUE(pumpUntil([&] { return logged(sent); }, 10000)) << t.logTexts().join("\n").toStdString();
    // No sends nothing: the one status is Yes's, delivered.
    EXPECT_EQ(t.logTexts().filter(sent).join(QLatin1Char('|')).toStdString(),
              (sent + QStringLiteral("127.0.0.1:5080, OK, 1")).toStdString());
    ASSERT_TRUE(sippEnded(15000));
    EXPECT_EQ(sipp.exitCode(), 0) << sipp.readAll().toStdString();
}

// The device takes the text outside the call (a call of its own to SIPp), waits a while in the
// call for one inside it and hangs up.
TEST_F(TelephonySipE2e, TerminateDuringACallIsDeliveredAndTheDeviceHangsUp)
{
    startSipp({"-sf", kDevice, "-m", "2", "-timeout", "30"});
    phone.sip_initialise();
    ASSERT_TRUE(phone.sip_start_call(state.LW_LIVECALL).isEmpty());
    ASSERT_TRUE(pumpUntil([this] { return state.sip_call_established == 1; }, 10000))
        << t.logTexts().join("\n").toStdString();

    t.prompt.answers = {Prompt::Answer::No};
    phone.cmdTerminateLiveCall_Click();
    t.prompt.answers = {Prompt::Answer::Yes};
    phone.cmdTerminateLiveCall_Click();

    const QString sent = QStringLiteral("SipPhone_OnTextMessageSentStatus() ");
    const QString cleared = QStringLiteral("SipPhone_OnClearedCall() ");
    ASSERT_TRUE(pumpUntil([this] { return state.sip_call_established == 0; }, 15000))
        << t.logTexts().join("\n").toStdString();
    const QStringList lines = t.logTexts();
    EXPECT_EQ(lines.filter(sent).join(QLatin1Char('|')).toStdString(),
              (sent + QStringLiteral("127.0.0.1:5080, OK, 1")).toStdString());
    const auto firstStarting = [&](const QString& start) {
        return std::find_if(lines.begin(), lines.end(),
                            [&](const QString& l) { return l.startsWith(start); });
    };
    ASSERT_NE(firstStarting(cleared), lines.end());
    EXPECT_LT(firstStarting(sent), firstStarting(cleared));
    EXPECT_FALSE(logged(cleared + QStringLiteral("Hang-up timed out")));
    ASSERT_TRUE(sippEnded(15000));
    EXPECT_EQ(sipp.exitCode(), 0) << sipp.readAll().toStdString();
}

// The console only calls out: a stranger's requests get the answers the scenario checks, the
// refusals naming exactly what the console takes; nothing of it reaches the console's call
// handling, and the engine runs on.
TEST_F(TelephonySipE2e, AStrangersRequestsAreRefused)
{
    engine.config().sip_port = 5070;
    phone.sip_initialise();
    ASSERT_TRUE(pumpUntil([this] { return logged(QStringLiteral("SipPhone_OnInitialized() ")); }, 5000));

    startSipp({"-sf", QStringLiteral(DV_TEST_SCRIPTS "/sipp_caller.xml"), "127.0.0.1:5070", "-m", "1",
               "-timeout", "15"});
    ASSERT_TRUE(sippEnded(15000));
    EXPECT_EQ(sipp.exitCode(), 0) << sipp.readAll().toStdString();
    pumpUntil([] { return false; }, 200);
    EXPECT_EQ(state.sip_call_established, 0);
    EXPECT_TRUE(t.logTexts().filter(QStringLiteral("SipPhone_OnClearedC")).isEmpty())
        << t.logTexts().join("\n").toStdString();
}

// Loopback answers every 127.x address; an engine bound to "lo - 127.0.0.1" answers on that one
// alone. The change reaches the running engine on the same port (the settings window's OK).
TEST_F(TelephonySipE2e, TheEngineListensOnTheChosenInterfaceOnly)
{
    SipConfig& config = engine.config();
    config.sip_port = 5070;
    config.setCodecList(SipPhone::kCodecList);
    config.ActiveNetworkInterface = QStringLiteral("Auto");
    engine.applyConfig();
    const auto strangerAnswered = [this] {
        startSipp({"-sf", QStringLiteral(DV_TEST_SCRIPTS "/sipp_caller.xml"), "127.0.0.2:5070", "-m", "1",
                   "-recv_timeout", "3000"});
        return pumpUntil([this] { return sipp.state() == QProcess::NotRunning; }, 15000) &&
               sipp.exitCode() == 0;
    };
    EXPECT_TRUE(strangerAnswered()) << sipp.readAll().toStdString();

    config.ActiveNetworkInterface = QStringLiteral("lo - 127.0.0.1");
    engine.applyConfig();
    EXPECT_FALSE(strangerAnswered()) << sipp.readAll().toStdString();
}

TEST_F(TelephonySipE2e, ARegistrarGetsTheConfiguredUser)
{
    SipConfig& config = engine.config();
    config.registrar_proxy = QStringLiteral("127.0.0.1:5080");
    config.registrar_user = QStringLiteral("desk7");
    config.registrar_password = QStringLiteral("s3cret");
    config.registrar_expire_time = 300;
    startSipp({"-sf", QStringLiteral(DV_TEST_SCRIPTS "/sipp_registrar.xml"), "-m", "1", "-timeout", "15"});
    phone.sip_initialise();

    EXPECT_TRUE(pumpUntil([this] { return logged(QStringLiteral("SipPhone_OnRegistered() ")); }, 10000))
        << t.logTexts().join("\n").toStdString();
    ASSERT_TRUE(sippEnded(15000));
    EXPECT_EQ(sipp.exitCode(), 0) << sipp.readAll().toStdString();
}

// A password typed into the wrong box: the log names the setting, never its value.
TEST_F(TelephonySipE2e, AServerSettingThatIsNoHostIsNamedAndLeftOut)
{
    const struct
    {
        QString registrar, outbound, named;
    } cases[] = {
        {"s3cret pass:5080", "", "the registrar is"},
        {"", "pa ss:w0rd", "the outbound proxy is"},
        {"s3cret pass", "pa ss:w0rd", "the registrar and the outbound proxy are"},
    };
    phone.sip_initialise();
    for (const auto& c : cases) {
        engine.config().registrar_proxy = c.registrar;
        engine.config().outbound_proxy = c.outbound;
        engine.applyConfig();
        EXPECT_TRUE(logged(QStringLiteral("SipPhone_OnRegistered() %1 not host[:port]; neither the registrar "
                                          "nor the outbound proxy is used")
                               .arg(c.named)))
            << c.named.toStdString();
    }
    const QString all = t.logTexts().join(QLatin1Char('\n'));
    EXPECT_FALSE(all.contains(QLatin1String("s3cret")) || all.contains(QLatin1String("w0rd")))
        << all.toStdString();
    EXPECT_TRUE(logged(QStringLiteral("SipPhone_OnInitialized() ")));
}

// Nothing listens on the device's own port: the call can only reach SIPp through the proxy.
TEST_F(TelephonySipE2e, CallsGoThroughTheOutboundProxy)
{
    engine.config().outbound_proxy = QStringLiteral("sip:127.0.0.1:5080");
    state.LW_LIVECALL.port = QStringLiteral("5099");
    startSipp({"-sn", "uas", "-m", "1", "-timeout", "30"});
    phone.sip_initialise();
    ASSERT_TRUE(phone.sip_start_call(state.LW_LIVECALL).isEmpty());

    ASSERT_TRUE(pumpUntil([this] { return state.sip_call_established == 1; }, 10000))
        << t.logTexts().join("\n").toStdString();
    phone.sip_hang_up();
    ASSERT_TRUE(sippEnded(15000));
    EXPECT_EQ(sipp.exitCode(), 0) << sipp.readAll().toStdString();
}

} // namespace
