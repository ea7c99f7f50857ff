#include "app/liveaudio.h"

#include "common/appstate.h"
#include "localdb/userlookups.h"

LiveAudio::LiveAudio(AppState& state, localdb::DataAccess& access)
    : m_state(state), m_register(state,
                                 [&access](const QString& publicId, user_profile& profile) {
                                     localdb::db_get_user_profile(access, publicId, 0, profile);
                                 }),
      m_stream(state, m_register, m_ws_media, m_wave, m_sip)
{
}

void LiveAudio::add_live_feed(const QString& record)
{
    m_state.msgStackWAR.append(record);
    m_register.manage_audio_calls();
}

void LiveAudio::play_audio_stream()
{
    m_stream.play_audio_stream();
}

void LiveAudio::stop_audio_stream()
{
    m_stream.stop_audio_stream();
}
