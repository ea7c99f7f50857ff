#include "connection/ui/connectionwindows.h"

#include "common/appstate.h"
#include "common/prompt.h"
#include "connection/hostwindow.h"
#include "connection/serversocket.h"
#include "settings/ui/formtranslator.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QLabel* centredLabel(const QString& text, const QString& family, double points, bool bold)
{
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // Message texts are shown as they are, never as rich text.
    label->setTextFormat(Qt::PlainText);
    QFont font(family);
    font.setPointSizeF(points);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

} // namespace

WarningWindow::WarningWindow(const QString& text, std::function<int()> socketState,
                             FormTranslator* translator, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint),
      m_socketState(std::move(socketState))
{
    setWindowTitle(QStringLiteral("Warning !"));
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmWarning"));
    m_lblWarning = centredLabel(QString(), QStringLiteral("Trebuchet MS"), 9, true);
    m_lblWarning->setObjectName(QStringLiteral("lblWarning"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lblWarning);
    resize(400, 100);
    // The warning text comes after the translation pass: it is the program's report, not a caption.
    if (translator)
        translator->process_form(*this);
    m_lblWarning->setText(text);
    m_tmrHook.setInterval(1000);
    connect(&m_tmrHook, &QTimer::timeout, this, &WarningWindow::checkSocket);
    m_tmrHook.start();
}

QString WarningWindow::text() const
{
    return m_lblWarning->text();
}

void WarningWindow::checkSocket()
{
    if (m_socketState && m_socketState() == ServerSocket::Connected) {
        m_tmrHook.stop();
        close();
    }
}

void WarningWindow::closeEvent(QCloseEvent* event)
{
    m_tmrHook.stop();
    QDialog::closeEvent(event);
}

SessionBounceWindow::SessionBounceWindow(const QString& reason, FormTranslator* translator, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSessionBounce"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    QLabel* header =
        centredLabel(QStringLiteral("Wendrel ZRV Dovrane"), QStringLiteral("Consolas"), 12, false);
    header->setObjectName(QStringLiteral("lblHeader"));
    QLabel* lblErr = centredLabel(QString(), QStringLiteral("Consolas"), 11.25, false);
    lblErr->setObjectName(QStringLiteral("lblERR"));
    layout->addWidget(header);
    layout->addWidget(lblErr);
    auto* buttons = new QHBoxLayout;
    m_cmdReconnect = new QPushButton(QStringLiteral("Re-Connect"));
    m_cmdReconnect->setObjectName(QStringLiteral("cmdReconnect"));
    m_cmdClose = new QPushButton(QStringLiteral("Exit"));
    m_cmdClose->setObjectName(QStringLiteral("cmdClose"));
    buttons->addWidget(m_cmdReconnect);
    buttons->addWidget(m_cmdClose);
    layout->addLayout(buttons);
    resize(306, 250);
    if (translator)
        translator->process_form(*this);
    lblErr->setText(reason);
}

WidgetConnectionWindows::WidgetConnectionWindows(AppState& state, ProfileHost& profileHost,
                                                 FormTranslator* translator)
    : m_state(state), m_profileHost(profileHost), m_translator(translator)
{
}

WidgetConnectionWindows::~WidgetConnectionWindows()
{
    delete m_citrix;
    delete m_localProfile;
}

void WidgetConnectionWindows::showWarning(const QString& text)
{
    HostWindow* host = m_host;
    m_warning = new WarningWindow(
        text, [host] { return host ? host->socketState() : 0; }, m_translator);
    m_warning->show();
}

void WidgetConnectionWindows::closeWarning()
{
    if (m_warning)
        m_warning->close();
}

void WidgetConnectionWindows::showSessionBounce(const QString& reason)
{
    m_sessionBounce = new SessionBounceWindow(reason, m_translator);
    SessionBounceWindow* window = m_sessionBounce;
    HostWindow* host = m_host;
    QObject::connect(window->reconnectButton(), &QPushButton::clicked, window, [window, host] {
        window->close();
        if (host)
            host->sessionBounceReconnect();
    });
    QObject::connect(window->closeButton(), &QPushButton::clicked, window, [window, host] {
        window->close();
        if (host)
            host->sessionBounceExit();
    });
    window->show();
}

// Asked once the dispatcher has returned, so the box's own event loop never runs inside it.
void WidgetConnectionWindows::showAccessDenied(const QString& reason)
{
    HostWindow* host = m_host;
    Prompt* prompt = m_state.prompt;
    QTimer::singleShot(0, [prompt, host, reason] {
        prompt->ask(Prompt::Icon::Critical, QStringLiteral("Access Denied"), reason, Prompt::Buttons::Ok);
        if (host)
            host->accessDeniedClose();
    });
}

// Unloaded, not closed: a close goes through the login face's reject, which ignores it, and a
// window left behind would show the credentials and its Cancel could still end the program.
void WidgetConnectionWindows::closeLoginWindow()
{
    if (!m_loginWindow)
        return;
    m_loginWindow->hide();
    m_loginWindow->deleteLater();
}

void WidgetConnectionWindows::showCitrix()
{
    if (!m_citrix) {
        m_citrix = new frmCitrix(m_state, [this] {
            if (mMaximize_Click)
                mMaximize_Click();
        });
        if (m_translator)
            m_translator->process_form(*m_citrix);
    }
    m_citrix->show();
}

void WidgetConnectionWindows::showLocalProfile()
{
    if (!m_localProfile)
        m_localProfile = new frmLocalProfile(m_state, m_profileHost, m_translator);
    m_localProfile->show();
    m_localProfile->raise();
    m_localProfile->activateWindow();
}
