#pragma once

#include <QObject>
#include <QString>

// A text-to-speech voice. The speech window holds one; the desktop's speech service is one
// implementation (a build option), tests give a fake.
class SpeechVoice : public QObject
{
    Q_OBJECT
public:
    enum class State
    {
        Ready,
        Speaking,
        Error
    };
    Q_ENUM(State)

    using QObject::QObject;
    ~SpeechVoice() override = default;

    // Starts speaking the text; the state tells when it is done.
    virtual void say(const QString& text) = 0;
    virtual State state() const = 0;

signals:
    void stateChanged(SpeechVoice::State state);
};
