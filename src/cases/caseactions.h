#pragma once

#include "common/records.h"
#include "messages/msgrecord.h"

#include <QString>

struct AppState;
class CaseStore;

namespace localdb {
class DataAccess;
}

// The records a sender fills: the message being sent, the context of the next composed
// message with its conversation, and the other party. Shared with the composer.
struct OutgoingRecords
{
    msg_record msg_out;
    msg_record msg_context;
    user_profile recipient_profile;
    QString conv_source_id;
    QString conv_source_pid;
};

// The two messages the console sends on the operator's behalf: a case action to the connection
// the case came through, and a location request to a lone worker's phone through the SMS
// gateway. Neither changes the case locally; the server's answer does.
class CaseActions
{
public:
    CaseActions(AppState& state, localdb::DataAccess& access, CaseStore& cases, OutgoingRecords& records);

    // Queues the action whatever the state of the connection; it leaves after a reconnection.
    // False, logged and told to the operator, when the case has no acceptable recipient.
    bool send_case_action(const QString& caseId, qint16 mediaType, const QString& text);

    // Writes the outbox row; queues the line only while the server connection is up, and
    // otherwise logs it and tells the operator. False when nothing was queued.
    bool send_location_request(const user_profile& profile, const QString& command);

private:
    void refuse(const QString& logLine, const QString& operatorText);

    AppState& m_state;
    localdb::DataAccess& m_access;
    CaseStore& m_cases;
    OutgoingRecords& m_records;
};
