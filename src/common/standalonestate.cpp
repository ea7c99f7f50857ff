/*
 * Sets up a self-contained application state with its own clock and log; without a log folder, the
 * logs go to the data folder.
 */
#include "common/standalonestate.h"

namespace {
QString asFolder(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}
} // namespace

StandaloneState::StandaloneState(const QString& dataFolder, const QString& logFolder)
{
    state.clock = &clock;
    state.log = &log;
    state.appSettings.SysPath = asFolder(dataFolder);
    state.appSettings.LogPath = asFolder(logFolder.isEmpty() ? dataFolder : logFolder);
}
