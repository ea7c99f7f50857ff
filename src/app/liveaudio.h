#pragma once

#include "cases/services.h"
#include "connection/serversocket.h"
#include "telephony/audiodevicelists.h"
#include "telephony/linphoneengine.h"
#include "telephony/liveaudiostream.h"
#include "telephony/livecallregister.h"
#include "telephony/qtaudioout.h"
#include "telephony/sipphone.h"

#include <functional>

struct AppState;

namespace localdb {
class DataAccess;
}

// The message handler's live calls: announcements go into the register, Play and Stop to the
// media panel's stream, SIP calls to the SIP phone.
class LiveAudio final : public CallRegister
{
public:
    // guardedProviders goes to the SIP engine (tests give one whose guard never attaches).
    LiveAudio(AppState& state, localdb::DataAccess& access, std::function<int()> guardedProviders = {});

    void add_live_feed(const QString& record) override;
    void play_audio_stream() override;
    void stop_audio_stream() override;
    bool select_call(const QString& caseId) override;
    void load_live_call(const QString& caseId) override;

    LiveCallRegister& calls() { return m_register; }
    LiveAudioStream& stream() { return m_stream; }
    SipPhone& phone() { return m_phone; }
    SipEngine& engine() { return m_engine; }
    AudioDeviceLists& devices() { return m_devices; }
    // The SIP settings window and the local address, once the console has them.
    void setSettingsOpener(std::function<void(std::function<void()> onClosed)> opener);
    void setLocalIP(std::function<QString()> localIP);

private:
    AppState& m_state;
    LiveCallRegister m_register;
    TcpServerSocket m_ws_media;
    QtAudioOut m_wave;
    LinphoneSipEngine m_engine;
    SipPhone m_phone;
    LiveAudioStream m_stream;
    AudioDeviceLists m_devices;
    std::function<void(std::function<void()>)> m_openSettings;
    std::function<QString()> m_localIP;
};
