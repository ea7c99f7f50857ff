#pragma once

#include "common/records.h"

struct AppState;
struct msg_record;
class LocalDatabases;

// Sends a lone worker's remote command (the location request of the users table, media type
// 48) to the worker's device, through the send queue of connection 0.
class RemoteCommands
{
public:
    RemoteCommands(AppState& state, LocalDatabases& databases);

    // The command of one user, with an empty type and style "1" (msg_type is cleared to that).
    void send_remote_command(const user_profile& profile);
    // The command of every user of loc_dep's location (and department, when one is chosen) and
    // profile type, with msg_type's type and style. The first failure ends the run.
    void send_remote_command_to_all_users();

private:
    // The fields both senders fill alike.
    void fillCommon(msg_record& record, const QString& toId, const QString& toName, const QString& command);
    // Queues the line while the connection is up; otherwise logs it and tells the operator.
    bool queue(const msg_record& record, const QString& userName);

    AppState& m_state;
    LocalDatabases& m_databases;
};

// The remote-command number: phone_1 when comm_rc_1 is set, phone_2 when comm_rc_2 is set
// (phone_2 wins when both are); empty when neither.
QString remote_command_number(bool comm_rc_1, const QString& phone_1, bool comm_rc_2, const QString& phone_2);
