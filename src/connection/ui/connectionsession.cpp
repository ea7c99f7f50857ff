/*
 * Carries the program from login to exit. start() fills the login form and shows its window; a
 * confirmed login reaches loadHostWindow() through the event loop, which builds the socket and the
 * host window and joins them to the session's windows. end() exits at once when there is no host
 * window, does nothing when it has unloaded, and otherwise drains, logs and exits through it.
 */
#include "connection/ui/connectionsession.h"

#include "common/appstate.h"
#include "common/eventlog.h"
#include "common/ui/language.h"
#include "connection/hostwindow.h"
#include "connection/loginform.h"
#include "connection/serversocket.h"
#include "connection/ui/connectionwindows.h"
#include "connection/ui/loginwindow.h"
#include "settings/ui/languagetranslator.h"

#include <QApplication>
#include <QTimer>

ConnectionSession::ConnectionSession(AppState& state, HostServices services, ProfileHost& profileHost)
    : m_state(state), m_services(services), m_translator(std::make_unique<LanguageTranslator>(state)),
      m_windows(std::make_unique<WidgetConnectionWindows>(state, profileHost, m_translator.get()))
{
}

ConnectionSession::~ConnectionSession()
{
    m_host.reset();
    // The window was built on m_loginForm, so it must go first; if it is already deleted, the
    // QPointer is null and this does nothing.
    delete m_loginWindow;
}

bool ConnectionSession::start()
{
    m_loginForm = std::make_unique<LoginForm>(m_state, *m_services.data);
    QStringList languageNames;
    QStringList languagePacks;
    if (m_state.language_component)
        LoginWindow::load_language_files(*m_state.language_component, languageFolder(m_state.programFolder),
                                         languageNames, languagePacks);
    m_loginForm->Form_Load(languageNames, languagePacks);
    m_loginWindow = new LoginWindow(*m_loginForm, m_state.language_component, m_state.appSettings.language);
    m_windows->setLoginWindow(m_loginWindow);
    // Queued, so the load, which unloads the login window, does not run inside that window's own
    // signal.
    connect(m_loginWindow, &LoginWindow::loginConfirmed, this, &ConnectionSession::loadHostWindow,
            Qt::QueuedConnection);
    connect(m_loginWindow, &LoginWindow::cancelled, this, [] { QCoreApplication::exit(0); });
    m_loginWindow->show();
    return true;
}

void ConnectionSession::end()
{
    m_ending = true;
    if (!m_host) {
        HostWindow::log_terminated(m_state);
        QCoreApplication::exit(0);
        return;
    }
    if (m_host->unloaded())
        return;
    // The counter covers the whole run, so the difference is logged: 40 before and 43 after gives
    // 3.
    const qsizetype before = m_host->messagesHandled();
    m_host->storeUntilQuiet();
    m_state.log->Writelog(QLatin1String(product::kProgramName) +
                          QStringLiteral(" stored %1 received messages on its way out")
                              .arg(m_host->messagesHandled() - before));
    m_host->exitOnSignal();
}

void ConnectionSession::loadHostWindow()
{
    // A login confirmed as the signal came is not acted on.
    if (m_host || m_ending)
        return;
    // The hidden host window lives as long as the process, whatever windows are open.
    QApplication::setQuitOnLastWindowClosed(false);
    m_socket = std::make_unique<TcpServerSocket>();
    HostServices services = m_services;
    services.windows = m_windows.get();
    m_host = std::make_unique<HostWindow>(m_state, *m_socket, services);
    // Set before Form_Load, since a window opened during the load takes its host from here.
    m_windows->setHost(m_host.get());
    m_host->Form_Load();
}
