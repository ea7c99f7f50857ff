#include "telephony/sipphone.h"

#include "common/appstate.h"
#include "common/clock.h"
#include "common/eventlog.h"
#include "common/prompt.h"
#include "connection/endpoint.h"
#include "telephony/liveaudiostream.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

constexpr qint16 kSipCall = 3;
const QString kRemoteTerminate = QStringLiteral("REMOTE_TERMINATE_CALL");

} // namespace

const QString SipPhone::kCodecList = QStringLiteral(
    "GSM|G.729A|G.726_16|G.726_24|G.726_32|G.726_40|G.711 a-law|G.711 mu-law|RFC4733 DTMF tones|Speex NB   "
    "8,000bps|Speex UWB 22,400bps|Speex UWB "
    "44,000bps|H.263|H.264-BP10|H.264-BP20|H.264-BP30|H.263-2000|H.263-"
    "1998|VP8|AMRWB_ALIGNED|AMR_ALIGNED|iLBC 20ms RFC3951|iLBC 30ms RFC3951|");

SipPhone::SipPhone(AppState& state, SipEngine& engine, Neighbours neighbours, QObject* parent)
    : QObject(parent), m_state(state), m_engine(engine), m_n(std::move(neighbours))
{
    m_engine.setListener(this);
    m_hangUpCheck.setInterval(kCheckMs);
    connect(&m_hangUpCheck, &QTimer::timeout, this, &SipPhone::checkHangUp);
}

SipPhone::~SipPhone()
{
    m_engine.setListener(nullptr);
}

QString SipPhone::configPath() const
{
    return m_state.appSettings.SysPath + QStringLiteral("phoneConfig.ini");
}

// A failing step skips the rest and is logged as "<procedure>() error - <description>". An engine
// that refuses to run leaves SIP off as "/-nosip" does, so nothing calls it again.
template <typename Steps> void SipPhone::guarded(const QString& procedure, Steps&& steps)
{
    try {
        steps();
    } catch (const std::exception& e) {
        log(procedure + QStringLiteral("() error - ") + QString::fromUtf8(e.what()));
        if (dynamic_cast<const SipRefused*>(&e))
            m_state.sip_disabled = true;
    }
}

void SipPhone::storeConfig()
{
    QString error;
    if (!m_engine.config().store(configPath(), m_state.appSettings.crypto, &error))
        throw SipError(error.toStdString());
}

void SipPhone::sip_initialise()
{
    if (m_state.sip_disabled)
        return;
    guarded(QStringLiteral("sip_initialise"), [&] {
        // The settings window below does not block, and Play may place a call while it is open:
        // the microphone stays muted until push-to-talk, and the speaker plays at its stored
        // volume, from the first moment.
        m_engine.setRecordMuted(1);
        m_engine.setPlaybackVolume(m_state.appSettings.sip_volume * 25);
        const QString path = configPath();
        SipConfig& config = m_engine.config();
        if (QFileInfo::exists(path)) {
            log(QStringLiteral("sip_initialise() EXISTING, ") + path);
            config.load(path, m_state.appSettings.crypto);
            config.setCodecList(kCodecList);
            config.video_disabled = true;
            if (!is_adptor_valid()) {
                openSettings([this] { finishExisting(); });
                return;
            }
            finishExisting();
            return;
        }
        log(QStringLiteral("sip_initialise() NEW, ") + path);
        config.audio_quality = 11;
        config.speaker_device = QStringLiteral("Default");
        config.microphone_device = QStringLiteral("Default");
        config.ActiveNetworkInterface = QStringLiteral("Auto");
        config.registrar_expire_time = 300;
        config.sample_rate = 8000;
        config.channel_count = 1;
        config.caller_id = m_state.lUser.public_id;
        config.setCodecList(kCodecList);
        config.video_disabled = true;
        is_adptor_valid();
        storeConfig();
        m_engine.applyConfig();
        openSettings([this] { finishNew(); });
    });
}

// The steps of an existing configuration after the interface checks (and the window they may
// have opened).
void SipPhone::finishExisting()
{
    guarded(QStringLiteral("sip_initialise"), [&] {
        log(QStringLiteral("sip_initialise() ActiveNetworkInterface, ") +
            m_engine.config().ActiveNetworkInterface);
        storeConfig();
        m_engine.applyConfig();
        m_engine.initialise();
    });
}

void SipPhone::finishNew()
{
    guarded(QStringLiteral("sip_initialise"), [&] { m_engine.initialise(); });
}

void SipPhone::openSettings(std::function<void()> afterClose)
{
    m_settingsOpen = true;
    m_n.openSettings([this, afterClose = std::move(afterClose)] {
        m_settingsOpen = false;
        if (afterClose)
            afterClose();
        if (m_callerIdWaiting) {
            m_callerIdWaiting = false;
            sip_set_callerId();
        }
    });
}

void SipPhone::show_sip_settings()
{
    if (m_state.sip_disabled || m_settingsOpen)
        return;
    openSettings({});
}

bool SipPhone::searchInterface(const QString& check)
{
    const QString local = m_n.localIP ? m_n.localIP() : QString();
    if (local.isEmpty())
        return false;
    // The address as a whole token: 10.0.0.1 is not found in "eth0 - 10.0.0.12".
    const QRegularExpression token(QStringLiteral("(?<![0-9.])") + QRegularExpression::escape(local) +
                                   QStringLiteral("(?![0-9.])"));
    for (const QString& name : m_engine.networkInterfaces()) {
        if (!token.match(name).hasMatch())
            continue;
        m_engine.config().ActiveNetworkInterface = name;
        log(QStringLiteral("is_adptor_valid() Check #%1: Auto Applied ActiveNetworkInterface ").arg(check) +
            name);
        log(QStringLiteral("is_adptor_valid() Check #%1: Successful").arg(check));
        return true;
    }
    return false;
}

bool SipPhone::is_adptor_valid()
{
    SipConfig& config = m_engine.config();
    if (config.ActiveNetworkInterface == QLatin1String("Auto")) {
        log(QStringLiteral("is_adptor_valid() Check #1: ActiveNetworkInterface is Auto"));
        if (searchInterface(QStringLiteral("1")))
            return true;
        log(QStringLiteral("is_adptor_valid() Check #1: Failed"));
    } else {
        log(QStringLiteral("is_adptor_valid() Check #1: Bypass"));
    }
    log(QStringLiteral("is_adptor_valid() Check #2: Looking for NetworkInterface"));
    if (m_engine.networkInterfaces().contains(config.ActiveNetworkInterface)) {
        log(QStringLiteral("is_adptor_valid() Check #2: ActiveNetworkInterface found ") +
            config.ActiveNetworkInterface);
        log(QStringLiteral("is_adptor_valid() Check #2: Successful"));
        return true;
    }
    log(QStringLiteral("is_adptor_valid() Check #2: Failed"));
    log(QStringLiteral("is_adptor_valid() Check #3: ActiveNetworkInterface not found"));
    if (searchInterface(QStringLiteral("3")))
        return true;
    log(QStringLiteral("is_adptor_valid() Check #3: Failed"));
    return false;
}

void SipPhone::sip_set_callerId()
{
    if (m_state.sip_disabled)
        return;
    if (m_settingsOpen) {
        m_callerIdWaiting = true;
        return;
    }
    guarded(QStringLiteral("sip_set_callerId"), [&] {
        m_engine.config().caller_id = m_state.lUser.public_id;
        m_engine.applyConfig();
        storeConfig();
    });
}

QString SipPhone::checkedStun(const QString& text, QString* refusal)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QString();
    QString rest = trimmed;
    if (rest.startsWith(QLatin1String("stun:"), Qt::CaseInsensitive))
        rest = rest.mid(5);
    const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
    const bool fits = colon < 0 ? isSipHost(rest)
                                : isSipHost(rest.left(colon)) && parsePort(rest.mid(colon + 1)).has_value();
    if (fits)
        return trimmed;
    if (refusal)
        *refusal = trimmed;
    return QString();
}

QString SipPhone::sipAddress(const live_call& call) const
{
    return call.private_address + QLatin1Char(':') + call.port;
}

bool SipPhone::sip_connection_held()
{
    return m_sip_connection_id != 0;
}

QString SipPhone::sip_start_call(const live_call& call)
{
    if (m_state.sip_disabled)
        return QString();
    const QString address = sipAddress(call);
    m_n.changePanel([&](MediaPanel& panel) {
        panel.pttImage = QStringLiteral("red");
        panel.pttEnabled = true;
        panel.lblAudioStream = address;
        panel.lblFormat = QStringLiteral("Making SIP Call");
    });
    try {
        QString refusal;
        const QString stun = checkedStun(call.stun_server, &refusal);
        if (!refusal.isEmpty())
            log(QStringLiteral("Make SIP Call: STUN server \"%1\" is not host[:port]; none is used")
                    .arg(cutForLog(refusal)));
        SipConfig& config = m_engine.config();
        if (stun != config.stun_server) {
            config.stun_server = stun;
            m_engine.applyConfig();
        }
        log(QStringLiteral("Make SIP Call to ") + address);
        m_sip_connection_id = m_engine.startCall(address, m_state.appSettings.selected_case.case_id);
        m_callActive = true;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

void SipPhone::sip_hang_up()
{
    if (m_state.sip_disabled)
        return;
    const live_call& call = m_state.LW_LIVECALL;
    log(QStringLiteral("cmdStop_Click() LW_LIVECALL.c_type = %1").arg(call.c_type));
    log(QStringLiteral("Hangup SIP Call to %1, FROM Address = %2")
            .arg(sipAddress(call), cutForLog(m_state.appSettings.selected_case.case_id)));
    guarded(QStringLiteral("cmdStop_Click"), [&] { m_engine.hangUp(m_sip_connection_id); });
    m_sip_connection_id = 0;
    if (m_callActive) {
        m_hangUpDeadline = m_state.clock->monotonicMs() + kHangUpMs;
        m_hangUpCheck.start();
    }
}

void SipPhone::checkHangUp()
{
    if (m_hangUpDeadline < 0 || m_state.clock->monotonicMs() < m_hangUpDeadline)
        return;
    m_hangUpCheck.stop();
    m_hangUpDeadline = -1;
    SipPhone_OnClearedCall(QStringLiteral("Hang-up timed out"), 0, 0);
}

void SipPhone::sip_set_playback_volume(int volume)
{
    if (m_state.sip_disabled)
        return;
    try {
        m_engine.setPlaybackVolume(volume);
    } catch (const std::exception&) {
        // The slider's change is stored whether or not the engine took it.
    }
}

void SipPhone::cmdTerminateLiveCall_Click()
{
    if (m_state.sip_disabled)
        return;
    if (m_state.prompt->ask(Prompt::Icon::Question, QStringLiteral("Terminate Call"),
                            QStringLiteral("Are you Sure, This will Close the Call for the Lonewoker !"),
                            Prompt::Buttons::YesNo) != Prompt::Answer::Yes)
        return;
    remote_terminate_call(m_state.LW_LIVECALL);
}

void SipPhone::remote_terminate_call(const live_call& call)
{
    if (m_state.sip_disabled)
        return;
    guarded(QStringLiteral("cmdTerminateLiveCall_Click"),
            [&] { m_engine.sendTextMessage(sipAddress(call), kRemoteTerminate, 0); });
}

void SipPhone::imgPTT_MouseDown()
{
    if (m_state.sip_disabled)
        return;
    try {
        m_engine.setPlaybackMuted(1);
        m_n.changePanel([](MediaPanel& panel) { panel.pttImage = QStringLiteral("green"); });
        m_engine.setRecordMuted(0);
    } catch (const std::exception& e) {
        m_state.prompt->inform(Prompt::Icon::Critical, QStringLiteral("SIP Error"),
                               QString::fromUtf8(e.what()));
    }
}

void SipPhone::imgPTT_MouseUp()
{
    if (m_state.sip_disabled)
        return;
    guarded(QStringLiteral("imgPTT_MouseUp"), [&] {
        m_engine.setRecordMuted(1);
        m_n.changePanel([](MediaPanel& panel) { panel.pttImage = QStringLiteral("red"); });
        m_engine.setPlaybackMuted(0);
    });
}

QString SipPhone::stateTail(int lineId) const
{
    return QStringLiteral(", Line ID=%1, SipPhone.RecordMuted=%2, SipPhone.PlaybackMuted=%3, "
                          "SipPhone.PlaybackVolume=%4")
        .arg(lineId)
        .arg(m_engine.RecordMuted())
        .arg(m_engine.PlaybackMuted())
        .arg(m_engine.PlaybackVolume());
}

void SipPhone::SipPhone_OnClearedCall(const QString& text, int, int lineId)
{
    m_callActive = false;
    m_hangUpCheck.stop();
    m_hangUpDeadline = -1;
    m_n.changePanel([](MediaPanel& panel) {
        panel.pttImage = QStringLiteral("grey");
        panel.pttEnabled = false;
    });
    m_state.sip_call_established = 0;
    guarded(QStringLiteral("SipPhone_OnClearedCall"), [&] { m_engine.releaseLine(lineId); });
    log(QStringLiteral("SipPhone_OnClearedCall() ") + text + stateTail(lineId));
    emit callCleared();
}

void SipPhone::SipPhone_OnClearedConnection(qint32 connectionId, int lineId)
{
    log(QStringLiteral("SipPhone_OnClearedConnection() ConnectionId %1, Line ID %2")
            .arg(connectionId)
            .arg(lineId));
}

void SipPhone::SipPhone_OnEstablishedCall(const QString& text, int lineId)
{
    m_state.sip_call_established = 1;
    log(QStringLiteral("SipPhone_OnEstablishedCall() ") + text + stateTail(lineId));
}

void SipPhone::SipPhone_OnEstablishedConnection(const QString&, const QString&, qint32 connectionId, int)
{
    m_sip_connection_id = connectionId;
    const QString stun = m_state.LW_LIVECALL.stun_server;
    m_n.changePanel([&](MediaPanel& panel) {
        panel.lblFormat = QStringLiteral("SIP Call, connected, ") + stun;
        panel.playVisible = false;
        panel.stopVisible = true;
        panel.terminateVisible = true;
    });
}

void SipPhone::SipPhone_OnInitialized(const QString& text)
{
    log(QStringLiteral("SipPhone_OnInitialized() ") + text);
}

void SipPhone::SipPhone_OnLineSwiched(int lineId)
{
    log(QStringLiteral("SipPhone_OnLineSwiched() Line ID %1").arg(lineId));
}

void SipPhone::SipPhone_OnRegistered(const QString& text)
{
    log(QStringLiteral("SipPhone_OnRegistered() ") + text);
}

void SipPhone::SipPhone_OnTextMessageSentStatus(const QString& address, const QString& reason, int success)
{
    log(QStringLiteral("SipPhone_OnTextMessageSentStatus() %1, %2, %3").arg(address, reason).arg(success));
}

void SipPhone::log(const QString& text)
{
    m_state.log->Writelog(text);
}
