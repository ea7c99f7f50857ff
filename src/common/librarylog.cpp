/*
 * Diverts the sound library's messages from Qt's message handler to a log. The guard object
 * installs routeMessage() and puts the earlier handler back when it goes. One mutex covers the log
 * and the earlier handler, which the handler reads on whatever thread a message comes from.
 */
#include "common/librarylog.h"

#include "common/eventlog.h"

#include <QCoreApplication>
#include <QThread>

#include <mutex>

namespace {

// The handler may run on any thread, and while the route is being taken down.
std::recursive_mutex g_routeMutex;
LibraryLog g_soundLog;
QtMessageHandler g_previousHandler = nullptr;

bool fromSoundLibrary(const QMessageLogContext& context, const QString& message)
{
    const QLatin1String category(context.category ? context.category : "");
    if (category.startsWith(QLatin1String("qt.multimedia")))
        return true;
    return category == QLatin1String("default") &&
           (message.startsWith(QLatin1String("PulseAudioService: ")) ||
            message == QLatin1String("No audio device detected"));
}

void routeMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QtMessageHandler previous = nullptr;
    {
        std::lock_guard lock(g_routeMutex);
        // A fatal message goes to the earlier handler even when it comes from the sound library.
        if (g_soundLog && type != QtFatalMsg && fromSoundLibrary(context, message)) {
            g_soundLog(cutForLog(qFormatLogMessage(type, context, message)));
            return;
        }
        // Copied under the lock but called after it, so a slow handler does not hold up other
        // threads.
        previous = g_previousHandler;
    }
    if (previous)
        previous(type, context, message);
}

} // namespace

LibraryLog onMainThread(LibraryLog log)
{
    return [log = std::move(log)](const QString& line) {
        QCoreApplication* app = QCoreApplication::instance();
        // The queued call holds copies of the log and the line, since both may be gone when it
        // runs.
        if (!app || QThread::currentThread() == app->thread())
            log(line);
        else
            QMetaObject::invokeMethod(
                app, [log, line] { log(line); }, Qt::QueuedConnection);
    };
}

SoundMessagesToLog::SoundMessagesToLog(LibraryLog log)
{
    std::lock_guard lock(g_routeMutex);
    g_soundLog = std::move(log);
    // A message that reaches the new handler on another thread waits for the lock until the
    // earlier handler is stored.
    g_previousHandler = qInstallMessageHandler(routeMessage);
}

SoundMessagesToLog::~SoundMessagesToLog()
{
    std::lock_guard lock(g_routeMutex);
    qInstallMessageHandler(g_previousHandler);
    g_soundLog = nullptr;
}
