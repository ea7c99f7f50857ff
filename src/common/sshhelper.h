#pragma once

#include <QString>

// What the console and its SSH tunnel helper program `qdx_ssh` agree on: the helper's name,
// how the password travels, the tunnel's title, and the marker by which a running helper is
// recognised.
namespace ssh_helper {

inline constexpr const char* kProgramName = "qdx_ssh";
// The helper reads the password from this variable of its environment, never from its
// arguments, so no process list shows it.
inline constexpr const char* kPasswordVariable = "QDX_SSH_PASSWORD";

// Host, ":", remote port, the broken bar, local port.
QString tunnelTitle(const QString& host, const QString& remotePort, const QString& localPort);

// Values from the server are checked before they reach a command line.
bool validHost(const QString& host);
bool validPort(const QString& port);
bool validUser(const QString& user);

// A folder that only this user can write, created on first use; empty when none can be had.
QString runtimeFolder();
// The local socket a helper listens on while its tunnel is up.
QString markerPath(const QString& title);
// The process id of a live helper of this user that holds the tunnel of this title, or 0.
// Only a process of this user can listen on the marker, and only a live one answers there.
qint64 findHelper(const QString& title);

} // namespace ssh_helper
