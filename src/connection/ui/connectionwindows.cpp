#include "connection/ui/connectionwindows.h"

#include "common/appstate.h"
#include "common/shownpart.h"
#include "connection/hostwindow.h"
#include "connection/serversocket.h"
#include "connection/ui/screencentre.h"
#include "settings/ui/formtranslator.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFormat>
#include <QTextFrame>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QFont designFont(const char* family, double points, bool bold)
{
    QFont font{QString::fromLatin1(family)};
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QLabel* centredLabel(const QString& text, const QFont& font)
{
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // Message texts are shown as they are, never as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

// lblERR: the reason stands in the middle of its area, as on a label, while it fits there. A longer
// one, up to the thousands of characters of a server's text, reads from the top left like a message
// box, broken anywhere along a run without a blank, and scrolls, so that its end and the line saying
// what was left out can be reached.
class ReasonView final : public QTextEdit
{
public:
    explicit ReasonView(const QFont& font)
    {
        setObjectName(QStringLiteral("lblERR"));
        setFont(font);
        setReadOnly(true);
        // The buttons keep the keyboard, as beside a label.
        setFocusPolicy(Qt::NoFocus);
        setFrameShape(QFrame::NoFrame);
        viewport()->setAutoFillBackground(false);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QTextEdit::resizeEvent(event);
        place();
    }

private:
    // Runs as the window is shown, after its load has written the reason in. The room is measured
    // without the top margin an earlier pass gave the text.
    void place()
    {
        QTextDocument& text = *document();
        QTextFrame& root = *text.rootFrame();
        QTextFrameFormat frame = root.frameFormat();
        const qreal margin = text.documentMargin();
        const qreal room = viewport()->height() - (text.size().height() - frame.topMargin() + margin);
        const bool fits = room >= 0;
        QTextBlockFormat block;
        block.setAlignment(fits ? Qt::AlignHCenter : Qt::AlignLeft);
        QTextCursor all(&text);
        all.select(QTextCursor::Document);
        all.mergeBlockFormat(block);
        frame.setTopMargin(fits ? margin + room / 2 : margin);
        root.setFrameFormat(frame);
    }
};

} // namespace

WarningWindow::WarningWindow(const QString& text, std::function<int()> socketState,
                             FormTranslator* translator, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint),
      m_socketState(std::move(socketState))
{
    setWindowTitle(QStringLiteral("Warning !"));
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmWarning"));
    m_lblWarning = centredLabel(QString(), designFont("Trebuchet MS", 9, true));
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

void WarningWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        centreOnScreen(*this);
}

void WarningWindow::closeEvent(QCloseEvent* event)
{
    m_tmrHook.stop();
    QDialog::closeEvent(event);
}

SessionEndWindow::SessionEndWindow(const char* name, const QString& header, const QFont& headerFont,
                                   const QFont& reasonFont, QSize size, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QLatin1String(name));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(size);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    QLabel* lblHeader = centredLabel(header, headerFont);
    lblHeader->setObjectName(QStringLiteral("lblHeader"));
    auto* imgAccessDenied = new QLabel;
    imgAccessDenied->setObjectName(QStringLiteral("imgAccessDenied"));
    imgAccessDenied->setAlignment(Qt::AlignCenter);
    imgAccessDenied->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));
    m_lblErr = new ReasonView(reasonFont);
    layout->addWidget(lblHeader);
    layout->addWidget(imgAccessDenied);
    // The reason takes the room that is left, so the buttons keep to the bottom edge.
    layout->addWidget(m_lblErr, 1);
    m_buttons = new QHBoxLayout;
    m_buttons->addStretch();
    m_buttons->addStretch();
    layout->addLayout(m_buttons);
}

void SessionEndWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        centreOnScreen(*this);
}

QPushButton* SessionEndWindow::addButton(const QString& caption, const char* name)
{
    auto* button = new QPushButton(caption);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(kButtonSize);
    m_buttons->insertWidget(m_buttons->count() - 1, button);
    return button;
}

void SessionEndWindow::load(const QString& reason, FormTranslator* translator)
{
    if (translator)
        translator->process_form(*this);
    m_lblErr->setPlainText(shownText(reason));
}

SessionBounceWindow::SessionBounceWindow(const QString& reason, FormTranslator* translator, QWidget* parent)
    : SessionEndWindow("frmSessionBounce", QStringLiteral("Wendrel ZRV Dovrane"),
                       designFont("Consolas", 12, false), designFont("Consolas", 11.25, false),
                       QSize(306, 250), parent)
{
    m_cmdReconnect = addButton(QStringLiteral("Re-Connect"), "cmdReconnect");
    m_cmdClose = addButton(QStringLiteral("Exit"), "cmdClose");
    load(reason, translator);
}

AccessDeniedWindow::AccessDeniedWindow(const QString& reason, FormTranslator* translator, QWidget* parent)
    : SessionEndWindow("frmAccessDenied", QStringLiteral("Access Denied"),
                       designFont("Trebuchet MS", 12, true), designFont("Trebuchet MS", 9.75, true), kSize,
                       parent)
{
    m_cmdClose = addButton(QStringLiteral("Close"), "cmdClose");
    m_cmdClose->setFont(designFont("Trebuchet MS", 8.25, true));
    load(reason, translator);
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

// Once the display has gone, the connection's windows stay unshown: their reasons are in
// the event log.
void WidgetConnectionWindows::showWarning(const QString& text)
{
    if (m_state.windows_let_go)
        return;
    QPointer<HostWindow> host = m_host;
    m_warning = new WarningWindow(
        text, [host] { return host ? host->socketState() : 0; }, m_translator);
    // The warning is about its host window's connection, and goes with it.
    if (host)
        QObject::connect(host, &QObject::destroyed, m_warning, &QWidget::close);
    m_warning->show();
}

void WidgetConnectionWindows::closeWarning()
{
    if (m_warning && !m_state.windows_let_go)
        m_warning->close();
}

void WidgetConnectionWindows::showSessionBounce(const QString& reason)
{
    if (m_state.windows_let_go)
        return;
    m_sessionBounce = new SessionBounceWindow(reason, m_translator);
    SessionBounceWindow* window = m_sessionBounce;
    QPointer<HostWindow> host = m_host;
    QObject::connect(window->reconnectButton(), &QPushButton::clicked, window, [window, host] {
        window->accept();
        if (host)
            host->sessionBounceReconnect();
    });
    QObject::connect(window->closeButton(), &QPushButton::clicked, window, [window, host] {
        window->accept();
        if (host)
            host->sessionBounceExit();
    });
    window->show();
}

// Shown without waiting for it, so no event loop of its own runs inside the packet dispatcher;
// being modal, it is still the one window that takes input.
void WidgetConnectionWindows::showAccessDenied(const QString& reason)
{
    if (m_state.windows_let_go)
        return;
    auto* window = new AccessDeniedWindow(reason, m_translator);
    QPointer<HostWindow> host = m_host;
    QObject::connect(window->closeButton(), &QPushButton::clicked, window, [window, host] {
        if (host)
            host->accessDeniedClose();
        window->accept();
    });
    window->show();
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
    if (!m_localProfile) {
        m_localProfile = new frmLocalProfile(m_state, m_profileHost, m_translator);
        m_localProfile->adjustSize();
        // Its frame is not known before it is shown, so the window's own area is centred.
        const QRect owner = m_owner && m_owner->isVisible() ? m_owner->frameGeometry()
                                                            : m_localProfile->screen()->availableGeometry();
        QRect area = m_localProfile->rect();
        area.moveCenter(owner.center());
        m_localProfile->setGeometry(area);
    }
    m_localProfile->show();
    m_localProfile->raise();
    m_localProfile->activateWindow();
}
