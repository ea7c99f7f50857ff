#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class QAudioDecoder;
class QAudioSink;
class QIODevice;

using PlayerLog = std::function<void(const QString&)>;

// Plays one sound at a time, once or repeated until stopped.
class SoundOutput : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start(const QString& fileName, bool looping) = 0;
    virtual void stop() = 0;

signals:
    // A sound played once has come to its end, or could not be played at all.
    void ended();
};

// Length of one pass of a sound in milliseconds: from the header of a RIFF wave file; other
// files count as kUnknownLengthMs.
qint64 soundLengthMs(const QString& fileName);
inline constexpr qint64 kUnknownLengthMs = 3000;

// Plays nothing: logs each pass of the sound at the pace it would be heard. For machines
// without sound, and for tests.
class LoggedOutput final : public SoundOutput
{
    Q_OBJECT
public:
    explicit LoggedOutput(PlayerLog log, QObject* parent = nullptr);
    void start(const QString& fileName, bool looping) override;
    void stop() override;

private:
    void passEnded();

    PlayerLog m_log;
    QTimer m_pass;
    QString m_fileName;
    bool m_looping = false;
};

// Samples as the sound device takes them.
struct DecodedSound
{
    QAudioFormat format;
    QByteArray pcm;
};

// A decoded sound as an output stream takes it: passes of it without end, or one pass and then
// silence.
class PcmFeed
{
public:
    PcmFeed(DecodedSound sound, bool looping);
    // Up to maxBytes of what comes next.
    QByteArrayView next(qint64 maxBytes) const;
    void advance(qint64 bytes);
    // A sound played once has been taken to its end.
    bool finished() const;
    qint64 bytesLeft() const { return m_pcm.size() - m_position; }

private:
    QByteArray m_pcm;
    bool m_looping;
    qint64 m_position = 0;
};

// Plays through the sound device: reads a wave file's samples itself and has any other file (mp3)
// decoded whole, then plays them through an output stream that keeps a long stretch of the sound
// queued in the sound server, so that the sound goes on while this process waits for the
// processor on a busy machine.
class DeviceOutput final : public SoundOutput
{
    Q_OBJECT
public:
    explicit DeviceOutput(PlayerLog log, QObject* parent = nullptr);
    ~DeviceOutput() override;
    void start(const QString& fileName, bool looping) override;
    void stop() override;

private:
    void begin();
    void decode();
    void takeDecoded();
    void decoded();
    void play(DecodedSound sound);
    void feed();
    void failed(const QString& reason);
    void finish();

    PlayerLog m_log;
    QAudioDecoder* m_decoder = nullptr;
    QAudioSink* m_sink = nullptr;
    QIODevice* m_stream = nullptr;
    DecodedSound m_decoded;
    std::optional<PcmFeed> m_feed;
    QTimer m_begin;
    QTimer m_feedTimer;
    // The decoder of Qt 6.4 says nothing at all about some files it cannot read.
    QTimer m_decodeStalled;
    // A stream whose device vanished takes nothing more; a sound played once is therefore also
    // ended by this timer.
    QTimer m_guard;
    QString m_fileName;
    bool m_looping = false;
};
