/*
 * Drives SipPhone against a fake engine that records its operations as text in engine.ops, so the
 * tests can compare their order as well as their effect. The fixture plays the phone's
 * surroundings: the local address, the settings window and the media panel. A test sets up
 * AppState and perhaps phoneConfig.ini, calls the phone or raises an engine event, then compares
 * the operations, log lines, panel and stored file. The settings window stays open until the test
 * calls closeSettings(), which lets it look at a half-finished set-up. The last test stores and
 * loads SipConfig without the phone.
 */
#include "common/appstate.h"
#include "fakesipengine.h"
#include "settings/inifile.h"
#include "support/ownclock.h"
#include "support/testsupport.h"
#include "telephony/liveaudiostream.h"
#include "telephony/sipphone.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using testing_support::TestState;

namespace {

// Gives only the permission bits, or -1 when stat fails, so a missing file can't pass a comparison
// with 0600.
int fileMode(const QString& path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// The phone on a fake engine, its settings window answered by hand and its media panel kept here.
class TelephonySip : public ::testing::Test
{
protected:
    // The body runs after the members are built, so the phone already exists when these values
    // arrive; they count because it reads them from state later. Volume is a step of 25 percent:
    // the 2 set here is what the tests see as PlaybackVolume=50.
    TelephonySip()
    {
        state.appSettings.SysPath = t.sandbox.path() + QLatin1Char('/');
        state.appSettings.sip_volume = 2;
        state.lUser.public_id = QStringLiteral("OP01");
        state.appSettings.selected_case.case_id = QStringLiteral("CASE-7");
    }

    // The callbacks capture this and read the fixture when they are called, so a test may change
    // localIP after the phone has been built. A panel change is applied to panel at once.
    SipPhone::Neighbours neighbours()
    {
        return {[this] { return localIP; },
                [this](std::function<void()> onClosed) {
                    ++settingsOpened;
                    // Kept and not run: the phone's set-up stands still here, as with an open
                    // window, until the test calls closeSettings().
                    closeSettings = std::move(onClosed);
                },
                [this](const std::function<void(MediaPanel&)>& change) { change(panel); }};
    }

    QStringList logTexts() const { return t.logTexts(); }
    bool logged(const QString& text) const { return logTexts().contains(text); }
    // Relies on SysPath ending in a slash, and follows SysPath when a test points it elsewhere.
    QString configPath() const { return state.appSettings.SysPath + QStringLiteral("phoneConfig.ini"); }

    // A failing ASSERT returns from this helper only. The failure is recorded, but the calling
    // test goes on with its next line.
    void writeConfig(const SipConfig& config) { ASSERT_TRUE(config.store(configPath(), crypto_constants())); }

    // A SIP call of the media panel, as Play looked it up.
    live_call sipCall(const QString& stun = QString())
    {
        live_call call;
        call.c_type = 3;
        call.case_id = QStringLiteral("CASE-7");
        call.private_address = QStringLiteral("10.1.1.5");
        call.public_address = QStringLiteral("81.2.3.4");
        call.port = QStringLiteral("5062");
        call.stun_server = stun;
        return call;
    }

    TestState t;
    // Refers into t, so t has to stay declared above it.
    AppState& state = t.state;
    FakeSipEngine engine;
    QString localIP = QStringLiteral("127.0.0.1");
    MediaPanel panel;
    int settingsOpened = 0;
    std::function<void()> closeSettings;
    // Declared last because it uses state, engine and the members its callbacks touch. They are
    // built before it and destroyed after it.
    SipPhone phone{state, engine, neighbours()};
};

// Each arg() fills the lowest placeholder left, so the values go in as line, microphone mute,
// speaker mute, volume: 0, 1, 0, 50 gives "Line ID=0, SipPhone.RecordMuted=1,
// SipPhone.PlaybackMuted=0, SipPhone.PlaybackVolume=50" after the comma.
const QString kTail = QStringLiteral(", Line ID=%1, SipPhone.RecordMuted=%2, SipPhone.PlaybackMuted=%3, "
                                     "SipPhone.PlaybackVolume=%4");

// With no phoneConfig.ini in the sandbox, the set-up takes its NEW branch: it mutes, sets the
// volume, applies and stores the defaults, then opens the window and stops there.
TEST_F(TelephonySip, AFirstStartStoresTheNewConfigurationAndStartsTheEngineOnlyOnceTheWindowHasClosed)
{
    phone.sip_initialise();

    EXPECT_TRUE(logged(QStringLiteral("sip_initialise() NEW, ") + configPath()));
    // "initialise" must be missing at this point; it may come only after closeSettings().
    EXPECT_EQ(engine.ops, (QStringList{"RecordMuted=1", "PlaybackVolume=50", "apply"}));
    EXPECT_EQ(settingsOpened, 1);
    SipConfig stored;
    stored.load(configPath(), crypto_constants());
    EXPECT_EQ(stored.audio_quality, 11);
    EXPECT_EQ(stored.speaker_device, "Default");
    EXPECT_EQ(stored.microphone_device, "Default");
    EXPECT_EQ(stored.registrar_expire_time, 300);
    EXPECT_EQ(stored.sample_rate, 8000);
    EXPECT_EQ(stored.channel_count, 1);
    EXPECT_EQ(stored.caller_id, "OP01");
    EXPECT_EQ(stored.codecText(), SipPhone::kCodecList);
    EXPECT_TRUE(stored.video_disabled);
    // Check 1 found the loopback interface by the local address.
    EXPECT_EQ(stored.ActiveNetworkInterface, "lo - 127.0.0.1");
    EXPECT_EQ(fileMode(configPath()), 0600);

    // A caller id arriving while the window is open waits for it, so OK cannot write the old one.
    state.lUser.public_id = QStringLiteral("OP02");
    phone.sip_set_callerId();
    // Still the three operations from before: the new caller id has neither been applied nor
    // stored yet.
    EXPECT_EQ(engine.ops.size(), 3);
    closeSettings();
    // Closing initialises the engine first and then makes one more apply. The file holds OP02
    // after that, so the waiting caller id was taken up.
    EXPECT_EQ(engine.ops,
              (QStringList{"RecordMuted=1", "PlaybackVolume=50", "apply", "initialise", "apply"}));
    stored.load(configPath(), crypto_constants());
    EXPECT_EQ(stored.caller_id, "OP02");
}

TEST_F(TelephonySip, AnExistingConfigurationGetsTheFixedCodecsAndTheStoredVolumeAtEveryStart)
{
    // The lowest step has to count as a real volume: 0 gives PlaybackVolume=0, and 3 gives 75.
    for (const qint16 volume : {qint16(0), qint16(3)}) {
        // Written anew in each round, because the start before it has put the fixed codec list
        // into the file.
        SipConfig saved;
        saved.ActiveNetworkInterface = QStringLiteral("eth0 - 10.0.0.12");
        saved.setCodecList(QStringLiteral("G.711 mu-law|GSM|"));
        writeConfig(saved);
        state.appSettings.sip_volume = volume;
        engine.ops.clear();

        phone.sip_initialise();

        EXPECT_TRUE(logged(QStringLiteral("sip_initialise() EXISTING, ") + configPath()));
        EXPECT_TRUE(logged(QStringLiteral("is_adptor_valid() Check #2: Successful")));
        EXPECT_TRUE(logged(QStringLiteral("sip_initialise() ActiveNetworkInterface, eth0 - 10.0.0.12")));
        EXPECT_EQ(settingsOpened, 0);
        EXPECT_EQ(engine.ops,
                  (QStringList{"RecordMuted=1", QStringLiteral("PlaybackVolume=%1").arg(volume * 25), "apply",
                               "initialise"}));
        // Whatever list was saved, kCodecList must end up both in the engine's configuration and
        // in the file.
        EXPECT_EQ(engine.config().codecText(), SipPhone::kCodecList);
        SipConfig stored;
        stored.load(configPath(), crypto_constants());
        EXPECT_EQ(stored.codecText(), SipPhone::kCodecList);
    }
}

TEST_F(TelephonySip, WithoutAUsableInterfaceAnExistingConfigurationWaitsForTheSettingsWindow)
{
    SipConfig saved;
    saved.ActiveNetworkInterface = QStringLiteral("wlan9 - 192.168.7.7");
    writeConfig(saved);
    localIP = QStringLiteral("10.0.0.1");

    phone.sip_initialise();

    EXPECT_TRUE(logged(QStringLiteral("is_adptor_valid() Check #3: Failed")));
    EXPECT_EQ(settingsOpened, 1);
    // Muting and volume come before the window, while apply and initialise wait for it.
    EXPECT_EQ(engine.ops, (QStringList{"RecordMuted=1", "PlaybackVolume=50"}));
    closeSettings();
    EXPECT_TRUE(logged(QStringLiteral("sip_initialise() ActiveNetworkInterface, wlan9 - 192.168.7.7")));
    // Closing carries the set-up on with the interface as it stands, even though it is still the
    // one that was not found.
    EXPECT_EQ(engine.ops, (QStringList{"RecordMuted=1", "PlaybackVolume=50", "apply", "initialise"}));
}

// The settings window does not block: a call Play places while it is open (a new configuration,
// or an existing one whose interface is gone) finds the microphone muted and the stored volume.
TEST_F(TelephonySip, ACallPlacedWhileTheSettingsWindowIsOpenIsMutedAtTheStoredVolume)
{
    // The order matters: the first round needs a sandbox without a configuration file, and its
    // sip_initialise() creates one. The second round overwrites that file with one whose interface
    // is gone.
    for (const bool existing : {false, true}) {
        if (existing) {
            SipConfig saved;
            saved.ActiveNetworkInterface = QStringLiteral("wlan9 - 192.168.7.7");
            writeConfig(saved);
            localIP = QStringLiteral("10.0.0.1");
        }
        state.appSettings.sip_volume = 3;
        // Set to the opposite of what is expected, so the second round can't pass on values left
        // by the first.
        engine.recordMuted = 0;
        engine.volume = 0;
        settingsOpened = 0;

        phone.sip_initialise();
        ASSERT_EQ(settingsOpened, 1);
        EXPECT_TRUE(phone.sip_start_call(sipCall()).isEmpty());
        EXPECT_EQ(engine.RecordMuted(), 1) << existing;
        EXPECT_EQ(engine.PlaybackVolume(), 75) << existing;
        // The rest of the set-up now runs with a call already placed, and must leave its mute and
        // volume as they are.
        closeSettings();
        EXPECT_EQ(engine.RecordMuted(), 1) << existing;
        EXPECT_EQ(engine.PlaybackVolume(), 75) << existing;
    }
}

TEST_F(TelephonySip, TheInterfaceChecksMatchTheLocalAddressAsAWholeToken)
{
    const struct
    {
        const char* active;
        const char* local;
        bool valid;
        const char* chosen;
        QStringList lines;
    } cases[] = {
        {"Auto",
         "10.0.0.12",
         true,
         "eth0 - 10.0.0.12",
         {"is_adptor_valid() Check #1: ActiveNetworkInterface is Auto",
          "is_adptor_valid() Check #1: Auto Applied ActiveNetworkInterface eth0 - 10.0.0.12",
          "is_adptor_valid() Check #1: Successful"}},
        {"Auto",
         "10.0.0.1",
         false,
         "Auto",
         {"is_adptor_valid() Check #1: ActiveNetworkInterface is Auto", "is_adptor_valid() Check #1: Failed",
          "is_adptor_valid() Check #2: Looking for NetworkInterface", "is_adptor_valid() Check #2: Failed",
          "is_adptor_valid() Check #3: ActiveNetworkInterface not found",
          "is_adptor_valid() Check #3: Failed"}},
        {"lo - 127.0.0.1",
         "10.0.0.1",
         true,
         "lo - 127.0.0.1",
         {"is_adptor_valid() Check #1: Bypass", "is_adptor_valid() Check #2: Looking for NetworkInterface",
          "is_adptor_valid() Check #2: ActiveNetworkInterface found lo - 127.0.0.1",
          "is_adptor_valid() Check #2: Successful"}},
        {"eth1 - 10.0.0.9",
         "127.0.0.1",
         true,
         "lo - 127.0.0.1",
         {"is_adptor_valid() Check #1: Bypass", "is_adptor_valid() Check #2: Looking for NetworkInterface",
          "is_adptor_valid() Check #2: Failed",
          "is_adptor_valid() Check #3: ActiveNetworkInterface not found",
          "is_adptor_valid() Check #3: Auto Applied ActiveNetworkInterface lo - 127.0.0.1",
          "is_adptor_valid() Check #3: Successful"}},
        {"Auto", "", false, "Auto", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.active) + " / " + c.local);
        engine.config().ActiveNetworkInterface = QString::fromLatin1(c.active);
        localIP = QString::fromLatin1(c.local);
        // The log grows through all the rows, so only the lines after this count belong to the
        // current one.
        const qsizetype before = logTexts().size();

        EXPECT_EQ(phone.is_adptor_valid(), c.valid);

        EXPECT_EQ(engine.config().ActiveNetworkInterface, QString::fromLatin1(c.chosen));
        // A row without lines leaves the log unchecked; its result and interface are still
        // compared.
        if (!c.lines.isEmpty()) {
            EXPECT_EQ(logTexts().mid(before), c.lines);
        }
    }
}

TEST_F(TelephonySip, AFailingStepEndsTheSetUpWithItsLogLine)
{
    engine.failing = {QStringLiteral("apply")};
    SipConfig saved;
    // An interface that check 2 accepts, so the set-up gets as far as apply without waiting for
    // the window.
    saved.ActiveNetworkInterface = QStringLiteral("lo - 127.0.0.1");
    writeConfig(saved);

    phone.sip_initialise();
    phone.sip_set_callerId();

    EXPECT_TRUE(logged(QStringLiteral("sip_initialise() error - apply failed")));
    EXPECT_TRUE(logged(QStringLiteral("sip_set_callerId() error - apply failed")));
    // An engine whose configuration could not be applied must not be started.
    EXPECT_FALSE(engine.ops.contains(QStringLiteral("initialise")));
}

// The caller id is applied and then stored; a store that fails, whether the file or the value is
// at fault, is logged with its reason and the file keeps the caller id it had.
TEST_F(TelephonySip, ACallerIdThatCannotBeStoredIsLoggedWithTheReason)
{
    // Kept apart from SysPath, which the loop changes: the file that must stay intact is the one
    // in the sandbox, also while configPath() points below notAFolder.
    const QString sandbox = t.sandbox.path() + QLatin1Char('/');
    // A data folder that is a file: root, as the tests may run, writes into any folder.
    ASSERT_TRUE(QFile(sandbox + QStringLiteral("notAFolder")).open(QIODevice::WriteOnly));
    // The first row fails in the file system, since a path can't lead through a plain file. The
    // second fails on the value: written as it is, the text after the line break would be a line
    // of its own in the INI file and so another setting.
    const struct
    {
        QString dataFolder, publicId, line;
    } cases[] = {
        {sandbox + QStringLiteral("notAFolder/"), QStringLiteral("OP02"),
         QStringLiteral("sip_set_callerId() error - Not a directory")},
        {sandbox, QStringLiteral("OP02\r\nuser_agent=planted"),
         QStringLiteral(
             "sip_set_callerId() error - a line break or NUL in caller_id; the file keeps what it had "
             "there")},
    };
    phone.sip_set_callerId(); // stores OP01
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        state.appSettings.SysPath = c.dataFolder;
        state.lUser.public_id = c.publicId;
        engine.ops.clear();
        const qsizetype before = logTexts().size();

        phone.sip_set_callerId();

        // Apply comes before the store, so the engine gets the new caller id even when the file
        // does not.
        EXPECT_EQ(engine.ops, QStringList{"apply"});
        // Joining the new lines shows that exactly one was written, not merely that the expected
        // one is among them.
        EXPECT_EQ(logTexts().mid(before).join(QLatin1Char('|')).toStdString(), c.line.toStdString());
        SipConfig stored;
        stored.load(sandbox + QStringLiteral("phoneConfig.ini"), crypto_constants());
        EXPECT_EQ(stored.caller_id, "OP01");
        // Nothing from the second row's caller id may turn up as a setting of its own.
        EXPECT_EQ(stored.user_agent, "");
    }
}

TEST_F(TelephonySip, ASipCallAppliesOnlyAChangedAndWellFormedStunServer)
{
    // Equal to the first row's server, which makes that the one row without an apply. An empty
    // server is a change like any other and clears the old one.
    const QString before = QStringLiteral("stun.example.org:3478");
    // A refused server is replaced by none and the call still goes out. 99999 is above the highest
    // port, 65535, and the last row has a space and a semicolon, which no host name holds.
    const struct
    {
        const char* stun;
        const char* configured;
        bool refused;
    } cases[] = {
        {"stun.example.org:3478", "stun.example.org:3478", false},
        {"stun:stun.example.org", "stun:stun.example.org", false},
        {"10.9.8.7", "10.9.8.7", false},
        {"", "", false},
        {"stun.example.org:99999", "", true},
        {"evil host;rm", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stun);
        engine.config().stun_server = before;
        engine.ops.clear();
        // A fresh panel, so that the values checked below come from this row's call.
        panel = MediaPanel();

        EXPECT_TRUE(phone.sip_start_call(sipCall(QString::fromLatin1(c.stun))).isEmpty());

        const QString configured = QString::fromLatin1(c.configured);
        QStringList expected;
        if (configured != before)
            expected << "apply";
        expected << "call 10.1.1.5:5062 CASE-7";
        EXPECT_EQ(engine.ops, expected);
        EXPECT_EQ(engine.config().stun_server, configured);
        // The message quotes the server, so although the log is not cleared between rows, one
        // row's refusal can't be taken for another's.
        EXPECT_EQ(logged(QStringLiteral("Make SIP Call: STUN server \"%1\" is not host[:port]; none is used")
                             .arg(QString::fromLatin1(c.stun))),
                  c.refused);
        EXPECT_EQ(panel.pttImage, "red");
        EXPECT_TRUE(panel.pttEnabled);
        EXPECT_EQ(panel.lblAudioStream, "10.1.1.5:5062");
        EXPECT_EQ(panel.lblFormat, "Making SIP Call");
        // The connection counts as held from the start of the call, before the engine has reported
        // it established.
        EXPECT_TRUE(phone.sip_connection_held());
    }
    EXPECT_TRUE(logged(QStringLiteral("Make SIP Call to 10.1.1.5:5062")));
}

TEST_F(TelephonySip, AFailedStartIsReportedForPlaysFailureStep)
{
    engine.failing = {QStringLiteral("call")};
    // The return value is the engine's error text, and is empty on success. A failed start must
    // leave no connection held, or there would seem to be a call to hang up.
    EXPECT_EQ(phone.sip_start_call(sipCall()), "call failed");
    EXPECT_FALSE(phone.sip_connection_held());
}

TEST_F(TelephonySip, TheEventsOfACallSetTheFlagsPanelAndLogLines)
{
    state.LW_LIVECALL = sipCall(QStringLiteral("stun.example.org"));
    phone.sip_start_call(state.LW_LIVECALL);
    engine.ops.clear();
    // Set by hand because this test never runs sip_initialise(). The two values come back in the
    // log tails as RecordMuted=1 and PlaybackVolume=50.
    engine.recordMuted = 1;
    engine.volume = 50;
    int cleared = 0;
    QObject::connect(&phone, &SipPhone::callCleared, [&] { ++cleared; });
    // The events go in through the listener the engine holds, the way a real engine raises them,
    // and not through the phone object.
    SipEngineListener& events = *engine.events();

    // The connection event sets the id and the panel's buttons; sip_call_established waits for the
    // call event below.
    events.SipPhone_OnEstablishedConnection("OP01", "10.1.1.5:5062", 12, 0);
    EXPECT_EQ(phone.sip_connection_id(), 12);
    EXPECT_EQ(panel.lblFormat, "SIP Call, connected, stun.example.org");
    EXPECT_FALSE(panel.playVisible);
    EXPECT_TRUE(panel.stopVisible);
    EXPECT_TRUE(panel.terminateVisible);

    events.SipPhone_OnEstablishedCall("Call established", 0);
    EXPECT_EQ(state.sip_call_established, 1);

    phone.imgPTT_MouseDown();
    EXPECT_EQ(panel.pttImage, "green");
    phone.imgPTT_MouseUp();
    EXPECT_EQ(panel.pttImage, "red");
    // The order keeps speaker and microphone from being open together: a press silences the
    // speaker before it opens the microphone, and a release closes the microphone before the
    // speaker returns.
    EXPECT_EQ(engine.ops,
              (QStringList{"PlaybackMuted=1", "RecordMuted=0", "RecordMuted=1", "PlaybackMuted=0"}));

    events.SipPhone_OnClearedCall("Call terminated", 200, 0);
    EXPECT_EQ(state.sip_call_established, 0);
    EXPECT_EQ(panel.pttImage, "grey");
    EXPECT_FALSE(panel.pttEnabled);
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(engine.ops.last(), "releaseLine 0");
    // The device ended the call: the connection stays held until Stop.
    EXPECT_TRUE(phone.sip_connection_held());

    events.SipPhone_OnClearedConnection(12, 0);
    events.SipPhone_OnInitialized("Ready");
    events.SipPhone_OnLineSwiched(0);
    events.SipPhone_OnRegistered("Registered");
    events.SipPhone_OnTextMessageSentStatus("10.1.1.5:5062", "OK", 1);
    // The slice starts after the line sip_start_call() wrote and is compared as a whole, so it
    // also shows that the connection event and the two button steps log nothing.
    EXPECT_EQ(
        logTexts().mid(logTexts().indexOf(QStringLiteral("Make SIP Call to 10.1.1.5:5062")) + 1),
        (QStringList{
            QStringLiteral("SipPhone_OnEstablishedCall() Call established") +
                kTail.arg(0).arg(1).arg(0).arg(50),
            QStringLiteral("SipPhone_OnClearedCall() Call terminated") + kTail.arg(0).arg(1).arg(0).arg(50),
            "SipPhone_OnClearedConnection() ConnectionId 12, Line ID 0", "SipPhone_OnInitialized() Ready",
            "SipPhone_OnLineSwiched() Line ID 0", "SipPhone_OnRegistered() Registered",
            "SipPhone_OnTextMessageSentStatus() 10.1.1.5:5062, OK, 1"}));
}

TEST_F(TelephonySip, AFailedPressShowsTheSipErrorBox)
{
    // Silencing the speaker is the first step of a press, so the failure comes before the
    // microphone is opened and the image must not turn green.
    engine.failing = {QStringLiteral("PlaybackMuted")};
    phone.imgPTT_MouseDown();
    ASSERT_EQ(t.prompt.shown.size(), 1u);
    EXPECT_EQ(t.prompt.shown[0].icon, Prompt::Icon::Critical);
    EXPECT_EQ(t.prompt.shown[0].title, "SIP Error");
    EXPECT_EQ(t.prompt.shown[0].text, "PlaybackMuted failed");
    EXPECT_NE(panel.pttImage, "green");
}

TEST_F(TelephonySip, HangingUpWithoutAnEndRaisesTheClearedCallAfterFiveSeconds)
{
    state.LW_LIVECALL = sipCall();
    phone.sip_start_call(state.LW_LIVECALL);
    phone.SipPhone_OnEstablishedCall("Call established", 0);
    int cleared = 0;
    QObject::connect(&phone, &SipPhone::callCleared, [&] { ++cleared; });

    // Initialising again (the settings window's OK) leaves the call alone.
    phone.sip_initialise();
    // No configuration file exists here, so sip_initialise() took the NEW branch and waits for the
    // window; only closing it runs the part that initialises the engine.
    closeSettings();
    EXPECT_FALSE(engine.ops.filter(QStringLiteral("hangUp")).size());
    EXPECT_EQ(state.sip_call_established, 1);

    phone.sip_hang_up();
    EXPECT_TRUE(logged(QStringLiteral("cmdStop_Click() LW_LIVECALL.c_type = 3")));
    EXPECT_TRUE(logged(QStringLiteral("Hangup SIP Call to 10.1.1.5:5062, FROM Address = CASE-7")));
    EXPECT_EQ(engine.ops.last(), "hangUp 7");
    EXPECT_FALSE(phone.sip_connection_held());

    // The limit is measured on the test's own clock, but the check runs on a real timer. One
    // millisecond short of kHangUpMs, waiting two check periods gives the timer time to run and
    // find nothing due; the last millisecond then makes it due.
    t.clock.advanceMs(SipPhone::kHangUpMs - 1);
    QCoreApplication::processEvents();
    QTest::qWait(2 * SipPhone::kCheckMs);
    EXPECT_EQ(cleared, 0);
    t.clock.advanceMs(1);
    // The check runs on a real timer, which a loaded machine may hold up.
    EXPECT_TRUE(testing_support::waitForOwn([&] { return cleared == 1; },
                                            SipPhone::kCheckMs + testing_support::kLoadSlackMs));
    EXPECT_EQ(cleared, 1);
    // The timeout takes the same path as an end reported by the engine: the flag falls,
    // callCleared is emitted and the log line has the usual form.
    EXPECT_EQ(state.sip_call_established, 0);
    EXPECT_TRUE(logTexts().last().startsWith(
        QStringLiteral("SipPhone_OnClearedCall() Hang-up timed out, Line ID=0")));

    // A call that ended by itself raises nothing more after its hang-up.
    phone.sip_start_call(state.LW_LIVECALL);
    phone.SipPhone_OnClearedCall("Call terminated", 200, 0);
    phone.sip_hang_up();
    t.clock.advanceMs(SipPhone::kHangUpMs);
    EXPECT_TRUE(testing_support::waitForOwn([&] { return cleared == 2; },
                                            SipPhone::kCheckMs + testing_support::kLoadSlackMs));
    EXPECT_EQ(cleared, 2);
}

TEST_F(TelephonySip, TerminateAsksAndSendsToThePrivateAddressOnYesOnly)
{
    // No call is started in this test: the target comes from LW_LIVECALL alone.
    state.LW_LIVECALL = sipCall();
    // Used up in order, so the first click is declined and must send nothing, and the second sends
    // a single message.
    t.prompt.answers = {Prompt::Answer::No, Prompt::Answer::Yes};

    phone.cmdTerminateLiveCall_Click();
    EXPECT_TRUE(engine.ops.isEmpty());
    phone.cmdTerminateLiveCall_Click();
    EXPECT_EQ(engine.ops, QStringList{"message 10.1.1.5:5062 REMOTE_TERMINATE_CALL 0"});
    ASSERT_EQ(t.prompt.shown.size(), 2u);
    EXPECT_EQ(t.prompt.shown[0].title, "Terminate Call");
    EXPECT_EQ(t.prompt.shown[0].text, "Are you Sure, This will Close the Call for the Lonewoker !");
    EXPECT_EQ(t.prompt.shown[0].icon, Prompt::Icon::Question);
}

TEST_F(TelephonySip, WithoutSipEveryEntryPointDoesNothing)
{
    state.sip_disabled = true;
    // A complete call is present, so its absence can't be the reason why nothing happens.
    state.LW_LIVECALL = sipCall();
    const std::pair<const char*, std::function<void()>> entries[] = {
        {"sip_initialise", [&] { phone.sip_initialise(); }},
        {"sip_set_callerId", [&] { phone.sip_set_callerId(); }},
        {"show_sip_settings", [&] { phone.show_sip_settings(); }},
        {"sip_start_call", [&] { phone.sip_start_call(state.LW_LIVECALL); }},
        {"sip_hang_up", [&] { phone.sip_hang_up(); }},
        {"volume", [&] { phone.sip_set_playback_volume(75); }},
        {"terminate", [&] { phone.cmdTerminateLiveCall_Click(); }},
        {"remote terminate", [&] { phone.remote_terminate_call(state.LW_LIVECALL); }},
        {"press", [&] { phone.imgPTT_MouseDown(); }},
        {"release", [&] { phone.imgPTT_MouseUp(); }},
    };
    // Nothing is reset between entries. The trace names the first one that touched the engine,
    // asked a question, opened the window, changed the panel or wrote the file.
    for (const auto& [name, entry] : entries) {
        SCOPED_TRACE(name);
        entry();
        EXPECT_TRUE(engine.ops.isEmpty());
        EXPECT_TRUE(t.prompt.shown.empty());
        EXPECT_EQ(settingsOpened, 0);
        EXPECT_EQ(panel.pttImage, "grey");
        EXPECT_FALSE(QFile::exists(configPath()));
    }
}

TEST_F(TelephonySip, PhoneConfigKeepsEverySettingAndNeverAPlainPassword)
{
    SipConfig config;
    config.stun_server = QStringLiteral("stun.example.org");
    // Above 32767, so a port kept in a signed 16-bit number would not come back intact.
    config.sip_port = 40000;
    config.speaker_device = QStringLiteral("Null Output");
    config.echo_cancellation = true;
    config.caller_id = QStringLiteral("OP01");
    config.registrar_proxy = QStringLiteral("sip.example.org");
    config.registrar_user = QStringLiteral("op01");
    config.registrar_password = QStringLiteral("Reg1stered!");
    config.registrar_expire_time = 300;
    config.outbound_password = QStringLiteral("0utbound");
    // The closing bar ends the last name and adds no empty one: the list loads as two codecs.
    config.setCodecList(QStringLiteral("G.711 mu-law|GSM|"));
    config.ActiveNetworkInterface = QStringLiteral("eth0 - 10.0.0.12");
    config.audio_quality = 11;
    config.video_disabled = true;
    writeConfig(config);

    SipConfig loaded;
    loaded.load(configPath(), crypto_constants());
    EXPECT_EQ(loaded.stun_server, config.stun_server);
    EXPECT_EQ(loaded.sip_port, 40000);
    EXPECT_EQ(loaded.speaker_device, config.speaker_device);
    EXPECT_TRUE(loaded.echo_cancellation);
    // Never set above, so this checks that a flag left off comes back off and does not follow its
    // neighbour echo_cancellation.
    EXPECT_FALSE(loaded.auto_gain_control);
    EXPECT_EQ(loaded.registrar_password, "Reg1stered!");
    EXPECT_EQ(loaded.outbound_password, "0utbound");
    EXPECT_EQ(loaded.codecs, (QStringList{"G.711 mu-law", "GSM"}));
    EXPECT_EQ(loaded.ActiveNetworkInterface, config.ActiveNetworkInterface);
    EXPECT_EQ(loaded.audio_quality, 11);
    EXPECT_TRUE(loaded.video_disabled);

    // Read as raw bytes, since load() gives the passwords back in clear and could not show how
    // they lie in the file. The line ends are CR LF.
    const QByteArray bytes = testing_support::readFile(configPath());
    EXPECT_TRUE(bytes.startsWith("[phone]\r\n"));
    EXPECT_FALSE(bytes.contains("Reg1stered!"));
    EXPECT_FALSE(bytes.contains("0utbound"));
    EXPECT_EQ(fileMode(configPath()), 0600);
}

} // namespace
