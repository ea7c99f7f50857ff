#pragma once

#include "telephony/waveformat.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

struct AppState;
class AudioOut;
class LiveCallRegister;
class ServerSocket;
class SipCalls;

// What the media panel shows; the console's view draws it after each panelChanged().
struct MediaPanel
{
    bool playVisible = true;
    bool stopVisible = false;
    bool terminateVisible = false;
    // Key of the push-to-talk image: "green", "red" or "grey".
    QString pttImage = QStringLiteral("grey");
    bool pttEnabled = false;
    // The labels hold the status texts; the two that have tooltips show the same text there.
    QString lblAudioStream;
    QString lblbuffering;
    QString lblFormat;
};

// The live audio stream of the media panel: Play looks the selected case's call up in the
// register and connects the stream socket ws_media to the device, at its private address first
// and at its public address when that attempt times out; received bytes go to the wave player.
// Each attempt is a state with a 10-second deadline, checked on a timer and on every socket
// event, so nothing waits inside a nested event loop.
class LiveAudioStream final : public QObject
{
    Q_OBJECT
public:
    static constexpr int kAttemptSeconds = 10;
    static constexpr int kCheckMs = 50;
    static constexpr int kBlockBytes = 2048;
    // What audio_buffer may hold: 30 s of the stream's audio, and never more than 4 MiB.
    static constexpr int kBufferSeconds = 30;
    static constexpr qsizetype kBufferMaxBytes = 4 * 1024 * 1024;
    // The volume slider's steps: 0 to kVolumeSteps.
    static constexpr int kVolumeSteps = 4;

    LiveAudioStream(AppState& state, LiveCallRegister& calls, ServerSocket& ws_media, AudioOut& wave,
                    SipCalls& sip, QObject* parent = nullptr);
    ~LiveAudioStream() override;

    void cmdPlay_Click();
    void cmdStop_Click();
    void play_audio_stream() { cmdPlay_Click(); }
    void stop_audio_stream() { cmdStop_Click(); }
    void stop_wave_playback();
    void SetWaveVolume(quint8 Left, quint8 Right);
    // The wave-out value of two percentages: the left level in the low 16 bits, the right in
    // the high ones, each p × 655.35 rounded half to even (percentages above 100 count as 100).
    static quint32 waveOutVolume(quint8 Left, quint8 Right);

    void ws_media_DataArrival();
    void ws_media_Close();
    void ws_media_Error();
    void wave_on_play_buffer_needed();
    // Both value events of the slider slVolume. The console sets the slider from sip_volume
    // while it loads, which must write nothing.
    void slVolume_Change(int value, bool consoleLoading);

    const MediaPanel& panel() const { return m_panel; }
    // The SIP call's steps and events change the same panel.
    void changePanel(const std::function<void(MediaPanel&)>& change);
    const QByteArray& audio_buffer() const { return m_audio_buffer; }
    // A connection attempt is running.
    bool connecting() const { return m_attempt != Attempt::None; }
    // The names of the socket states 0 to 9 as lblbuffering shows them.
    static const QStringList& socket_state_names();

signals:
    void panelChanged();

private:
    enum class Attempt
    {
        None,
        Private,
        Public
    };

    bool lookUp();
    bool takeWaveFormat();
    void firstAttempt();
    void secondAttempt();
    void connectTo(Attempt attempt, const QString& address);
    void checkAttempt();
    void endAttempt();
    void connectedStep();
    void failureStep(const QString& failure = QString());
    void closeIfOpen();
    void capBuffer();
    void showBuffering();
    void setAudioStream(const QString& text);
    void setBuffering(const QString& text);
    void setFormat(const QString& text);
    void log(const QString& text);

    AppState& m_state;
    LiveCallRegister& m_calls;
    ServerSocket& m_ws_media;
    AudioOut& m_wave;
    SipCalls& m_sip;
    MediaPanel m_panel;
    QByteArray m_audio_buffer;
    // The format handed to the player and the announced text it was read from.
    std::optional<WaveFormat> m_format;
    QString m_formatText;
    QString m_formatRefusal;
    // Bytes are being dropped for the cap; logged once until the buffer next runs empty.
    bool m_overflowing = false;
    // The player found no output device: tried again at the next Play, not at every read.
    bool m_noOutput = false;

    Attempt m_attempt = Attempt::None;
    qint64 m_attemptStartSecond = 0;
    QString m_attemptAddress;
    QTimer m_check;
};
