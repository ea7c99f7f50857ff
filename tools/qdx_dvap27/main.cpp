#include "common/librarylog.h"
#include "player.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

// The alarm player of the console: qdx_dvap27 /path=<data folder>
// With QDX_DVAP27_LOG_ONLY=1 in its environment it logs what it would play instead of playing.
int main(int argc, char** argv)
{
    // Sound files are decoded by the FFmpeg back end, which comes with Qt Multimedia; the
    // GStreamer one depends on plugins that a minimal install leaves out.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QCoreApplication app(argc, argv);
    QString dataFolder;
    for (const QString& argument : app.arguments().mid(1)) {
        if (argument.startsWith(QLatin1String("/path="), Qt::CaseInsensitive))
            dataFolder = argument.mid(6);
    }
    if (dataFolder.isEmpty()) {
        std::fprintf(stderr, "usage: qdx_dvap27 /path=<data folder>\n");
        return 2;
    }
    if (!dataFolder.endsWith(QLatin1Char('/')))
        dataFolder += QLatin1Char('/');
    // Looking for a sound device already makes the sound library speak on a machine without one.
    SoundMessagesToLog soundMessages(
        onMainThread([dataFolder](const QString& line) { writePlayerLog(dataFolder, line); }));
    const QByteArray logOnly = qgetenv("QDX_DVAP27_LOG_ONLY");
    Player player(dataFolder, !logOnly.isEmpty() && logOnly != "0");
    // A player that handed over never started the sound library: nothing of it is torn down.
    if (!player.start())
        return 0;
    const int result = app.exec();
    // By now the sound is stopped, the hand-over socket closed and the lock released. Tearing
    // down Qt's PulseAudio objects races the sound library's own thread, which then aborts the
    // process ("Assertion 'pd' failed"); the server drops our streams when we go, so leave
    // without the teardown.
    std::fflush(nullptr);
    std::_Exit(result);
}
