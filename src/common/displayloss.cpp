#include "common/displayloss.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

#include <atomic>
#include <mutex>
#include <utility>

namespace {

std::mutex g_watchMutex;
std::function<void()> g_beforeTheEnd;
QtMessageHandler g_previousHandler = nullptr;
QLoggingCategory::CategoryFilter g_previousFilter = nullptr;
// Whether the logging rules in force (QT_LOGGING_RULES, a qtlogging.ini) let the default category's
// warnings through, which is where Qt's warning of a broken display goes.
std::atomic<bool> g_defaultWarningsShown = true;

// A message without a category is the default category's, as Qt counts it.
bool isDefaultCategory(const char* name)
{
    return !name || qstrcmp(name, "default") == 0;
}

// The rules decide as before, but the default category's warnings always reach the handler, which
// passes on only those the rules let through: a rule that silences them must not hide the display's
// loss.
void filterCategory(QLoggingCategory* category)
{
    if (g_previousFilter)
        g_previousFilter(category);
    if (!isDefaultCategory(category->categoryName()))
        return;
    g_defaultWarningsShown = category->isWarningEnabled();
    category->setEnabled(QtWarningMsg, true);
}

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
    const bool silenced =
        type == QtWarningMsg && isDefaultCategory(context.category) && !g_defaultWarningsShown;
    if (previous && !silenced)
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
    g_previousFilter = QLoggingCategory::installFilter(filterCategory);
}

DisplayLossWatch::~DisplayLossWatch()
{
    std::lock_guard lock(g_watchMutex);
    QLoggingCategory::installFilter(g_previousFilter);
    qInstallMessageHandler(g_previousHandler);
    g_beforeTheEnd = nullptr;
}
