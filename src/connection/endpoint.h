#pragma once

#include "common/records.h"

#include <QString>

#include <optional>

// A server port as the operator or the server list gives it: a whole number from 1 to 65535,
// blanks around it allowed. Anything else is no port at all.
std::optional<quint16> parsePort(const QString& text);

// Where the socket dials: the chosen server's own address, or the SSH tunnel's local end.
struct Endpoint
{
    QString host;
    // The port as its source holds it, for the texts that show it.
    QString portText;
    // Empty when portText is no port.
    std::optional<quint16> port;
    bool tunnelled = false;
};

// The one place that decides the endpoint: with SSH on, the tunnel's local port on the
// loopback address; otherwise the server-list row's address and port. The row itself is never
// rewritten, so the server list and the connection keep naming the real server.
Endpoint resolveEndpoint(const server_record& row, const ssh_settings& ssh);
