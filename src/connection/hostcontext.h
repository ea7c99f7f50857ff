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

// What the parts of the host window share: the process state, the socket, the services of the
// other subsystems and the little state that belongs to no one part.
struct HostContext
{
    HostContext(AppState& state, ServerSocket& socket, const HostServices& services, bool automaticTimers);

    server_record& conn();
    const server_record& conn() const;
    MessageSink& messages() const;
    DeltaSink& deltas() const;
    DeliverySink& deliveries() const;
    SqlLink& sql() const;
    LocalData& data() const;
    ConsoleLoader& console() const;
    ConnectionWindows& windows() const;
    SystemControl& system() const;
    void log(const QString& text) const;
    qint64 nowMs() const;
    void saveSettings();

    AppState& state;
    ServerSocket& socket;
    HostServices services;
    // With automaticTimers false nothing runs by itself: the caller drives the tick and the
    // deadlines (tests with a fake clock).
    const bool automaticTimers;
    // The host window is going away, or the server refused the login: nothing connects again.
    bool ending = false;
    // Status bar panels 2 (send status) and 6 (idle deadline).
    QString panel2;
    QString panel6;
};
