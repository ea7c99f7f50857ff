#include "soundoutput.h"

#include "playertiming.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QAudioSink>
#include <QFile>
#include <QIODevice>
#include <QUrl>
#include <QtEndian>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// Sound queued ahead of what is heard, asked of the sound server as the stream's latency.
// PulseAudio keeps about half of it in the stream's own buffer, which carries the sound on through
// a second in which this process gets no processor. The stream is filled at once, so a new sound
// still starts without delay.
constexpr qint64 kQueuedUs = 2'000'000;
// The stream is topped up this often; a fraction of what it holds.
constexpr int kFeedEveryMs = 50;
// Time the device may take beyond the sound's own length before the sound counts as ended.
constexpr qint64 kGuardSlackMs = 2000;
using player_timing::kDecodeStallMs;

bool isWave(const QString& fileName)
{
    return fileName.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive);
}

// What a RIFF wave file's header says of its samples, and where they are.
struct WaveLayout
{
    quint16 encoding = 0;
    quint16 channels = 0;
    quint32 sampleRate = 0;
    quint32 byteRate = 0;
    quint16 bitsPerSample = 0;
    qint64 dataOffset = 0;
    quint32 dataSize = 0;
};

constexpr quint16 kPlainSamples = 1;
constexpr quint16 kFloatSamples = 3;
// The encoding then stands in the first two bytes of a GUID further on.
constexpr quint16 kExtensible = 0xFFFE;

std::optional<WaveLayout> waveLayout(QFile& file)
{
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return std::nullopt;
    std::optional<WaveLayout> layout;
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8)
            break;
        const quint32 size = qFromLittleEndian<quint32>(chunk.constData() + 4);
        if (chunk.startsWith("fmt ")) {
            const QByteArray fmt = file.read(size);
            if (fmt.size() < 16)
                break;
            layout.emplace();
            layout->encoding = qFromLittleEndian<quint16>(fmt.constData());
            if (layout->encoding == kExtensible && fmt.size() >= 26)
                layout->encoding = qFromLittleEndian<quint16>(fmt.constData() + 24);
            layout->channels = qFromLittleEndian<quint16>(fmt.constData() + 2);
            layout->sampleRate = qFromLittleEndian<quint32>(fmt.constData() + 4);
            layout->byteRate = qFromLittleEndian<quint32>(fmt.constData() + 8);
            layout->bitsPerSample = qFromLittleEndian<quint16>(fmt.constData() + 14);
        } else if (chunk.startsWith("data")) {
            if (!layout || layout->byteRate == 0)
                break;
            layout->dataOffset = file.pos();
            layout->dataSize = size;
            return layout;
        } else if (!file.seek(file.pos() + size + (size & 1))) {
            break;
        }
    }
    return std::nullopt;
}

QAudioFormat::SampleFormat sampleFormatOf(const WaveLayout& layout)
{
    if (layout.encoding == kFloatSamples && layout.bitsPerSample == 32)
        return QAudioFormat::Float;
    if (layout.encoding != kPlainSamples)
        return QAudioFormat::Unknown;
    switch (layout.bitsPerSample) {
    case 8:
        return QAudioFormat::UInt8;
    case 16:
        return QAudioFormat::Int16;
    case 32:
        return QAudioFormat::Int32;
    default:
        return QAudioFormat::Unknown;
    }
}

// The samples of a RIFF wave file of plain or floating-point samples; nothing for any other file.
std::optional<DecodedSound> readWave(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<WaveLayout> layout = waveLayout(file);
    if (!layout)
        return std::nullopt;
    DecodedSound sound;
    sound.format.setSampleRate(int(layout->sampleRate));
    sound.format.setChannelCount(layout->channels);
    sound.format.setSampleFormat(sampleFormatOf(*layout));
    if (!sound.format.isValid() || !file.seek(layout->dataOffset))
        return std::nullopt;
    sound.pcm = file.read(layout->dataSize);
    sound.pcm.chop(sound.pcm.size() % sound.format.bytesPerFrame());
    if (sound.pcm.isEmpty())
        return std::nullopt;
    return sound;
}

} // namespace

qint64 soundLengthMs(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return kUnknownLengthMs;
    const std::optional<WaveLayout> layout = waveLayout(file);
    return layout ? qint64(layout->dataSize) * 1000 / layout->byteRate : kUnknownLengthMs;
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

PcmFeed::PcmFeed(DecodedSound sound, bool looping) : m_pcm(std::move(sound.pcm)), m_looping(looping)
{
    // A sound played once is followed by as much silence as the stream holds, so that once the
    // stream has taken all of it, all of the sound itself has sounded.
    if (!looping) {
        const char silence = sound.format.sampleFormat() == QAudioFormat::UInt8 ? char(0x80) : char(0);
        m_pcm.append(QByteArray(sound.format.bytesForDuration(kQueuedUs), silence));
    }
}

QByteArrayView PcmFeed::next(qint64 maxBytes) const
{
    return QByteArrayView(m_pcm).sliced(m_position, std::min(maxBytes, m_pcm.size() - m_position));
}

void PcmFeed::advance(qint64 bytes)
{
    m_position += bytes;
    if (m_looping && m_position == m_pcm.size())
        m_position = 0;
}

bool PcmFeed::finished() const
{
    return m_position == m_pcm.size();
}

DeviceOutput::DeviceOutput(PlayerLog log, QObject* parent) : SoundOutput(parent), m_log(std::move(log))
{
    m_guard.setSingleShot(true);
    connect(&m_guard, &QTimer::timeout, this, [this] {
        m_log(QLatin1String("no end reported by the sound device, stopping ") + m_fileName);
        finish();
    });
    // Begun from the event loop, so that a file that fails at once ends like any other sound,
    // after the player has taken note that it plays.
    m_begin.setSingleShot(true);
    connect(&m_begin, &QTimer::timeout, this, &DeviceOutput::begin);
    connect(&m_feedTimer, &QTimer::timeout, this, &DeviceOutput::feed);
    m_decodeStalled.setSingleShot(true);
    connect(&m_decodeStalled, &QTimer::timeout, this,
            [this] { failed(QStringLiteral("not a playable sound file")); });
}

DeviceOutput::~DeviceOutput()
{
    stop();
}

void DeviceOutput::start(const QString& fileName, bool looping)
{
    stop();
    m_fileName = fileName;
    m_looping = looping;
    m_begin.start();
}

void DeviceOutput::begin()
{
    if (!isWave(m_fileName)) {
        decode();
    } else if (std::optional<DecodedSound> sound = readWave(m_fileName)) {
        play(std::move(*sound));
    } else {
        failed(QStringLiteral("not a playable wave file"));
    }
}

void DeviceOutput::decode()
{
    m_decoder = new QAudioDecoder(this);
    connect(m_decoder, &QAudioDecoder::bufferReady, this, &DeviceOutput::takeDecoded);
    connect(m_decoder, &QAudioDecoder::finished, this, &DeviceOutput::decoded);
    connect(m_decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), this,
            [this] { failed(m_decoder->errorString()); });
    m_decoder->setSource(QUrl::fromLocalFile(m_fileName));
    m_decodeStalled.start(kDecodeStallMs);
    m_decoder->start();
}

void DeviceOutput::takeDecoded()
{
    const QAudioBuffer buffer = m_decoder->read();
    if (!buffer.isValid())
        return;
    m_decodeStalled.start(kDecodeStallMs);
    m_decoded.format = buffer.format();
    m_decoded.pcm.append(buffer.constData<char>(), buffer.byteCount());
}

void DeviceOutput::decoded()
{
    m_decodeStalled.stop();
    m_decoder->disconnect(this);
    m_decoder->deleteLater();
    m_decoder = nullptr;
    if (m_decoded.pcm.isEmpty() || !m_decoded.format.isValid())
        failed(QStringLiteral("not a playable sound file"));
    else
        play(std::exchange(m_decoded, {}));
}

void DeviceOutput::play(DecodedSound sound)
{
    m_sink = new QAudioSink(sound.format, this);
    m_sink->setBufferSize(sound.format.bytesForDuration(kQueuedUs));
    m_stream = m_sink->start();
    if (!m_stream) {
        failed(QStringLiteral("the sound device refused it"));
        return;
    }
    connect(m_sink, &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::StoppedState && m_sink->error() != QAudio::NoError)
            failed(QStringLiteral("the sound device dropped it"));
    });
    const QAudioFormat format = sound.format;
    m_feed.emplace(std::move(sound), m_looping);
    if (!m_looping)
        m_guard.start(int(format.durationForBytes(m_feed->bytesLeft()) / 1000 + kGuardSlackMs));
    feed();
    m_feedTimer.start(kFeedEveryMs);
}

// Qt's own feeding adds one period per period, so a stream that ran low while this process waited
// would never fill up again; filled here, it is full again at the next tick.
void DeviceOutput::feed()
{
    for (qint64 room = m_sink->bytesFree(); room > 0 && !m_feed->finished(); room = m_sink->bytesFree()) {
        const QByteArrayView part = m_feed->next(room);
        const qint64 written = m_stream->write(part.data(), part.size());
        if (written <= 0)
            break;
        m_feed->advance(written);
    }
    if (m_feed->finished())
        finish();
}

void DeviceOutput::stop()
{
    m_guard.stop();
    m_decodeStalled.stop();
    m_begin.stop();
    m_feedTimer.stop();
    m_decoded = {};
    m_feed.reset();
    if (m_decoder) {
        m_decoder->disconnect(this);
        m_decoder->stop();
        m_decoder->deleteLater();
        m_decoder = nullptr;
    }
    if (m_sink) {
        m_sink->disconnect(this);
        m_sink->stop();
        // Deleted later: the PulseAudio sink runs the event loop as it goes.
        m_sink->deleteLater();
        m_sink = nullptr;
        m_stream = nullptr;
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
