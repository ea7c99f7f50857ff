#pragma once

#include "common/seam.h"

#include <QString>

#include <functional>
#include <optional>

// The neighbours the message handler and the case store talk to. Each does nothing by default
// but log its first unfilled call (common/seam.h), so a build or a test wires only what it has;
// the subsystem that owns a duty fills its interface.

// Requests to the alarm player; an empty file is the stop request.
class AlarmRequests
{
public:
    virtual ~AlarmRequests() = default;
    virtual void set_alarm(const QString& file, bool play, bool repeat, bool terminate) = 0;
};

// The call register and the live stream of the console (telephony).
class CallRegister
{
public:
    virtual ~CallRegister() = default;
    // Hands one live audio feed record to the register (msgStackWAR, then manage_audio_calls).
    virtual void add_live_feed(const QString& record)
    {
        (void)record;
        notConnected();
    }
    virtual void play_audio_stream() { notConnected(); }
    virtual void stop_audio_stream() { notConnected(); }
    // Makes the case's entry of the register the selected one; false when the case has no call
    // there (then nothing is to be played for it).
    virtual bool select_call(const QString& caseId)
    {
        (void)caseId;
        notConnected();
        return false;
    }
    // Fills LW_LIVECALL from the register's row of the case, or empties it when the case has
    // no call there.
    virtual void load_live_call(const QString& caseId)
    {
        (void)caseId;
        notConnected();
    }
};

// The first link of a map alert and whether the desktop's opener got it; a link let through can
// still stay unopened when the opener could not be started, or could not be given a link that long.
struct MapLaunch
{
    QString link;
    bool opened = false;
    bool openerNotStarted = false;
    bool linkTooLong = false;
};

// What the window side of the console does for the handler; the lists themselves are models.
class ConsoleHooks
{
public:
    virtual ~ConsoleHooks() = default;
    virtual bool consoleVisible()
    {
        notConnected();
        return false;
    }
    // Top-most, foreground, active and focused, then not top-most again.
    virtual void bringToFront() { notConnected(); }
    virtual void rebuildLoneWorkerTree() { notConnected(); }
    // The case lists, their current rows, the tab on show or the selected case changed; the
    // console sets what it shows by them once the messages at hand are handled.
    virtual void casesChanged() { notConnected(); }
    // Puts a map alert's text into the console's hidden map box and opens its first link at
    // once; answers that link ("" when the text has none) and whether the desktop got it.
    virtual MapLaunch launchMapToBrowser(const QString& messageText)
    {
        (void)messageText;
        notConnected();
        return {};
    }
    // The host window's wave control.
    virtual void playNotifySound(const QString& file)
    {
        (void)file;
        notConnected();
    }
};

// The account information of one lone worker as the SQL Server directory holds it.
struct AccountInfoAnswer
{
    enum class Outcome
    {
        Found,
        NotFound,
        Failed
    };
    Outcome outcome = Outcome::Failed;
    QString accountInfo;
    QString error;
};

// The SQL Server link's read of one account. The answer comes later, on the thread of the
// caller's event loop; a link that is not there answers Failed with "not connected".
class AccountInfoSource
{
public:
    virtual ~AccountInfoSource() = default;
    virtual void fetchAccountInfo(const QString& publicId, std::function<void(AccountInfoAnswer)> done)
    {
        (void)publicId;
        notConnected();
        done({AccountInfoAnswer::Outcome::Failed, QString(), QStringLiteral("not connected")});
    }
    // Closes the SQL Server connections after a failure.
    virtual void sql_disconnect() { notConnected(); }
};
