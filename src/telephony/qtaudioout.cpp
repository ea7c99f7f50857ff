#include "telephony/qtaudioout.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kPumpMs = 20;
// Sound queued ahead of what is heard, asked of the sound server as the stream's latency.
// PulseAudio's default, about 150 ms, ran dry whenever the console waited longer than that for
// the processor, with the received sound still waiting here. Half a second keeps a live stream
// close to the device; PulseAudio holds about half of it in the stream, the rest in the device.
constexpr qint64 kQueuedUs = 500'000;

qint16 muLaw(quint8 byte)
{
    byte = ~byte;
    const int exponent = (byte >> 4) & 0x07;
    const int magnitude = (((byte & 0x0F) << 3) + 0x84) << exponent;
    return qint16((byte & 0x80) ? 0x84 - magnitude : magnitude - 0x84);
}

qint16 aLaw(quint8 byte)
{
    byte ^= 0x55;
    const int exponent = (byte >> 4) & 0x07;
    int magnitude = (byte & 0x0F) << 4;
    magnitude = exponent == 0 ? magnitude + 8 : (magnitude + 0x108) << (exponent - 1);
    return qint16((byte & 0x80) ? magnitude : -magnitude);
}

qint16 sampleAt(const WaveFormat& format, const char* bytes)
{
    const auto byte = quint8(bytes[0]);
    switch (format.coding) {
    case WaveFormat::Coding::MuLaw:
        return muLaw(byte);
    case WaveFormat::Coding::ALaw:
        return aLaw(byte);
    case WaveFormat::Coding::Pcm:
        break;
    }
    // WAVE data: 8-bit samples are unsigned, 16-bit ones signed little-endian.
    return format.sampleBits == 8 ? qint16((int(byte) - 128) << 8) : qFromLittleEndian<qint16>(bytes);
}

} // namespace

QtAudioOut::QtAudioOut(QObject* parent) : QObject(parent)
{
    m_pump.setInterval(kPumpMs);
    connect(&m_pump, &QTimer::timeout, this, &QtAudioOut::pump);
}

QtAudioOut::~QtAudioOut()
{
    stop();
}

void QtAudioOut::setBufferNeeded(std::function<void()> needed)
{
    m_needed = std::move(needed);
}

void QtAudioOut::setFormat(const WaveFormat& format)
{
    stop();
    m_format = format;
}

bool QtAudioOut::playing() const
{
    return m_device != nullptr;
}

bool QtAudioOut::start()
{
    return m_device || openSink();
}

void QtAudioOut::stop()
{
    closeSink();
    m_partial.clear();
    m_unwritten.clear();
}

void QtAudioOut::setDevice(const QString& name)
{
    if (name == m_deviceName)
        return;
    m_deviceName = name;
    // What the old device had not played yet is lost; what waits here goes to the new one.
    if (m_device) {
        closeSink();
        openSink();
    }
}

bool QtAudioOut::openSink()
{
    QAudioDevice device = QMediaDevices::defaultAudioOutput();
    for (const QAudioDevice& output : QMediaDevices::audioOutputs()) {
        if (output.description() == m_deviceName)
            device = output;
    }
    if (device.isNull())
        return false;
    QAudioFormat format;
    format.setSampleRate(m_format.sampleRate);
    format.setChannelCount(m_format.channels);
    format.setSampleFormat(QAudioFormat::Int16);
    m_sink = std::make_unique<QAudioSink>(device, format);
    m_sink->setBufferSize(format.bytesForDuration(kQueuedUs));
    m_device = m_sink->start();
    if (!m_device) {
        m_sink.reset();
        return false;
    }
    m_pump.start();
    // The new stream is ready only once the sound server has answered all that was asked before.
    m_stoppedSink.reset();
    return true;
}

void QtAudioOut::closeSink()
{
    m_pump.stop();
    if (m_sink) {
        m_sink->stop();
        m_stoppedSink = std::move(m_sink);
    }
    m_device = nullptr;
}

void QtAudioOut::queue(const QByteArray& block)
{
    m_unwritten += decode(m_format, m_partial.append(block), m_left, m_right);
    pump();
}

void QtAudioOut::setGain(double left, double right)
{
    m_left = left;
    m_right = right;
}

QByteArray QtAudioOut::decode(const WaveFormat& format, QByteArray& pending, double left, double right)
{
    const qsizetype sampleBytes = format.sampleBits / 8;
    const qsizetype frames = pending.size() / format.frameBytes();
    QByteArray out(frames * format.channels * 2, Qt::Uninitialized);
    const char* in = pending.constData();
    char* to = out.data();
    for (qsizetype i = 0; i < frames * format.channels; ++i) {
        const double gain = (format.channels == 2 && i % 2 == 1) ? right : left;
        const double scaled = std::round(sampleAt(format, in + i * sampleBytes) * gain);
        qToLittleEndian<qint16>(qint16(std::clamp(scaled, -32768.0, 32767.0)), to + i * 2);
    }
    pending.remove(0, frames * format.frameBytes());
    return out;
}

void QtAudioOut::pump()
{
    if (!m_device)
        return;
    if (!m_unwritten.isEmpty()) {
        const qint64 written = m_device->write(m_unwritten);
        if (written > 0)
            m_unwritten.remove(0, written);
    }
    // Everything handed over is in the sink and it has room: ask for the next block. Waiting for
    // room for a whole decoded block would never ask a sink whose buffer is smaller than one.
    if (m_unwritten.isEmpty() && m_sink && m_sink->bytesFree() > 0 && m_needed)
        m_needed();
}
