#include "common/displayloss.h"

#include <QCoreApplication>
#include <QThread>

#include <mutex>
#include <utility>

namespace {

std::mutex g_watchMutex;
std::function<void()> g_beforeTheEnd;
QtMessageHandler g_previousHandler = nullptr;

// Qt's words as it ends the process for a broken display connection, from its event handling and
// from the X library's handler of a broken connection alike.
bool announcesDisplayLoss(const QString& message)
{
    return message.startsWith(QLatin1String("The X11 connection broke"));
}

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void watchMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QtMessageHandler previous = nullptr;
    std::function<void()> beforeTheEnd;
    {
        std::lock_guard lock(g_watchMutex);
        previous = g_previousHandler;
        // Qt goes on to end the process from the thread that warned; the work before the end
        // belongs to the main thread, and runs once.
        if (type == QtWarningMsg && onMainThread() && announcesDisplayLoss(message))
            beforeTheEnd = std::exchange(g_beforeTheEnd, nullptr);
    }
    if (previous)
        previous(type, context, message);
    if (beforeTheEnd)
        beforeTheEnd();
}

} // namespace

DisplayLossWatch::DisplayLossWatch(std::function<void()> beforeTheEnd)
{
    std::lock_guard lock(g_watchMutex);
    g_beforeTheEnd = std::move(beforeTheEnd);
    g_previousHandler = qInstallMessageHandler(watchMessage);
}

DisplayLossWatch::~DisplayLossWatch()
{
    std::lock_guard lock(g_watchMutex);
    qInstallMessageHandler(g_previousHandler);
    g_beforeTheEnd = nullptr;
}
