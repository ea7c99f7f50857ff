/*
 * Picks the address to dial from the server-list row or the SSH settings and checks its port the
 * same way in both cases; a bad port stays readable as text but yields no number.
 */
#include "connection/endpoint.h"

std::optional<quint16> parsePort(const QString& text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    return quint16(port);
}

Endpoint resolveEndpoint(const server_record& row, const ssh_settings& ssh)
{
    Endpoint endpoint;
    endpoint.tunnelled = ssh.enabled;
    if (endpoint.tunnelled) {
        endpoint.host = QStringLiteral("127.0.0.1");
        endpoint.portText = QString::number(ssh.randomPort);
    } else {
        endpoint.host = row.server_ip;
        endpoint.portText = row.server_port;
    }
    endpoint.port = parsePort(endpoint.portText);
    return endpoint;
}
