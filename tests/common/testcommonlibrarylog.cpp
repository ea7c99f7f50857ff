/*
 * Checks which Qt messages a scoped route hands to a log callback and which go on to the handler
 * installed before it. The test puts its own handler underneath, sends messages of several
 * categories from two threads and then compares the two lists. The order matters: the handler has
 * to be in place before the route is made, and the route has to be gone before the old handler is
 * restored.
 */
#include "common/librarylog.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// At file level because Qt takes a plain function as message handler, which cannot capture a local
// list.
QStringList g_printed;

void printed(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    g_printed << QString::fromLatin1(context.category) + QLatin1String(": ") + message;
}

Q_LOGGING_CATEGORY(soundPlayer, "qt.multimedia.player")
Q_LOGGING_CATEGORY(coreConnect, "qt.core.qobject.connect")

} // namespace

// Only the sound library's messages go to the log, as Qt prints them; the program's own and Qt's
// other warnings still reach the terminal, and after the route has gone everything does again.
TEST(LibraryLog, OnlyTheSoundLibrarysMessagesGoToTheLog)
{
    const QtMessageHandler before = qInstallMessageHandler(printed);
    QStringList logged;
    {
        SoundMessagesToLog route(onMainThread([&logged](const QString& line) { logged << line; }));
        qCWarning(soundPlayer) << "Warning:"
                               << "Failed to connect";
        // These two carry the default category, so only their text can tell the route that they
        // belong to the sound library.
        qWarning("PulseAudioService: pa_context_connect() failed");
        qWarning("No audio device detected");
        qCWarning(coreConnect, "QObject::connect: No such signal");
        qWarning("the program's own warning");
        QThread* worker = QThread::create([] { qCWarning(soundPlayer, "from the sound thread"); });
        worker->start();
        // Waiting this way runs no events on the main thread, so the worker's line is still queued
        // when the lines are counted.
        worker->wait();
        delete worker;
        EXPECT_EQ(logged.size(), 3) << "a line from another thread waits for the main thread";
        // Delivers the queued line while the route still exists.
        QCoreApplication::processEvents();
    }
    qWarning("PulseAudioService: after the route");
    qInstallMessageHandler(before);
    EXPECT_EQ(logged,
              (QStringList{"qt.multimedia.player: Warning: Failed to connect",
                           "PulseAudioService: pa_context_connect() failed", "No audio device detected",
                           "qt.multimedia.player: from the sound thread"}));
    EXPECT_EQ(g_printed, (QStringList{"qt.core.qobject.connect: QObject::connect: No such signal",
                                      "default: the program's own warning",
                                      "default: PulseAudioService: after the route"}));
}
