#pragma once

#include "common/standalonestate.h"
#include "localdb/dataaccess.h"
#include "localdb/localdatabases.h"

#include <QTemporaryDir>

struct AppState;

namespace benchkit {

// Creates the four empty local databases in the data folder, as the program's start does.
void makeLocalDatabases(AppState& state);

// A data folder of its own holding the four local databases, made when it is, to be filled
// before connect() opens the program's connections to them.
struct LocalData
{
    LocalData();
    void connect() { databases.db_public_connect(); }
    // The data folder, ending in "/".
    QString folder() const { return state.appSettings.SysPath; }

    QTemporaryDir dir;
    StandaloneState standalone{dir.path()};
    AppState& state = standalone.state;
    LocalDatabases databases{state};
    localdb::DataAccess access{state, databases};
};

} // namespace benchkit
