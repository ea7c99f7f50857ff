/*
 * Builds the version texts from the product constants and lays a queued message out as its stored
 * row.
 */
#include "common/appstate.h"

namespace product {

QString versionFolder()
{
    return QStringLiteral("%1.%2").arg(kVersionMajor).arg(kVersionMinor);
}

QString versionText()
{
    return QStringLiteral("%1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionRevision);
}

} // namespace product

QStringList QueuedMessage::columns() const
{
    // The key column joins its parts without separators: date "5", from "A" and message_id "7"
    // give "D5A7".
    return {from_name,
            type_text,
            QStringLiteral("0"),
            from,
            message_id,
            QStringLiteral("1"),
            QStringLiteral("L"),
            text,
            QStringLiteral("False"),
            QLatin1String("D") + date + from + message_id,
            packet};
}
