/*
 * Tries to open the file first and falls back on its folder's listing.
 */
#include "common/fileexists.h"

#include "common/eventlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool is_file(EventLog& log, const QString& path)
{
    {
        QFile probe(path);
        if (QFileInfo(path).isFile() && probe.open(QIODevice::ReadOnly))
            return true;
    }
    log.Writelog(QLatin1String("is_file()OpenFile FAILED ") + path);
    log.Writelog(QLatin1String("is_file()Trying DIR ") + path);

    const QFileInfo info(path);
    const QStringList names = info.dir().entryList({info.fileName()}, QDir::Files);
    // The listing takes the name as a wildcard pattern, so contains() asks for the exact name; a
    // path ending in "/" has none and fails.
    if (!info.fileName().isEmpty() && names.contains(info.fileName())) {
        log.Writelog(QLatin1String("is_file()DIR PASSED ") + path);
        return true;
    }
    log.Writelog(QLatin1String("is_file()DIR FAILED ") + path);
    return false;
}
