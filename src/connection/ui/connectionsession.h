#pragma once

#include "connection/hostservices.h"

#include <QObject>
#include <QPointer>

#include <memory>

struct AppState;
class HostWindow;
class LanguageTranslator;
class LoginForm;
class LoginWindow;
class ProfileHost;
class TcpServerSocket;
class WidgetConnectionWindows;

// The second half of start-up: the login window, then the hidden host window with its
// socket, windows and services.
class ConnectionSession : public QObject
{
    Q_OBJECT
public:
    // `services` brings every duty of the host window but its windows, which the session adds;
    // the login form reads the server list through services.data, which must be set. The
    // profile window reaches the host window's messaging side through profileHost.
    ConnectionSession(AppState& state, HostServices services, ProfileHost& profileHost);
    ~ConnectionSession() override;

    // Shows the login window; true while a window is open.
    bool start();
    // The program ends from outside (a signal, its display gone, a desktop session's end):
    // what the server sent before the end is read until the link falls quiet, stored and counted
    // in the event log, the alarm player is told to stop, then the program ends as its Exit ends
    // it. Before the host window has loaded, the program ends and none loads; once it
    // has unloaded, the run has ended already and nothing more is done.
    void end();
    HostWindow* host() const { return m_host.get(); }
    // Where the console's tray hands the Citrix window its mMaximize_Click.
    WidgetConnectionWindows& windows() const { return *m_windows; }

private:
    void loadHostWindow();

    AppState& m_state;
    HostServices m_services;
    std::unique_ptr<LanguageTranslator> m_translator;
    std::unique_ptr<WidgetConnectionWindows> m_windows;
    std::unique_ptr<LoginForm> m_loginForm;
    // Gone once the host window has loaded: its load unloads it.
    QPointer<LoginWindow> m_loginWindow;
    std::unique_ptr<TcpServerSocket> m_socket;
    std::unique_ptr<HostWindow> m_host;
    bool m_ending = false;
};
