#include "app/appservices.h"
#include "app/desktopbeep.h"
#include "app/prompts.h"
#include "common/appstate.h"
#include "common/clock.h"
#include "common/displayloss.h"
#include "common/eventlog.h"
#include "common/launcher.h"
#include "common/librarylog.h"
#include "common/seam.h"
#include "common/terminationsignals.h"
#include "startup/startup.h"

#include <QApplication>

#include <cstdlib>
#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QLatin1String(product::kProductName));
    QApplication::setQuitOnLastWindowClosed(true);

    int status = 0;
    bool endedFromOutside = false;
    {
        SystemClock clock;
        ProcessLauncher launcher;
        std::unique_ptr<Prompt> prompt;
        if (qEnvironmentVariable("DV_PROMPTS") == QLatin1String("stderr"))
            prompt = std::make_unique<StderrPrompt>();
        else
            prompt = std::make_unique<WidgetPrompt>();

        WidgetFileChooser fileChooser;
        WidgetPopupMenu popupMenu;
        DesktopBeep beep;

        AppState state;
        state.clock = &clock;
        state.prompt = prompt.get();
        state.popup_menu = &popupMenu;
        state.beep = &beep;
        state.fileChooser = &fileChooser;
        state.launcher = &launcher;
        state.programFolder = QCoreApplication::applicationDirPath();
        EventLog log(state);
        state.log = &log;
        SoundMessagesToLog soundMessages(onMainThread([&log](const QString& line) { log.Writelog(line); }));
        NotConnectedLog notConnectedLog(log);

        AppServices services(state);
        TerminationSignals terminations;
        QObject::connect(&terminations, &TerminationSignals::received, &app,
                         [&services](int signalNumber) { services.endOnSignal(signalNumber); });
        QuitRequests quitRequests(app, [&services] { return services.endOnQuitRequest(); });
        DisplayLossWatch displayLoss([&services] { services.endWithoutDisplay(); });
        ClientStartup startup(state, services);
        bool windowOpen = false;
        if (startup.Main(QCoreApplication::arguments().mid(1), &windowOpen) ==
            ClientStartup::Outcome::AlreadyRunning)
            return 0;
        // An end from outside that came in a box of the start-up has ended the program already.
        status = windowOpen && !services.ending() ? app.exec() : 0;
        endedFromOutside = services.ending();
    }
    // Qt's connection to the display waits, on its way down, for an answer that only the display can
    // give: a display held by another client, or gone quiet, would keep a program ended from outside
    // from ending once it has stored everything, closed its databases and written its last line. The
    // system closes the connection, and the display lets the program's windows go with it.
    if (endedFromOutside)
        std::_Exit(status);
    return status;
}
