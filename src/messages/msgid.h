#pragma once

struct AppState;
struct msg_record;

// Gives the record a new 30-character identifier: the date and time stamp, the run's
// counter and the operator's own public id (state.lUser.public_id). False, leaving the
// record alone, when the stamp and the public id leave no room for the counter.
bool new_message_id(AppState& state, msg_record& record);
