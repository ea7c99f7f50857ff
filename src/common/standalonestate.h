#pragma once

#include "common/appstate.h"
#include "common/clock.h"
#include "common/eventlog.h"

#include <QString>

// The state of a program that works on a console's files without being the console (the
// benchmarks, the demonstration set-up): the system clock, the data and log folders, and an
// event log. Folder names end with "/".
struct StandaloneState
{
    explicit StandaloneState(const QString& dataFolder, const QString& logFolder = QString());
    StandaloneState(const StandaloneState&) = delete;
    StandaloneState& operator=(const StandaloneState&) = delete;

    SystemClock clock;
    AppState state;
    EventLog log{state};
};
