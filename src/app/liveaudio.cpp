/*
 * Joins the call register, SIP engine, phone and media stream, and passes the message handler's
 * requests on to them. Announcements and the call on show travel through the shared AppState,
 * while the settings window and local address come from callbacks set later.
 */
#include "app/liveaudio.h"

#include "common/appstate.h"
#include "common/eventlog.h"
#include "localdb/userlookups.h"

// The phone's callbacks reach m_stream, m_openSettings and m_localIP, which are constructed after
// m_phone, so none of them may run before this constructor ends.
LiveAudio::LiveAudio(AppState& state, localdb::DataAccess& access, std::function<int()> guardedProviders)
    : m_state(state), m_register(state,
                                 [&access](const QString& publicId, user_profile& profile) {
                                     localdb::db_get_user_profile(access, publicId, 0, profile);
                                 }),
      m_engine([&state] { return state.appSettings.SysPath; },
               onMainThread([&state](const QString& line) { state.log->Writelog(line); }),
               std::move(guardedProviders)),
      m_phone(state, m_engine,
              {[this] { return m_localIP ? m_localIP() : QString(); },
               [this](std::function<void()> onClosed) {
                   // With no opener set, onClosed runs at once, so whatever waits for the settings
                   // to close still goes on.
                   if (m_openSettings)
                       m_openSettings(std::move(onClosed));
                   else
                       onClosed();
               },
               [this](const std::function<void(MediaPanel&)>& change) { m_stream.changePanel(change); }}),
      m_stream(state, m_register, m_ws_media, m_wave, m_phone), m_devices(state, m_wave)
{
}

void LiveAudio::setSettingsOpener(std::function<void(std::function<void()> onClosed)> opener)
{
    m_openSettings = std::move(opener);
}

void LiveAudio::setLocalIP(std::function<QString()> localIP)
{
    m_localIP = std::move(localIP);
}

void LiveAudio::add_live_feed(const QString& record)
{
    // The record must be on the stack before the register is run on the next line.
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

bool LiveAudio::select_call(const QString& caseId)
{
    return m_register.findCall(caseId) >= 0;
}

// A live-call alert on show: the panel holds that call, or none when the case has no call.
void LiveAudio::load_live_call(const QString& caseId)
{
    const int index = m_register.findCall(caseId);
    // findCall gives a negative index for no match; a default live_call then replaces the call
    // shown before.
    m_state.LW_LIVECALL = index < 0 ? live_call() : m_register.liveCall(index, caseId);
}
