#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QAudioOutput;
class QMediaPlayer;
class QSoundEffect;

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

// Plays through the sound device: wave files through QSoundEffect, anything else (mp3)
// through QMediaPlayer.
class DeviceOutput final : public SoundOutput
{
    Q_OBJECT
public:
    explicit DeviceOutput(PlayerLog log, QObject* parent = nullptr);
    ~DeviceOutput() override;
    void start(const QString& fileName, bool looping) override;
    void stop() override;

private:
    void startEffect(const QString& fileName, bool looping);
    void startMedia(const QString& fileName, bool looping);
    void failed(const QString& reason);
    void finish();

    PlayerLog m_log;
    QSoundEffect* m_effect = nullptr;
    QMediaPlayer* m_media = nullptr;
    QAudioOutput* m_audio = nullptr;
    // QSoundEffect keeps reporting "playing" for ever when the device vanishes; a sound played
    // once is therefore also ended by this timer.
    QTimer m_guard;
    QString m_fileName;
};
