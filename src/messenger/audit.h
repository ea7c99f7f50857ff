#pragma once

#include "localdb/dataaccess.h"

#include <QString>

struct OutgoingRecords;
struct user_profile;

namespace localdb {
class GridState;
}

// The conversation and contact-history views: one row per message of the inbox and then of
// the outbox of a database, written into a grid the caller owns (13 columns, the quick view
// 12). Row 0 is the header. Pictures name their image list: "imgSystem" for the header's
// envelope, "imgDeliveryModes" for the rest. Column 0 holds "A" and the date, so a sort on it
// orders by time; no view sorts. Nothing is written when no message matches.
class cls_audit
{
public:
    explicit cls_audit(localdb::DataAccess& access) : m_access(access) {}

    // Every message of the conversation audit_source_id in xDB (the message or archive
    // database), with wide columns. A query failure reaches the caller before the grid is
    // touched; after that a failing step is passed over.
    void msgAudit_load_messages(localdb::Db xDB, localdb::GridState& xAudit, const QString& audit_source_id);

    // The conversation of the message being composed (conv_source_id and conv_source_pid) in
    // the message database, narrow and word-wrapped; the number of rows written. A failure
    // reaches the caller; rows already written stay.
    qint32 quick_Audit_load_messages(localdb::GridState& xAudit, const OutgoingRecords& outgoing);

    // Every message exchanged with history_profile in xDB: by public id for a server client, by
    // connection key and assetId for a connection (the profile holds no asset id), else by its
    // first phone number. A failure reaches the caller; rows already written stay.
    void load_user_message_history(localdb::Db xDB, localdb::GridState& xAudit,
                                   const user_profile& history_profile, const QString& assetId);

    // The picture of imgDeliveryModes for a message style (-1 for none), then the alert
    // picture that replaces it.
    static int deliveryPicture(const QString& style, bool received);
    static int alertPicture(const QString& alertType, int deliveryPicture);

private:
    localdb::DataAccess& m_access;
};
