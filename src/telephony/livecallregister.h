#pragma once

#include "common/records.h"

#include <QString>

#include <functional>

struct AppState;

// Moves the announcements queued in msgStackWAR into the register of live calls
// (AppState::live_calls) and answers the media panel's look-ups. The object keeps no state of
// its own, so any window built anew works on the same register.
class LiveCallRegister
{
public:
    // Fills a profile from the users table by public id; a caller that matches no user leaves
    // the profile's public id empty.
    using CallerLookup = std::function<void(const QString& publicId, user_profile& profile)>;

    LiveCallRegister(AppState& state, CallerLookup lookup);

    void manage_audio_calls();
    void add_call(const QString& callerId, qint32 row, const QString& caseId, const QString& callType);
    // The console calls it once while it loads; the three lists are emptied together.
    void clear_media_grid();

    // The index of the first call of the case, -1 when none is registered.
    int findCall(const QString& caseId) const;
    // The media panel's columns of a registered call.
    const QStringList& mediaRow(int index) const;
    // The media panel's call record of a registered call, as Play and the alert view load it.
    live_call liveCall(int index, const QString& caseId) const;
    int count() const;

private:
    // False when the record was dropped: the run ends there.
    bool registerCall(int callType, const QString& record, const QStringList& fields);
    void endCall(const QString& record, const QStringList& fields);
    void logFailure(const QString& description, const QString& record, const QStringList& fields);
    void log(const QString& text);

    AppState& m_state;
    CallerLookup m_lookup;
};

// Whether a text is an IPv4 or IPv6 literal or a host name (letters, digits and hyphens in
// dot-separated labels, not all digits at the end).
bool isAddressOrHostName(const QString& text);
