#pragma once

#include <functional>

struct AppState;
class HostWindow;

// What a client restart reaches beyond the process state; an empty step is passed over.
struct RestartSteps
{
    // The tray's timer stopped and its icon removed, the console unloaded (which only minimises
    // and hides it unless the program is ending) and the tray form unloaded.
    std::function<void()> unloadConsoleAndTray;
    // The host window in use; nullptr when there is none.
    std::function<HostWindow*()> hostWindow;
    // The unloaded host window goes.
    std::function<void()> dropHostWindow;
    std::function<void()> initialise_client;
    // A new host window, loaded as after the login: it connects and logs in again with the
    // login request kept in memory.
    std::function<void()> loadHostWindow;
};

// Reloads the client without the login window: console and tray put away, the host window
// unloaded (its connection closed, what arrived half-way dropped), the client initialised again
// and a new host window loaded. The send queue, the stored messages and the live calls stay, so
// queued lines leave in order after the new login. Each step carries on after a failure of the
// one before, which is logged.
void restart_client(AppState& state, const RestartSteps& steps);
