#pragma once

#include "messenger/voice.h"

class QTextToSpeech;

// A voice of the desktop's speech dispatcher, through Qt's "speechd" engine. The dispatcher
// starts on the first call and ends a few seconds after its last client.
class SpeechdVoice final : public SpeechVoice
{
    Q_OBJECT
public:
    explicit SpeechdVoice(QObject* parent = nullptr);
    ~SpeechdVoice() override;

    void say(const QString& text) override;
    State state() const override;

private:
    QTextToSpeech* m_speech;
};
