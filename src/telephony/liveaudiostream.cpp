/*
 * Plays a live call's audio on the console, either as a raw wave stream over a socket or by
 * handing a SIP call to SipCalls. For a stream, cmdPlay_Click fills in the call, checks format and
 * port and connects to the private address; when that times out, the public address is tried.
 * checkAttempt judges a pending attempt from the timer and from socket events. Arriving bytes go
 * into m_audio_buffer, from which the player draws blocks when it needs them. The shared
 * LW_LIVECALL holds the call, and label changes go out through panelChanged.
 */
#include "telephony/liveaudiostream.h"

#include "common/appstate.h"
#include "common/clock.h"
#include "common/eventlog.h"
#include "connection/endpoint.h"
#include "connection/serversocket.h"
#include "settings/settings.h"
#include "telephony/audioout.h"
#include "telephony/livecallregister.h"
#include "telephony/sipcalls.h"

#include <QLocale>

#include <algorithm>

namespace {

// The c_type of a call that is played from the socket; kSipCall goes through SipCalls.
constexpr qint16 kStreamCall = 1;
constexpr qint16 kSipCall = 3;

// "###,###,###,###,###": digits grouped by the locale, nothing at all for 0.
QString groupedCount(qsizetype count)
{
    if (count == 0)
        return QString();
    QLocale locale;
    // Clears the option that leaves separators out, whatever the default locale says, so 1234567
    // shows as 1,234,567 in an English locale.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(qlonglong(count));
}

} // namespace

// The socket, the player and the others are held by reference and must outlive this object, whose
// destructor still uses the first two.
LiveAudioStream::LiveAudioStream(AppState& state, LiveCallRegister& calls, ServerSocket& ws_media,
                                 AudioOut& wave, SipCalls& sip, QObject* parent)
    : QObject(parent), m_state(state), m_calls(calls), m_ws_media(ws_media), m_wave(wave), m_sip(sip)
{
    m_check.setInterval(kCheckMs);
    connect(&m_check, &QTimer::timeout, this, &LiveAudioStream::checkAttempt);
    // A socket event is also a moment to look at the attempt, before the event's own steps
    // change the socket's state.
    m_ws_media.setEvents({
        [this] { checkAttempt(); },
        [this] {
            checkAttempt();
            ws_media_Close();
        },
        [this](int, const QString&) {
            checkAttempt();
            ws_media_Error();
        },
        [this] { ws_media_DataArrival(); },
        {},
    });
    // The player asks for data when it runs low; audio is not pushed to it on arrival.
    m_wave.setBufferNeeded([this] { wave_on_play_buffer_needed(); });
}

LiveAudioStream::~LiveAudioStream()
{
    // The callbacks capture this, while socket and player live on, so both must forget them before
    // the object is gone.
    m_ws_media.setEvents({});
    m_wave.setBufferNeeded({});
}

// The position is the socket's state number, so 7 finds "7 - Connected". The order has to follow
// ServerSocket's states.
const QStringList& LiveAudioStream::socket_state_names()
{
    static const QStringList names = {
        QStringLiteral("0 - Closed"),
        QStringLiteral("1 - Open"),
        QStringLiteral("2 - Listening"),
        QStringLiteral("3 - Connection pending"),
        QStringLiteral("4 - Resolving host"),
        QStringLiteral("5 - Host resolved"),
        QStringLiteral("6 - Connecting"),
        QStringLiteral("7 - Connected"),
        QStringLiteral("8 - Peer is closing the connection"),
        QStringLiteral("9 - Error"),
    };
    return names;
}

// Starts the selected call. It does nothing while a stream plays or a SIP connection is held, and
// it looks the call up only when host or port is missing, so a call filled in elsewhere is played
// as it stands.
void LiveAudioStream::cmdPlay_Click()
{
    live_call& call = m_state.LW_LIVECALL;
    if ((call.c_type == kStreamCall && m_wave.playing()) ||
        (call.c_type == kSipCall && m_sip.sip_connection_held()))
        return;
    if ((call.port.isEmpty() || call.private_address.isEmpty()) && !lookUp())
        return;
    // A new Play gives the output device another chance after an earlier failure.
    m_noOutput = false;
    SetWaveVolume(50, 50);
    call.row_before_connect = call.row;
    // Socket states start at 0, so -1 says that no attempt has been seen yet.
    call.private_attempt_state = -1;
    call.public_attempt_state = -1;
    // Asked again because the register may know the call but have no host or port for it.
    if (call.port.isEmpty() || call.private_address.isEmpty()) {
        log(QStringLiteral("cmdPlay() CALL INVALID HOST %1, PORT %2").arg(call.private_address, call.port));
        return;
    }
    if (call.c_type == kSipCall && !m_state.sip_disabled) {
        const QString failure = m_sip.sip_start_call(call);
        // An empty text means that the SIP call was started.
        if (!failure.isEmpty())
            failureStep(failure);
        return;
    }
    // Other types end here, and so does a SIP call while SIP is disabled.
    if (call.c_type != kStreamCall)
        return;
    // Settled before connecting, since both the player and the cap on the buffer depend on the
    // format.
    if (!takeWaveFormat()) {
        failureStep(m_formatRefusal);
        return;
    }
    if (!parsePort(call.port)) {
        failureStep(QStringLiteral("Invalid port ") + call.port);
        return;
    }
    firstAttempt();
}

// Copies the selected case's call from the register into LW_LIVECALL. When it returns false, that
// call is unchanged and the panel says "No Open Call".
bool LiveAudioStream::lookUp()
{
    const QString caseId = m_state.appSettings.selected_case.case_id;
    if (caseId.isEmpty() || m_calls.count() == 0) {
        setAudioStream(QStringLiteral("No Open Call"));
        return false;
    }
    const int index = m_calls.findCall(caseId);
    if (index < 0) {
        log(QStringLiteral("cmdPlay() CALL %1 NOT FOUND").arg(cutForLog(caseId)));
        setAudioStream(QStringLiteral("No Open Call"));
        return false;
    }
    log(QStringLiteral("cmdPlay() CALL %1 FOUND").arg(cutForLog(caseId)));
    const live_call found = m_calls.liveCall(index, caseId);
    live_call& call = m_state.LW_LIVECALL;
    // The attempt states are the panel's own, not the register's.
    call.case_id = found.case_id;
    call.c_type = found.c_type;
    call.row = found.row;
    call.private_address = found.private_address;
    call.public_address = found.public_address;
    call.port = found.port;
    if (call.c_type == kStreamCall) {
        call.wave_format = found.wave_format;
        takeWaveFormat();
        // A refused format shows as empty text here; cmdPlay_Click asks again and then reports the
        // refusal.
        setFormat(m_format ? m_format->description() : QString());
    } else if (call.c_type == kSipCall) {
        call.sip_field6 = found.sip_field6;
        setFormat(QStringLiteral("SIP Call"));
        call.stun_server = found.stun_server;
    }
    return true;
}

// The player gets the format of the call about to play; the text is read again only when the
// call's format differs from the one read last (the alert view may have filled the call).
bool LiveAudioStream::takeWaveFormat()
{
    const QString& text = m_state.LW_LIVECALL.wave_format;
    // A refusal is remembered like a format, so the same bad text is not read and logged again. At
    // first neither is set, so even an empty text is read once.
    if (m_formatText == text && (m_format || !m_formatRefusal.isEmpty()))
        return m_format.has_value();
    const WaveFormatReading reading = readWaveFormat(text);
    for (const QString& note : reading.notes)
        log(QStringLiteral("cmdPlay() ") + note);
    m_formatText = text;
    m_format = reading.format;
    m_formatRefusal = reading.refusal;
    // On a refusal the player keeps the format it had.
    if (m_format)
        m_wave.setFormat(*m_format);
    return m_format.has_value();
}

void LiveAudioStream::firstAttempt()
{
    const live_call& call = m_state.LW_LIVECALL;
    log(QStringLiteral("cmdPlay() First Attempt at GSM audio stream using local address %1, PORT %2")
            .arg(call.private_address, call.port));
    m_panel.pttImage = QStringLiteral("grey");
    // Set without a signal of its own; setAudioStream below sends it out with the label.
    m_panel.pttEnabled = false;
    connectTo(Attempt::Private, call.private_address);
    setAudioStream(QStringLiteral("WAV Private: %1:%2").arg(call.private_address, call.port));
    // Looks at once, so the panel shows the socket's state without waiting for the first tick.
    checkAttempt();
}

void LiveAudioStream::secondAttempt()
{
    const live_call& call = m_state.LW_LIVECALL;
    // Without a public address there is nothing more to try, and the label of the first attempt
    // stays.
    if (call.public_address.isEmpty() || call.port.isEmpty() || call.c_type != kStreamCall)
        return;
    log(QStringLiteral("cmdPlay() Second Attempt at GSM audio stream using public address %1:%2")
            .arg(call.public_address, call.port));
    connectTo(Attempt::Public, call.public_address);
    setAudioStream(QStringLiteral("WAV Public: %1:%2").arg(call.public_address, call.port));
    checkAttempt();
}

void LiveAudioStream::connectTo(Attempt attempt, const QString& address)
{
    closeIfOpen();
    // Attempt, address and start time are set before connecting, so an event raised by
    // connectToRemote is judged against this attempt and not the last one.
    m_attempt = attempt;
    m_attemptAddress = address + QLatin1Char(':') + m_state.LW_LIVECALL.port;
    // Whole seconds on a clock that ignores changes of the time of day. Started at 1900 ms, an
    // attempt counts 2 seconds at 3000 ms, so the limit can come almost a second early.
    m_attemptStartSecond = m_state.clock->monotonicMs() / 1000;
    m_ws_media.setRemote(address, parsePort(m_state.LW_LIVECALL.port).value_or(0));
    m_ws_media.connectToRemote();
    m_check.start();
}

void LiveAudioStream::closeIfOpen()
{
    const int state = m_ws_media.state();
    if (state == ServerSocket::Closed)
        return;
    log(QStringLiteral("cmdPlay() Closing ws_media, current state = %1").arg(state));
    m_ws_media.close();
}

// Moves the pending attempt on: it ends on a timeout, an error, a closed socket or a connection,
// and otherwise just shows the state. Once the attempt is over, further ticks and events return at
// once.
void LiveAudioStream::checkAttempt()
{
    if (m_attempt == Attempt::None)
        return;
    const bool first = m_attempt == Attempt::Private;
    const qint64 seconds = m_state.clock->monotonicMs() / 1000 - m_attemptStartSecond;
    // The time is tested before the state, so a connection first seen at the limit still counts as
    // a timeout.
    if (seconds >= kAttemptSeconds) {
        const QString text = first ? QStringLiteral("First Attempt Timeout connecting to Private: ")
                                   : QStringLiteral("Second Attempt Timeout connecting to public: ");
        setAudioStream(text + m_attemptAddress);
        log(QStringLiteral("cmdPlay() ") + text + m_attemptAddress);
        // Must come before secondAttempt(), which sets a new attempt and starts the timer again;
        // the other way round would cancel both.
        endAttempt();
        if (first)
            secondAttempt();
        else
            failureStep();
        return;
    }
    const int state = m_ws_media.state();
    live_call& call = m_state.LW_LIVECALL;
    (first ? call.private_attempt_state : call.public_attempt_state) = qint16(state);
    setBuffering(socket_state_names().value(state));
    if (first) {
        if (state == ServerSocket::Error || state == ServerSocket::Closed) {
            log(state == ServerSocket::Error ? QStringLiteral("cmdPlay() WAV Private:failed to connect")
                                             : QStringLiteral("cmdPlay() WAV Private:connection closed"));
            endAttempt();
            cmdStop_Click();
            secondAttempt();
        } else if (state == ServerSocket::Connected) {
            log(QStringLiteral("cmdPlay() WAV Private:got a connection"));
            endAttempt();
            connectedStep();
        }
        return;
    }
    if (state == ServerSocket::Error) {
        log(QStringLiteral("cmdPlay() WAV Public:failed to connect"));
        endAttempt();
        failureStep();
    } else if (state == ServerSocket::Closed) {
        endAttempt();
        // Clears the labels, so failureStep has to follow it or its message would be wiped.
        cmdStop_Click();
        failureStep();
    } else if (state == ServerSocket::Connected) {
        log(QStringLiteral("cmdPlay() WAV Public:got a connection"));
        endAttempt();
        connectedStep();
    } else if (!m_audio_buffer.isEmpty()) {
        endAttempt();
        connectedStep();
    }
}

// Ends only the watching; the socket stays as it is, which a successful connection depends on.
void LiveAudioStream::endAttempt()
{
    m_attempt = Attempt::None;
    m_check.stop();
}

void LiveAudioStream::connectedStep()
{
    if (m_ws_media.state() != ServerSocket::Connected) {
        failureStep();
        return;
    }
    m_panel.playVisible = false;
    m_panel.stopVisible = true;
    m_panel.terminateVisible = true;
    const QString text =
        QStringLiteral("Connected to %1:%2").arg(m_ws_media.remoteHostIP()).arg(m_ws_media.remotePort());
    // The signal sent here also carries the three button flags set above.
    setAudioStream(text);
    log(QStringLiteral("cmdPlay() ") + text);
}

// Shows the failure on the labels and leaves buttons and socket alone. An empty text, used when
// the attempt has logged its own reason, adds no log line.
void LiveAudioStream::failureStep(const QString& failure)
{
    if (!failure.isEmpty())
        log(QStringLiteral("Make Call Failed, error -  ") + failure);
    setAudioStream(QStringLiteral("Failed to connect to audio stream"));
    setBuffering(QString());
    setFormat(QString());
}

void LiveAudioStream::cmdStop_Click()
{
    live_call& call = m_state.LW_LIVECALL;
    // Type 0 is a call that was reset or not filled yet; its socket may still have a peer, so it
    // is closed as well.
    if ((call.c_type == 0 || call.c_type == kStreamCall) && m_ws_media.remotePort() > 0) {
        log(QStringLiteral("cmdStop_Click() LW_LIVECALL.c_type = %1").arg(call.c_type));
        // The name stands in until the peer's IP is known.
        const QString address =
            m_ws_media.remoteHostIP().isEmpty() ? m_ws_media.remoteHost() : m_ws_media.remoteHostIP();
        log(QStringLiteral("Closing Audio Stream from %1:%2").arg(address).arg(m_ws_media.remotePort()));
        m_ws_media.close();
        stop_wave_playback();
    }
    if (!m_state.sip_disabled && (call.c_type == 2 || call.c_type == kSipCall))
        m_sip.sip_hang_up();
    m_panel.playVisible = true;
    m_panel.stopVisible = false;
    m_panel.terminateVisible = false;
    // Resets the shared call itself, as call is a reference, so it must follow the tests on
    // c_type. With host and port empty, the next Play looks the selected case up again.
    call = live_call();
    m_audio_buffer.clear();
    m_overflowing = false;
    m_panel.lblbuffering.clear();
    m_panel.lblAudioStream.clear();
    m_panel.lblFormat.clear();
    emit panelChanged();
}

void LiveAudioStream::stop_wave_playback()
{
    m_wave.stop();
    m_audio_buffer.clear();
    m_overflowing = false;
}

// Packs two percentages into one value, left in the low 16 bits and right in the high ones. Halves
// round to the even number: 50 gives 32767.5 and so 32768, 30 gives 19660.5 and so 19660. Anything
// over 100 counts as 100, which gives 65535.
quint32 LiveAudioStream::waveOutVolume(quint8 Left, quint8 Right)
{
    const auto level = [](quint8 percent) {
        const quint32 scaled = std::min<quint32>(percent, 100) * 65535;
        quint32 whole = scaled / 100;
        const quint32 rest = scaled % 100;
        if (rest > 50 || (rest == 50 && whole % 2 == 1))
            ++whole;
        return whole;
    };
    return level(Left) | (level(Right) << 16);
}

void LiveAudioStream::SetWaveVolume(quint8 Left, quint8 Right)
{
    const quint32 value = waveOutVolume(Left, Right);
    // Takes the two halves apart again as gains from 0 to 1; 50 percent becomes 32768 / 65535,
    // just over a half.
    m_wave.setGain((value & 0xFFFF) / 65535.0, (value >> 16) / 65535.0);
}

void LiveAudioStream::ws_media_DataArrival()
{
    m_audio_buffer += m_ws_media.readAll();
    capBuffer();
    // The player starts with the first data. If that fails, m_noOutput stops a new try and a new
    // log line on each arrival until the next Play, while the buffer goes on being filled and
    // capped.
    if (!m_wave.playing() && !m_noOutput && !m_wave.start()) {
        m_noOutput = true;
        log(QStringLiteral("ws_media_DataArrival() no audio output device: the stream is not played"));
    }
    showBuffering();
}

void LiveAudioStream::capBuffer()
{
    // Before a format has been read, the default one decides the sizes.
    const WaveFormat format = m_format.value_or(WaveFormat());
    const qsizetype frame = format.frameBytes();
    qsizetype cap = std::min<qsizetype>(qsizetype(kBufferSeconds) * format.bytesPerSecond(), kBufferMaxBytes);
    // Rounded down to whole frames: with 4-byte frames a limit of 1002 bytes becomes 1000.
    cap -= cap % frame;
    if (m_audio_buffer.size() <= cap)
        return;
    const qsizetype excess = m_audio_buffer.size() - cap;
    // Rounded up to whole frames: 5 bytes too many with 4-byte frames removes 8. Cutting inside a
    // frame would shift all later samples and turn the sound into noise.
    m_audio_buffer.remove(0, (excess + frame - 1) / frame * frame);
    // Logged once per spell of overflow, not on each arrival; the flag falls when the player
    // empties the buffer or the stream ends.
    if (!m_overflowing)
        log(QStringLiteral(
                "ws_media_DataArrival() audio_buffer is over %1 bytes; the oldest whole frames are "
                "dropped until the player catches up")
                .arg(cap));
    m_overflowing = true;
}

void LiveAudioStream::wave_on_play_buffer_needed()
{
    if (m_audio_buffer.isEmpty())
        return;
    // Up to kBlockBytes; the last block may be shorter, so its real size is what gets removed.
    const QByteArray block = m_audio_buffer.left(kBlockBytes);
    m_audio_buffer.remove(0, block.size());
    if (m_audio_buffer.isEmpty())
        m_overflowing = false;
    m_wave.queue(block);
    showBuffering();
}

void LiveAudioStream::slVolume_Change(int value, bool consoleLoading)
{
    // While the console loads, the slider moves because the stored value is put into it, and that
    // must not be saved as a change.
    if (consoleLoading)
        return;
    value = std::clamp(value, 0, kVolumeSteps);
    // Each step is worth 25, so a value of 2 sends 50. With SIP disabled the value is still kept
    // and saved.
    if (!m_state.sip_disabled)
        m_sip.sip_set_playback_volume(value * 25);
    m_state.appSettings.sip_volume = qint16(value);
    cls_settings(m_state).write_key(QStringLiteral("settings"), QStringLiteral("sip_volume"),
                                    QString::number(value));
    log(QStringLiteral("SIP Vol Boost Change = %1").arg(value));
}

void LiveAudioStream::showBuffering()
{
    setBuffering(QStringLiteral("Buffering ") + groupedCount(m_audio_buffer.size()));
}

// The peer closed the stream: audio not yet played is dropped, and so are host and port, which
// makes the next Play look the call up again.
void LiveAudioStream::ws_media_Close()
{
    m_audio_buffer.clear();
    m_overflowing = false;
    m_wave.stop();
    m_panel.lblbuffering.clear();
    m_panel.lblAudioStream.clear();
    live_call& call = m_state.LW_LIVECALL;
    call.private_address.clear();
    call.public_address.clear();
    call.port.clear();
    emit panelChanged();
}

// Drops the audio and closes the socket, but unlike ws_media_Close it leaves the call's host and
// port alone.
void LiveAudioStream::ws_media_Error()
{
    m_audio_buffer.clear();
    m_overflowing = false;
    m_ws_media.close();
    m_wave.stop();
    setBuffering(QString());
}

// Lets other code change several fields of the panel at once with a single signal after them.
void LiveAudioStream::changePanel(const std::function<void(MediaPanel&)>& change)
{
    change(m_panel);
    emit panelChanged();
}

void LiveAudioStream::setAudioStream(const QString& text)
{
    m_panel.lblAudioStream = text;
    emit panelChanged();
}

void LiveAudioStream::setBuffering(const QString& text)
{
    m_panel.lblbuffering = text;
    emit panelChanged();
}

void LiveAudioStream::setFormat(const QString& text)
{
    m_panel.lblFormat = text;
    emit panelChanged();
}

void LiveAudioStream::log(const QString& text)
{
    m_state.log->Writelog(text);
}
