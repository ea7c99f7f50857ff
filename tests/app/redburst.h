#pragma once

#include "cases/caseskit.h"
#include "messages/codes.h"
#include "protocol/fields.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace cases_test {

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
        QString line;
        msg_to_packet(m, line);
        packets += wire::toWire(line);
    }
    return packets;
}

} // namespace cases_test
