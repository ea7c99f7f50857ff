#pragma once

#include <QByteArrayView>
#include <QString>

// Received bytes as the event log may show them: complete packets with their credential
// fields masked, and an unfinished login packet masked from its first credential field to
// the end, since its last field may still be cut short. The texts are written as the log
// writes them (its marks for NUL, CR and LF), so that a cut keeps to its length in the log.
namespace logmask {

// Everything when limit is negative, else only the first `limit` characters as written.
QString bufferText(QByteArrayView buffer, qsizetype limit = -1);
QString packetText(const QString& packet);

} // namespace logmask
