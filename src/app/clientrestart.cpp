/*
 * Runs the restart's steps in a fixed order, each inside its own try block, so the old host window
 * is unloaded and dropped before a new one is loaded.
 */
#include "app/clientrestart.h"

#include "common/appstate.h"
#include "common/eventlog.h"
#include "connection/hostwindow.h"

#include <exception>

void restart_client(AppState& state, const RestartSteps& steps)
{
    const auto step = [&state](const std::function<void()>& run) {
        try {
            if (run)
                run();
        } catch (const std::exception& failure) {
            state.log->log_function_error(QString::fromUtf8(failure.what()),
                                          QStringLiteral("restart_client"));
        }
    };
    // Looked up afresh at each use, so no step keeps a pointer to a window an earlier step let go.
    const auto host = [&steps]() -> HostWindow* { return steps.hostWindow ? steps.hostWindow() : nullptr; };
    step(steps.unloadConsoleAndTray);
    step([&] {
        state.exit_requested = 0;
        if (HostWindow* current = host())
            current->flags().delta_ready = false;
    });
    step([&] {
        if (HostWindow* current = host())
            current->Form_Unload();
    });
    step(steps.dropHostWindow);
    step(steps.initialise_client);
    step(steps.loadHostWindow);
}
