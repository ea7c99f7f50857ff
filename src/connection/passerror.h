#pragma once

#include <QString>
#include <QStringList>

// A packet that cannot be handled: its pass ends, the failure is logged and the next packet
// is handled.
struct PassError
{
    QString description;
};

// Field `index` of a split packet; a missing field fails the packet as the old array did.
inline const QString& packetField(const QStringList& fields, int index)
{
    if (index >= fields.size())
        throw PassError{QStringLiteral("Subscript out of range")};
    return fields[index];
}
