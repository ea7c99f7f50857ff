#pragma once

#include "messenger/voice.h"

#include <QWidget>

#include <memory>

// frmSAPIObject: a hidden tool window captioned "Form1" that holds a voice. The voice's state
// changes reach the window; closing the window releases the window and its voice.
class frmSAPIObject final : public QWidget
{
    Q_OBJECT
public:
    explicit frmSAPIObject(QWidget* parent = nullptr);
    ~frmSAPIObject() override;

    // Takes the voice and listens to it; a voice held before is released.
    void setVoice(std::unique_ptr<SpeechVoice> voice);
    SpeechVoice* Voice() const { return m_voice.get(); }

    // The last state the voice reported.
    SpeechVoice::State lastVoiceState() const { return m_lastState; }

signals:
    void voiceStateChanged(SpeechVoice::State state);

private:
    std::unique_ptr<SpeechVoice> m_voice;
    SpeechVoice::State m_lastState = SpeechVoice::State::Ready;
};
