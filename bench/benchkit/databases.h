#pragma once

struct AppState;

namespace benchkit {

// Creates the four empty local databases in the data folder, as the program's start does.
void makeLocalDatabases(AppState& state);

} // namespace benchkit
