#pragma once

struct AppState;

// The console clock's step for the operator awareness check: schedules the first check one
// period after it first finds the option on with nothing scheduled (also after the settings
// dialog cleared the schedule), and when a check falls due schedules the next one a full period
// later. Both may happen in one tick. True when the check window is to be shown now: it is due
// and no check window is open.
bool system_check_due(AppState& state);
