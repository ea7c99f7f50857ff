#pragma once

#include <QByteArrayView>
#include <QString>

// Received bytes as the event log may show them: complete packets with their credential
// fields masked, and an unfinished login packet masked from its first credential field to
// the end, since its last field may still be cut short.
namespace logmask {

// Everything when limit is negative, else only the first `limit` bytes.
QString bufferText(QByteArrayView buffer, qsizetype limit = -1);
QString packetText(const QString& packet);

} // namespace logmask
