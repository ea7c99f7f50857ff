#pragma once

#include "connection/hostservices.h"

#include <QObject>
#include <QPoint>

#include <functional>
#include <memory>

struct AppState;
class HostWindow;
class LanguageTranslator;
class LocalDatabases;
class LocalDbData;
class LoginForm;
class LoginWindow;
class TcpServerSocket;
class WidgetConnectionWindows;
namespace localdb {
class DataAccess;
}

// The machine and the process as the connection sees them in the running console.
class DesktopSystemControl final : public QObject, public SystemControl
{
    Q_OBJECT
public:
    // The SSH tunnel and the alarm player belong to other parts of the program.
    struct Hooks
    {
        std::function<void()> configure_ssh;
        std::function<void()> stopAlarmPlayer;
    };

    explicit DesktopSystemControl(Hooks hooks = {});
    bool setSystemClock(const QDateTime& when, QString* error) override;
    void stopAlarmPlayer() override;
    void configure_ssh() override;
    bool detect_user_activity() override;
    void quit() override;
    void terminate() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Hooks m_hooks;
    bool m_inputSeen = false;
    QPoint m_lastCursor;
};

// The second half of start-up: the login window, then the hidden host window with its
// socket, windows and services.
class ConnectionSession : public QObject
{
    Q_OBJECT
public:
    // `services` brings the duties of the subsystems above the connection (messages, deltas,
    // deliveries, the SQL link, the console); the session adds its own data, windows and system.
    ConnectionSession(AppState& state, LocalDatabases& databases, localdb::DataAccess& access,
                      HostServices services = {}, DesktopSystemControl::Hooks hooks = {});
    ~ConnectionSession() override;

    // Shows the login window; true while a window is open.
    bool start();
    // SIGTERM or SIGINT: what has arrived from the server is stored, then the program ends as
    // its Exit ends it.
    void endOnSignal();
    HostWindow* host() const { return m_host.get(); }
    // Where the console's tray hands the Citrix window its mMaximize_Click.
    WidgetConnectionWindows& windows() const { return *m_windows; }

private:
    void loadHostWindow();

    AppState& m_state;
    HostServices m_services;
    std::unique_ptr<LocalDbData> m_data;
    std::unique_ptr<LanguageTranslator> m_translator;
    std::unique_ptr<WidgetConnectionWindows> m_windows;
    std::unique_ptr<DesktopSystemControl> m_system;
    std::unique_ptr<LoginForm> m_loginForm;
    std::unique_ptr<LoginWindow> m_loginWindow;
    std::unique_ptr<TcpServerSocket> m_socket;
    std::unique_ptr<HostWindow> m_host;
};
