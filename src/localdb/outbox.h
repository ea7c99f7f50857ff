#pragma once

#include <QString>
#include <QVariantList>

namespace localdb {

class DataAccess;

inline constexpr qint16 STATUS_DONE = 1;
inline constexpr qint16 STATUS_PENDING = 2;

// Records what became of an outgoing message: the first outbox row of msgID gets mStatus; an id
// without a row changes nothing. Failures reach the caller.
void db_set_message_status(DataAccess& access, const QString& msgID, qint16 mStatus);

// The rows of one message table that an export moves: those matching where (a condition with
// "?" placeholders bound from params; empty for every row).
struct MessageRows
{
    QString where;
    QVariantList params;
};

// Moves the chosen inbox rows, then the chosen outbox rows, of the message database into the
// tables of the same names in the archive database, field by field by name. Each table's copies
// are committed before its source rows are deleted, so a failure leaves rows in both places,
// never in neither. Failures reach the caller.
void db_export_messages(DataAccess& access, const MessageRows& inboxRS, const MessageRows& outboxRS);

} // namespace localdb
