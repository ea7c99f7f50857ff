#pragma once

#include "cases/services.h"
#include "connection/serversocket.h"
#include "telephony/liveaudiostream.h"
#include "telephony/livecallregister.h"
#include "telephony/qtaudioout.h"
#include "telephony/sipcalls.h"

struct AppState;

namespace localdb {
class DataAccess;
}

// The message handler's live calls: announcements go into the register, Play and Stop to the
// media panel's stream. The SIP side does nothing until the SIP engine fills it.
class LiveAudio final : public CallRegister
{
public:
    LiveAudio(AppState& state, localdb::DataAccess& access);

    void add_live_feed(const QString& record) override;
    void play_audio_stream() override;
    void stop_audio_stream() override;
    bool select_call(const QString& caseId) override;
    void load_live_call(const QString& caseId) override;

    LiveCallRegister& calls() { return m_register; }
    LiveAudioStream& stream() { return m_stream; }

private:
    AppState& m_state;
    LiveCallRegister m_register;
    TcpServerSocket m_ws_media;
    QtAudioOut m_wave;
    SipCalls m_sip;
    LiveAudioStream m_stream;
};
