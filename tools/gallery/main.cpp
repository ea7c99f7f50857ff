// Shows the console's messaging periphery over a data folder, for a reviewer: the address book
// (grids, trees, pop-ups), mobile contacts and their import, the conversation views, the list
// helpers over the outbox grid, the messaging tray icon and the hidden host window's menu bar and
// toolbar with the ticks and states the folder's settings give (the local profile window among
// the items). Picks open the real composer; what it sends leaves through a host window to an
// alerting server.
//
//   gallery [--server HOST:PORT] [--user NAME] [--password TEXT] [--check] [DATA FOLDER]
//
// Without a folder a fresh temporary one is made and filled with demonstration rows. Without
// --server the gallery plays the alerting server itself on loopback (logging in as OP01) and
// lists what reaches it; with it, the host window connects there (tools/alertserver, say).
// --check builds every view, waits for the login and the tray's first tick and ends: 0 when
// done, 1 when a view of a seeded folder is empty, 2 on an error.

#include "app/prompts.h"
#include "common/appstate.h"
#include "common/launcher.h"
#include "common/seam.h"
#include "common/standalonestate.h"
#include "connection/hostcontext.h"
#include "gallery.h"
#include "seed.h"
#include "settings/settings.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

constexpr int kCheckLoginMs = 10000;

std::optional<gallery::ServerAddress> serverAddress(const QString& text)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const uint port = colon > 0 ? text.mid(colon + 1).toUInt(&ok) : 0;
    if (!ok || port == 0 || port > 65535)
        return std::nullopt;
    return gallery::ServerAddress{text.left(colon), quint16(port)};
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The messaging periphery over a data folder."));
    parser.addHelpOption();
    const QCommandLineOption serverOption(QStringLiteral("server"),
                                          QStringLiteral("The alerting server (default: the gallery's own)."),
                                          QStringLiteral("host:port"));
    const QCommandLineOption userOption(QStringLiteral("user"), QStringLiteral("The login's user name."),
                                        QStringLiteral("name"), QStringLiteral("operator"));
    const QCommandLineOption passwordOption(QStringLiteral("password"),
                                            QStringLiteral("The login's password."), QStringLiteral("text"),
                                            QStringLiteral("gallery"));
    const QCommandLineOption checkOption(QStringLiteral("check"),
                                         QStringLiteral("Build every view and end."));
    parser.addOptions({serverOption, userOption, passwordOption, checkOption});
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("A console's data folder."));
    parser.process(app);

    gallery::ServerAddress server;
    if (parser.isSet(serverOption)) {
        const auto address = serverAddress(parser.value(serverOption));
        if (!address) {
            std::fprintf(stderr, "not host:port: %s\n", qPrintable(parser.value(serverOption)));
            return 2;
        }
        server = *address;
    }

    QTemporaryDir fresh;
    const bool seeded = parser.positionalArguments().isEmpty();
    if (seeded && !fresh.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder: %s\n", qPrintable(fresh.errorString()));
        return 2;
    }
    const QString folder = seeded ? fresh.path() : parser.positionalArguments().constFirst();
    // The console keeps its event log beside the data folder.
    const QString logFolder = QDir::cleanPath(folder + QStringLiteral("/../Application Event Logs"));
    if (!QDir().mkpath(folder) || (!seeded && !QDir().mkpath(logFolder))) {
        std::fprintf(stderr, "cannot use %s\n", qPrintable(folder));
        return 2;
    }

    StandaloneState standalone(folder, seeded ? folder : logFolder);
    AppState& state = standalone.state;
    WidgetPrompt prompt;
    WidgetPopupMenu popupMenu;
    WidgetFileChooser fileChooser;
    ProcessLauncher launcher;
    state.prompt = &prompt;
    state.popup_menu = &popupMenu;
    state.fileChooser = &fileChooser;
    state.launcher = &launcher;
    state.programFolder = QCoreApplication::applicationDirPath();
    state.ini_file = QLatin1String(product::kProgramName) + QStringLiteral(".ini");
    NotConnectedLog notConnectedLog(standalone.log);

    try {
        LocalDatabases databases(state);
        gallery::openDataFolder(state, databases);
        const std::vector<msg_record> sent =
            seeded ? gallery::seedDataFolder(state, databases) : std::vector<msg_record>{};
        cls_settings(state).settings_load();
        // The gallery shows the tray icon whatever the folder's settings say.
        state.appSettings.hide_cp = false;
        state.registration_mode = false;
        state.login_request.user_name = parser.value(userOption);
        state.login_request.password = parser.value(passwordOption);

        gallery::GalleryWindow window(state, databases, server);
        window.reload();
        window.addSentRows(sent);
        window.showConversation();
        window.start();
        if (parser.isSet(checkOption)) {
            // Until the login has laid the grids out anew (or a while without it), and the
            // tray's first tick.
            const QDeadlineTimer deadline(kCheckLoginMs);
            while (!deadline.hasExpired() &&
                   (state.wsConn.empty() || state.wsConn[0].LOGIN_STATE != LOGIN_OK))
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QTimer::singleShot(1100, &app, &QCoreApplication::quit);
            app.exec();
            const QStringList empty = window.emptyViews();
            for (const QString& view : empty)
                std::printf("empty: %s\n", qPrintable(view));
            return seeded && !empty.isEmpty() ? 1 : 0;
        }
        window.show();
        return app.exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gallery: %s\n", e.what());
        return 2;
    }
}
