#pragma once

#include "cases/caseskit.h"
#include "messages/codes.h"
#include "protocol/fields.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace cases_test {

// The message as the server sends it, one packet.
inline QByteArray packetOf(const msg_record& m)
{
    QString line;
    msg_to_packet(m, line);
    return wire::toWire(line);
}

// New red cases, their packets as the server sends them in one read.
// The cases numbered [from, to); workerOf, when given, names each number's lone worker.
inline QByteArray newRedCases(const QString& prefix, int from, int to,
                              const std::function<QString(int)>& workerOf = {})
{
    QByteArray packets;
    for (int n = from; n < to; ++n) {
        msg_record m = alert(prefix + QString::number(n), MEDIA_CASE_OPENED, ALERT_RED);
        if (workerOf)
            m.asset_id = m.message_source_pid = workerOf(n);
        packets += packetOf(m);
    }
    return packets;
}

} // namespace cases_test
