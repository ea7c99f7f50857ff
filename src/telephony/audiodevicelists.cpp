/*
 * Keeps a microphone and a speaker list with a chosen entry each, and passes the speaker's choice
 * on to the wave player, whether a click or a device change made it.
 */
#include "telephony/audiodevicelists.h"

#include "common/appstate.h"
#include "common/eventlog.h"
#include "telephony/audioout.h"

AudioDeviceLists::AudioDeviceLists(AppState& state, AudioOut& wave, QObject* parent)
    : QObject(parent), m_state(state), m_wave(wave)
{
}

void AudioDeviceLists::cboDevicesMic_Click(const QString& text)
{
    m_mic.chosen = text;
}

void AudioDeviceLists::cboDevicesSpeaker_Click(const QString& text)
{
    m_speaker.chosen = text;
    m_wave.setDevice(text == kWaveMapper ? QString() : text);
}

void AudioDeviceLists::devicesChanged(const QStringList& inputs, const QStringList& outputs)
{
    refill(m_mic, inputs, QStringLiteral("cboDevicesMic"));
    // Only a fallback is passed on; a speaker that is still listed leaves the player's device
    // untouched.
    if (refill(m_speaker, outputs, QStringLiteral("cboDevicesSpeaker")))
        cboDevicesSpeaker_Click(m_speaker.chosen);
    emit listsChanged();
}

bool AudioDeviceLists::refill(List& list, const QStringList& names, const QString& listName)
{
    list.entries = QStringList{kWaveMapper} + names;
    if (list.entries.contains(list.chosen))
        return false;
    // As when the console loads: the first real device, the default one, when there is one.
    const QString gone = list.chosen;
    // Entry 0 is the mapper, so entry 1 is the first real device; with no devices, value() returns
    // the mapper instead.
    list.chosen = list.entries.value(1, kWaveMapper);
    m_state.log->Writelog(
        QStringLiteral("%1 device \"%2\" is gone, now \"%3\"").arg(listName, gone, list.chosen));
    return true;
}
