#pragma once

#include "common/records.h"
#include "common/seam.h"

// What the media panel asks of the SIP engine for a SIP call. It does nothing by default but
// log its first unfilled call (common/seam.h); the SIP engine fills it.
class SipCalls
{
public:
    virtual ~SipCalls() = default;
    // A SIP connection is held, so Play has nothing to do.
    virtual bool sip_connection_held()
    {
        notConnected();
        return false;
    }
    // Places the SIP call that Play looked up; a failure's description, empty when it started.
    virtual QString sip_start_call(const live_call& call)
    {
        (void)call;
        notConnected();
        return QString();
    }
    virtual void sip_hang_up() { notConnected(); }
    // The engine's PlaybackVolume.
    virtual void sip_set_playback_volume(int volume)
    {
        (void)volume;
        notConnected();
    }
};
