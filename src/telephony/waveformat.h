#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The coding of a live audio stream as the device announces it.
struct WaveFormat
{
    enum class Coding
    {
        Pcm,
        MuLaw,
        ALaw
    };
    Coding coding = Coding::Pcm;
    int sampleRate = 8000;
    // Bits of one received sample: 8 or 16 (the G.711 laws are 8).
    int sampleBits = 16;
    int channels = 1;

    // Bytes of one received frame (a sample of every channel).
    int frameBytes() const { return sampleBits / 8 * channels; }
    int bytesPerSecond() const { return sampleRate * frameBytes(); }
    // "PCM 8.000 kHz, 16 Bit, Mono": what the panel shows as playing.
    QString description() const;
    bool operator==(const WaveFormat&) const = default;
};

// What the announced text gave: a format, or the reason it cannot be played; and the line the
// log gets about words passed over or the default taken. Each shows the text once, cut after
// 1 KiB: the text comes from the server's message and may be of any length.
struct WaveFormatReading
{
    std::optional<WaveFormat> format;
    QString refusal;
    QStringList notes;
};

// Reads the text in any case and order, its words split at blanks and , ; / = : a coding (PCM,
// u-law, a-law, maybe after "G.711"), a rate from 8000 to 48000 (Hz or kHz), 8 or 16 bits, mono,
// stereo or 1 or 2 channels. Bare numbers are taken as rate, sample size and channels in that
// order. An empty text, and anything left unsaid, takes 8 kHz mono 16-bit PCM (8-bit for the
// laws). Contradictions, values out of range and codings we cannot decode are refused.
WaveFormatReading readWaveFormat(const QString& text);
