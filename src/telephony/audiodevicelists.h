#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

struct AppState;
class AudioOut;

// The media panel's two hidden device lists, cboDevicesMic and cboDevicesSpeaker: each holds
// "[WAVE_MAPPER]" and then the desktop's device names, the default device first. The chosen
// speaker is the wave player's output device. When the desktop's devices change the lists are
// filled anew; a chosen device that went away gives way to the default one.
class AudioDeviceLists final : public QObject
{
    Q_OBJECT
public:
    static inline const QString kWaveMapper = QStringLiteral("[WAVE_MAPPER]");

    struct List
    {
        QStringList entries{kWaveMapper};
        QString chosen = kWaveMapper;
    };

    AudioDeviceLists(AppState& state, AudioOut& wave, QObject* parent = nullptr);

    const List& mic() const { return m_mic; }
    const List& speaker() const { return m_speaker; }

    // Selecting an entry: the speaker's becomes the player's output device ("[WAVE_MAPPER]" the
    // desktop's default). The microphone list only keeps its choice: nothing records.
    void cboDevicesMic_Click(const QString& text);
    void cboDevicesSpeaker_Click(const QString& text);

    // The desktop's device names now, the default device first of each.
    void devicesChanged(const QStringList& inputs, const QStringList& outputs);

signals:
    // The lists were filled anew; the console's hidden lists are redrawn from them.
    void listsChanged();

private:
    // True when the chosen entry went away and the list fell back to its default.
    bool refill(List& list, const QStringList& names, const QString& listName);

    AppState& m_state;
    AudioOut& m_wave;
    List m_mic;
    List m_speaker;
};
