#include "soundoutput.h"

#include <QAudioOutput>
#include <QFile>
#include <QMediaPlayer>
#include <QSoundEffect>
#include <QUrl>
#include <QtEndian>

namespace {

// Time the device may take beyond the sound's own length before the sound counts as ended.
constexpr qint64 kGuardSlackMs = 2000;

bool isWave(const QString& fileName)
{
    return fileName.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive);
}

} // namespace

qint64 soundLengthMs(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return kUnknownLengthMs;
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return kUnknownLengthMs;
    quint32 byteRate = 0;
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8)
            break;
        const quint32 size = qFromLittleEndian<quint32>(chunk.constData() + 4);
        if (chunk.startsWith("fmt ")) {
            const QByteArray fmt = file.read(size);
            if (fmt.size() < 12)
                break;
            byteRate = qFromLittleEndian<quint32>(fmt.constData() + 8);
        } else if (chunk.startsWith("data")) {
            if (byteRate == 0)
                break;
            return qint64(size) * 1000 / byteRate;
        } else if (!file.seek(file.pos() + size + (size & 1))) {
            break;
        }
    }
    return kUnknownLengthMs;
}

LoggedOutput::LoggedOutput(PlayerLog log, QObject* parent) : SoundOutput(parent), m_log(std::move(log))
{
    m_pass.setTimerType(Qt::PreciseTimer);
    connect(&m_pass, &QTimer::timeout, this, &LoggedOutput::passEnded);
}

void LoggedOutput::start(const QString& fileName, bool looping)
{
    m_fileName = fileName;
    m_looping = looping;
    m_pass.start(int(soundLengthMs(fileName)));
}

void LoggedOutput::stop()
{
    m_pass.stop();
}

void LoggedOutput::passEnded()
{
    if (m_looping) {
        m_log(QLatin1String("repeat ") + m_fileName);
        return;
    }
    m_pass.stop();
    emit ended();
}

DeviceOutput::DeviceOutput(PlayerLog log, QObject* parent) : SoundOutput(parent), m_log(std::move(log))
{
    m_guard.setSingleShot(true);
    connect(&m_guard, &QTimer::timeout, this, [this] {
        m_log(QLatin1String("no end reported by the sound device, stopping ") + m_fileName);
        finish();
    });
}

DeviceOutput::~DeviceOutput()
{
    stop();
}

void DeviceOutput::start(const QString& fileName, bool looping)
{
    stop();
    m_fileName = fileName;
    if (isWave(fileName))
        startEffect(fileName, looping);
    else
        startMedia(fileName, looping);
    if (!looping)
        m_guard.start(int(soundLengthMs(fileName) + kGuardSlackMs));
}

void DeviceOutput::startEffect(const QString& fileName, bool looping)
{
    m_effect = new QSoundEffect(this);
    m_effect->setLoopCount(looping ? QSoundEffect::Infinite : 1);
    connect(m_effect, &QSoundEffect::statusChanged, this, [this] {
        if (m_effect->status() == QSoundEffect::Error)
            failed(QStringLiteral("not a playable wave file"));
    });
    connect(m_effect, &QSoundEffect::playingChanged, this, [this] {
        if (!m_effect->isPlaying() && m_effect->loopsRemaining() == 0)
            finish();
    });
    m_effect->setSource(QUrl::fromLocalFile(fileName));
    m_effect->play();
}

void DeviceOutput::startMedia(const QString& fileName, bool looping)
{
    m_audio = new QAudioOutput(this);
    m_media = new QMediaPlayer(this);
    m_media->setAudioOutput(m_audio);
    // Each pass is started here: QMediaPlayer's own endless looping does not sound reliably in
    // Qt 6.4.
    m_media->setLoops(1);
    connect(m_media, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& text) { failed(text); });
    connect(m_media, &QMediaPlayer::mediaStatusChanged, this,
            [this, looping](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::EndOfMedia && looping) {
                    m_media->setPosition(0);
                    m_media->play();
                } else if (status == QMediaPlayer::EndOfMedia) {
                    finish();
                } else if (status == QMediaPlayer::InvalidMedia)
                    failed(QStringLiteral("not a playable sound file"));
            });
    m_media->setSource(QUrl::fromLocalFile(fileName));
    m_media->play();
}

void DeviceOutput::stop()
{
    m_guard.stop();
    if (m_effect) {
        m_effect->disconnect(this);
        m_effect->stop();
        m_effect->deleteLater();
        m_effect = nullptr;
    }
    if (m_media) {
        m_media->disconnect(this);
        m_media->stop();
        m_media->deleteLater();
        m_audio->deleteLater();
        m_media = nullptr;
        m_audio = nullptr;
    }
}

void DeviceOutput::failed(const QString& reason)
{
    m_log(QLatin1String("cannot play ") + m_fileName + QLatin1String(": ") + reason);
    finish();
}

void DeviceOutput::finish()
{
    stop();
    emit ended();
}
