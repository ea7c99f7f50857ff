#pragma once

#include "connection/hostservices.h"
#include "connection/hostwindow.h"
#include "settings/ui/localprofiledialog.h"
#include "startup/ui/citrixwindow.h"

#include <QDialog>
#include <QFont>
#include <QPointer>
#include <QSize>
#include <QTimer>

#include <functional>

struct AppState;
class FormTranslator;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTextEdit;

// frmWarning: the connection warning. It stays on top and closes itself within a second of
// the server socket being connected again.
class WarningWindow : public QDialog
{
    Q_OBJECT
public:
    WarningWindow(const QString& text, std::function<int()> socketState, FormTranslator* translator = nullptr,
                  QWidget* parent = nullptr);
    QString text() const;
    // tmrHook's tick.
    void checkSocket();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_lblWarning;
    QTimer m_tmrHook;
    std::function<int()> m_socketState;
};

// frmSessionBounce and frmAccessDenied: a frameless fixed dialog, shown modal, that tells why the
// session ended: a title line, the symbol, the reason, and its buttons centred along the bottom.
// With no control box only its buttons close it; Escape does nothing.
class SessionEndWindow : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMargin = 12;
    static constexpr QSize kButtonSize{100, 28};

    void reject() override {}

protected:
    void showEvent(QShowEvent* event) override;
    SessionEndWindow(const char* name, const QString& header, const QFont& headerFont,
                     const QFont& reasonFont, QSize size, QWidget* parent);
    QPushButton* addButton(const QString& caption, const char* name);
    // The load: the translation pass, then the reason, which is the server's report and no caption.
    void load(const QString& reason, FormTranslator* translator);

private:
    QTextEdit* m_lblErr;
    QHBoxLayout* m_buttons;
};

// frmSessionBounce: the session was taken over; take it back or end.
class SessionBounceWindow : public SessionEndWindow
{
    Q_OBJECT
public:
    explicit SessionBounceWindow(const QString& reason, FormTranslator* translator = nullptr,
                                 QWidget* parent = nullptr);
    QPushButton* reconnectButton() const { return m_cmdReconnect; }
    QPushButton* closeButton() const { return m_cmdClose; }

private:
    QPushButton* m_cmdReconnect;
    QPushButton* m_cmdClose;
};

// frmAccessDenied: the server refused the login; "Close" is the only way on, and it ends the
// program.
class AccessDeniedWindow : public SessionEndWindow
{
    Q_OBJECT
public:
    static constexpr QSize kSize{306, 321};

    explicit AccessDeniedWindow(const QString& reason, FormTranslator* translator = nullptr,
                                QWidget* parent = nullptr);
    QPushButton* closeButton() const { return m_cmdClose; }

private:
    QPushButton* m_cmdClose;
};

// The connection's windows as widgets, answering through the host window. Each window's load
// hands it to the translator. The local profile window reaches the host window's messaging side
// through profileHost.
class WidgetConnectionWindows final : public ConnectionWindows
{
public:
    WidgetConnectionWindows(AppState& state, ProfileHost& profileHost, FormTranslator* translator = nullptr);
    ~WidgetConnectionWindows() override;
    void setHost(HostWindow* host) { m_host = host; }
    // The login window that the host window's load step unloads.
    void setLoginWindow(QWidget* window) { m_loginWindow = window; }
    // A shown window that stands in for the host window, whose menu opens the local profile
    // window centred on it. Without one the profile window comes up where the never-shown host
    // window stands: in the middle of the screen.
    void setOwner(QWidget* owner) { m_owner = owner; }

    void showWarning(const QString& text) override;
    void closeWarning() override;
    void showSessionBounce(const QString& reason) override;
    void showAccessDenied(const QString& reason) override;
    void closeLoginWindow() override;
    void showCitrix() override;
    void showLocalProfile() override;

    WarningWindow* warning() const { return m_warning; }
    SessionBounceWindow* sessionBounce() const { return m_sessionBounce; }
    frmCitrix* citrix() const { return m_citrix; }

    // The console tray's mMaximize_Click, which the Citrix window calls on activation; until
    // the tray is there, activating the Citrix window only minimises it again.
    std::function<void()> mMaximize_Click;

private:
    AppState& m_state;
    ProfileHost& m_profileHost;
    FormTranslator* m_translator;
    // A window may outlive the host window it answers to (a restart makes a new one).
    QPointer<HostWindow> m_host;
    QPointer<WarningWindow> m_warning;
    QPointer<SessionBounceWindow> m_sessionBounce;
    QPointer<QWidget> m_loginWindow;
    QPointer<QWidget> m_owner;
    QPointer<frmCitrix> m_citrix;
    QPointer<frmLocalProfile> m_localProfile;
};
