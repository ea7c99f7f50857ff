/*
 * Speaks text through Qt's text-to-speech class, and reduces the engine's states to Speaking,
 * Error or Ready, both when asked and on each change signal.
 */
#include "messenger/speechdvoice.h"

#include <QTextToSpeech>

SpeechdVoice::SpeechdVoice(QObject* parent)
    : SpeechVoice(parent), m_speech(new QTextToSpeech(QStringLiteral("speechd"), this))
{
    connect(m_speech, &QTextToSpeech::stateChanged, this, [this] { emit stateChanged(state()); });
}

SpeechdVoice::~SpeechdVoice() = default;

void SpeechdVoice::say(const QString& text)
{
    m_speech->say(text);
}

SpeechVoice::State SpeechdVoice::state() const
{
    switch (m_speech->state()) {
    case QTextToSpeech::Speaking:
        return State::Speaking;
    case QTextToSpeech::Error:
        return State::Error;
    // A state that is neither Speaking nor Error, such as paused, counts as Ready.
    default:
        return State::Ready;
    }
}
