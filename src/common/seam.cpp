/*
 * Keeps one process-wide record of the current event log and of what has been reported to it. A
 * NotConnectedLog object sets and clears that log, and notConnected() uses it from any thread.
 */
#include "common/seam.h"

#include "common/eventlog.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <set>
#include <string>
#include <string_view>

namespace {

// Calls may come from any thread. Without a log a default costs one atomic read, as some run on
// every tick or every message.
struct Reports
{
    QMutex mutex;
    std::atomic<EventLog*> log = nullptr;
    // Holds full signatures, so overloads that share a short name are reported separately.
    std::set<std::string, std::less<>> reported;
};

Reports reports;

// "virtual void ns::ConsoleLoader::loadConsole()" gives "ConsoleLoader.loadConsole".
QString memberName(std::string_view function)
{
    function = function.substr(0, function.find('('));
    // Without a blank rfind() gives npos, and npos + 1 wraps to 0, which keeps the whole name.
    function = function.substr(function.rfind(' ') + 1);
    if (const std::size_t member = function.rfind("::"); member != std::string_view::npos && member > 0) {
        const std::size_t scope = function.rfind("::", member - 1);
        function = function.substr(scope == std::string_view::npos ? 0 : scope + 2);
    }
    return QString::fromUtf8(function.data(), qsizetype(function.size()))
        .replace(QLatin1String("::"), QLatin1String("."));
}

} // namespace

void notConnected(std::source_location where)
{
    if (!reports.log)
        return;
    const QMutexLocker lock(&reports.mutex);
    // Read again, as the holder may have gone since the first read. The lock is kept through the
    // write, so ~NotConnectedLog() waits until the log is out of use.
    if (!reports.log || reports.reported.contains(std::string_view(where.function_name())))
        return;
    reports.reported.emplace(where.function_name());
    reports.log.load()->Writelog(memberName(where.function_name()) + QLatin1String(" is not connected"));
}

NotConnectedLog::NotConnectedLog(EventLog& log)
{
    const QMutexLocker lock(&reports.mutex);
    reports.log = &log;
    reports.reported.clear();
}

NotConnectedLog::~NotConnectedLog()
{
    const QMutexLocker lock(&reports.mutex);
    reports.log = nullptr;
}
