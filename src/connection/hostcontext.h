#pragma once

#include "connection/hostservices.h"

#include <QString>

struct AppState;
class ServerSocket;

enum LoginState : int
{
    LOGIN_IDLE = 0,
    LOGIN_OK = 1,
    LOGIN_FAILED = -1,
    LOGIN_PENDING = -2,
    LOGIN_TIMEOUT = -3,
    LOGIN_BOUNCED = -4,
};

inline constexpr qint16 WS_PRIMARY = 0;

// The connection's own flags: nothing outside the connection reads or writes them.
struct ConnectionFlags
{
    // Raw receive modes: a delta block (AU) or a delivered file (SD) is arriving.
    bool AU = false;
    bool SD = false;
    // The server holds the console back: no logon toggle (server_hold), no delta processing
    // (update_hold).
    bool server_hold = false;
    bool update_hold = false;
    // Work the dispatcher leaves to the supervisor tick.
    bool sync_pending = false;
    bool delta_ready = false;
    bool swd_ready = false;
    // Why the server ended the session ("LGB", "LGF", "LNP").
    QString session_end_reason;
    // The idle logoff has taken the console offline.
    bool idle_logged_off = false;
};

// What the parts of the host window share: the process state, the socket, the services of the
// other subsystems and the little state that belongs to no one part.
struct HostContext
{
    HostContext(AppState& state, ServerSocket& socket, const HostServices& services, bool automaticTimers);

    connection_record& conn();
    const connection_record& conn() const;
    MessageSink& messages() const;
    DeltaSink& deltas() const;
    DeliverySink& deliveries() const;
    SqlLink& sql() const;
    LocalData& data() const;
    ConsoleLoader& console() const;
    ConnectionWindows& windows() const;
    SystemControl& system() const;
    OutgoingContext& outgoing() const;
    HostMessengerSteps& messenger() const;
    void log(const QString& text) const;
    qint64 nowMs() const;
    void saveSettings();

    AppState& state;
    ServerSocket& socket;
    HostServices services;
    ConnectionFlags flags;
    // With automaticTimers false nothing runs by itself: the caller drives the tick and the
    // deadlines (tests with a fake clock).
    const bool automaticTimers;
    // The host window is going away, or the server refused the login: nothing connects again.
    bool ending = false;
    // Status bar panels 2 (send status) and 6 (idle deadline).
    QString panel2;
    QString panel6;
};
