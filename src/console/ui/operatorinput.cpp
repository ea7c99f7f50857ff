#include "console/ui/operatorinput.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>
#include <QWidget>

#include <algorithm>

namespace {

int loopLevel()
{
    return QThread::currentThread()->loopLevel();
}

} // namespace

OperatorInput::OperatorInput(QWidget& window) : QObject(&window), m_window(window)
{
    m_settleTick.setInterval(kSettleTickMs);
    connect(&m_settleTick, &QTimer::timeout, this, &OperatorInput::settle);
    // Buttons and keys released while another program has the input never come back to us.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            return;
        m_buttons = Qt::NoButton;
        m_keys.clear();
        settleLater();
    });
    qApp->installEventFilter(this);
}

OperatorInput::~OperatorInput()
{
    qApp->removeEventFilter(this);
}

bool OperatorInput::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == &m_window) {
            m_buttons = static_cast<QMouseEvent*>(event)->buttons();
            pressed();
        }
        break;
    case QEvent::KeyPress:
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == &m_window) {
            m_keys.insert(static_cast<QKeyEvent*>(event)->key());
            pressed();
        }
        break;
    // Wherever they land: a press may open a menu or box that takes its release.
    case QEvent::MouseButtonRelease:
        if (m_acting) {
            m_buttons = static_cast<QMouseEvent*>(event)->buttons();
            settleLater();
        }
        break;
    case QEvent::KeyRelease:
        if (m_acting && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
            m_keys.remove(static_cast<QKeyEvent*>(event)->key());
            settleLater();
        }
        break;
    case QEvent::Show:
        // A modal dialog that the input opened is part of it until it closes.
        if (m_acting && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && widget->isModal())
                m_dialogs.emplace_back(widget);
        }
        break;
    default:
        break;
    }
    return false;
}

void OperatorInput::pressed()
{
    if (m_acting)
        return;
    m_acting = true;
    m_loopLevel = loopLevel();
    m_dialogs.clear();
}

// The release is handled after this filter has seen it: what it starts is looked at once it has
// returned to the event loop.
void OperatorInput::settleLater()
{
    QMetaObject::invokeMethod(this, &OperatorInput::settle, Qt::QueuedConnection);
}

bool OperatorInput::acting() const
{
    return m_acting && going();
}

bool OperatorInput::going() const
{
    // A press not yet released, or a question, menu or dialog of the input's that still runs its
    // own event loop or is still up.
    return m_buttons != Qt::NoButton || !m_keys.isEmpty() || loopLevel() > m_loopLevel ||
           std::any_of(m_dialogs.begin(), m_dialogs.end(),
                       [](const QPointer<QWidget>& d) { return d && d->isVisible(); });
}

void OperatorInput::settle()
{
    if (!m_acting)
        return;
    m_settleTick.stop();
    if (!going()) {
        m_acting = false;
        m_dialogs.clear();
        return;
    }
    // Its release settles it again.
    if (m_buttons == Qt::NoButton && m_keys.isEmpty())
        m_settleTick.start();
}
