#pragma once

#include "telephony/audioout.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QAudioSink;
class QIODevice;

// The wave player over a QAudioSink in push mode. Whatever the stream's coding, the sink gets
// 16-bit samples: 8-bit PCM and the G.711 laws are decoded here, and each channel's gain is
// applied on the way.
class QtAudioOut final : public QObject, public AudioOut
{
    Q_OBJECT
public:
    explicit QtAudioOut(QObject* parent = nullptr);
    ~QtAudioOut() override;

    void setBufferNeeded(std::function<void()> needed) override;
    void setFormat(const WaveFormat& format) override;
    bool playing() const override;
    bool start() override;
    void stop() override;
    void queue(const QByteArray& block) override;
    void setDevice(const QString& name) override;
    void setGain(double left, double right) override;

    // The sink's samples of received bytes (whole frames only; a split frame waits for the rest
    // of its bytes).
    static QByteArray decode(const WaveFormat& format, QByteArray& pending, double left, double right);

private:
    bool openSink();
    void closeSink();
    void pump();

    std::function<void()> m_needed;
    WaveFormat m_format;
    QString m_deviceName;
    double m_left = 1.0;
    double m_right = 1.0;
    std::unique_ptr<QAudioSink> m_sink;
    // The sink stopped last, kept until another has started. At each underrun Qt 6.4's PulseAudio
    // sink asks the sound server to drain its stream and hands itself to the answer, which may
    // come after the sink was stopped; had the sink been deleted, the answer would write into freed
    // memory.
    std::unique_ptr<QAudioSink> m_stoppedSink;
    QIODevice* m_device = nullptr;
    // Received bytes of a frame not yet complete, and decoded samples the sink had no room for.
    QByteArray m_partial;
    QByteArray m_unwritten;
    QTimer m_pump;
};
