#include "connection/logmask.h"

#include "common/eventlog.h"
#include "protocol/fields.h"

#include <QStringList>

namespace logmask {

namespace {

// The first credential field of each login packet; everything from there on is hidden
// while the packet is unfinished.
int firstCredentialField(const QString& code)
{
    if (code == QLatin1String("LGR"))
        return 2;
    if (code == QLatin1String("LGT") || code == QLatin1String("LGS"))
        return 8;
    return -1;
}

QString unfinishedPacketText(const QString& text)
{
    const int first = firstCredentialField(wire::packetCode(text));
    if (first < 0)
        return text;
    QStringList fields = wire::splitFields(text);
    if (fields.size() <= first)
        return text;
    fields.resize(first);
    fields.append(QStringLiteral("****"));
    return wire::joinFields(fields);
}

} // namespace

QString packetText(const QString& packet)
{
    return visibleInLog(wire::maskCredentials(packet));
}

QString bufferText(QByteArrayView buffer, qsizetype limit)
{
    // Each byte is written as one character or more (a masked field aside): the bytes past the
    // first `limit` are left unread.
    if (limit >= 0 && buffer.size() > limit)
        buffer = buffer.first(limit);
    QString text;
    while (!buffer.isEmpty()) {
        const qsizetype nul = buffer.indexOf('\0');
        if (nul < 0) {
            text += unfinishedPacketText(wire::packetText(buffer));
            break;
        }
        text += wire::maskCredentials(wire::packetText(buffer.first(nul)));
        text += QChar(u'\0');
        buffer = buffer.sliced(nul + 1);
    }
    text = visibleInLog(text);
    return limit >= 0 ? text.left(limit) : text;
}

} // namespace logmask
