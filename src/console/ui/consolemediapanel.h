#pragma once

#include <QFrame>

class EventLog;
class QLabel;
class QSlider;

// frMediaPanel, the live-call panel beside the lone worker's details: cmdPlay and cmdStop for the
// live audio, the push-to-talk image imgPTT, the volume slVolume, cmdTerminateLiveCall (hidden
// until a call can be ended) and the status lines lblAudioStream, lblFormat and lblbuffering.
// The telephony finds its controls by these names and drives them.
class ConsoleMediaPanel final : public QFrame
{
public:
    ConsoleMediaPanel(EventLog* log, QWidget* parent);

    // No call yet: push-to-talk grey and off.
    void showPushToTalkOff();
    void setVolume(int volume);
    // A new alert shown: the lines of the last stream's format and buffering go.
    void clearStreamStatus();

private:
    QLabel* m_imgPTT = nullptr;
    QSlider* m_slVolume = nullptr;
    QLabel* m_lblFormat = nullptr;
    QLabel* m_lblbuffering = nullptr;
};
