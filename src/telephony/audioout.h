#pragma once

#include "telephony/waveformat.h"

#include <QByteArray>
#include <QString>

#include <functional>

// The wave player of the media panel: it takes blocks of received bytes in the announced
// format and asks for the next block when it has room for it.
class AudioOut
{
public:
    virtual ~AudioOut() = default;
    // Called each time the player has room for another block.
    virtual void setBufferNeeded(std::function<void()> needed) = 0;
    virtual void setFormat(const WaveFormat& format) = 0;
    virtual bool playing() const = 0;
    // False when no output device could be opened.
    virtual bool start() = 0;
    // Stops and drops what the player still holds; harmless when stopped.
    virtual void stop() = 0;
    virtual void queue(const QByteArray& block) = 0;
    // The output device by its name; empty, or a name no device has, is the desktop's default.
    // A playing stream moves to it.
    virtual void setDevice(const QString& name) = 0;
    // The gain of each channel, 0 silent to 1 as received; a mono stream takes the left one.
    virtual void setGain(double left, double right) = 0;
};
