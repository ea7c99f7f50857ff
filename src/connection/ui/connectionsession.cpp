#include "connection/ui/connectionsession.h"

#include "common/appstate.h"
#include "common/language.h"
#include "connection/hostwindow.h"
#include "connection/localdata.h"
#include "connection/loginform.h"
#include "connection/serversocket.h"
#include "connection/ui/connectionwindows.h"
#include "connection/ui/loginwindow.h"
#include "settings/ui/languagetranslator.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <ctime>

DesktopSystemControl::DesktopSystemControl(Hooks hooks) : m_hooks(std::move(hooks))
{
    qApp->installEventFilter(this);
}

void DesktopSystemControl::stopAlarmPlayer()
{
    if (m_hooks.stopAlarmPlayer)
        m_hooks.stopAlarmPlayer();
}

void DesktopSystemControl::configure_ssh()
{
    if (m_hooks.configure_ssh)
        m_hooks.configure_ssh();
}

bool DesktopSystemControl::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
        m_inputSeen = true;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool DesktopSystemControl::detect_user_activity()
{
    if (std::exchange(m_inputSeen, false))
        return true;
    const QPoint cursor = QCursor::pos();
    return std::exchange(m_lastCursor, cursor) != cursor;
}

// Only a process allowed to set the clock sets it; any other gets the system's refusal.
bool DesktopSystemControl::setSystemClock(const QDateTime& when, QString* error)
{
    const qint64 ms = when.toMSecsSinceEpoch();
    const timespec target{time_t(ms / 1000), long(ms % 1000) * 1'000'000};
    if (clock_settime(CLOCK_REALTIME, &target) == 0)
        return true;
    *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

void DesktopSystemControl::quit()
{
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

void DesktopSystemControl::terminate()
{
    QCoreApplication::exit(0);
}

ConnectionSession::ConnectionSession(AppState& state, LocalDatabases& databases, localdb::DataAccess& access,
                                     HostServices services, DesktopSystemControl::Hooks hooks)
    : m_state(state), m_services(services), m_data(std::make_unique<LocalDbData>(state, databases, access)),
      m_translator(std::make_unique<LanguageTranslator>(state)),
      m_windows(std::make_unique<WidgetConnectionWindows>(state, m_translator.get())),
      m_system(std::make_unique<DesktopSystemControl>(std::move(hooks)))
{
}

ConnectionSession::~ConnectionSession()
{
    m_host.reset();
}

bool ConnectionSession::start()
{
    m_loginForm = std::make_unique<LoginForm>(m_state, *m_data);
    QStringList languageNames;
    QStringList languagePacks;
    if (m_state.language_component)
        LoginWindow::load_language_files(*m_state.language_component, languageFolder(m_state.programFolder),
                                         languageNames, languagePacks);
    m_loginForm->Form_Load(languageNames, languagePacks);
    m_loginWindow =
        std::make_unique<LoginWindow>(*m_loginForm, m_state.language_component, m_state.appSettings.language);
    m_windows->setLoginWindow(m_loginWindow.get());
    connect(m_loginWindow.get(), &LoginWindow::loginConfirmed, this, &ConnectionSession::loadHostWindow,
            Qt::QueuedConnection);
    connect(m_loginWindow.get(), &LoginWindow::cancelled, this, [] { QCoreApplication::exit(0); });
    m_loginWindow->show();
    return true;
}

void ConnectionSession::endOnSignal()
{
    if (!m_host) {
        QCoreApplication::exit(0);
        return;
    }
    m_socket->receivePending();
    m_host->exit_app_Click();
}

void ConnectionSession::loadHostWindow()
{
    if (m_host)
        return;
    // The hidden host window lives as long as the process, whatever windows are open.
    QApplication::setQuitOnLastWindowClosed(false);
    m_socket = std::make_unique<TcpServerSocket>();
    HostServices services = m_services;
    services.data = m_data.get();
    services.windows = m_windows.get();
    services.system = m_system.get();
    m_host = std::make_unique<HostWindow>(m_state, *m_socket, services);
    m_windows->setHost(m_host.get());
    m_host->Form_Load();
}
