#include "console/ui/operatorinput.h"

#include "console/ui/heldondisplay.h"
#include "console/ui/xdisplay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>
#include <QWidget>
#include <qpa/qwindowsysteminterface_p.h>

#include <algorithm>
#include <utility>

namespace {

int loopLevel()
{
    return QThread::currentThread()->loopLevel();
}

bool inWindow(QObject* watched, const QWidget& window)
{
    return watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == &window;
}

constexpr quint64 kPhysical = quint64(1) << 32;

// The physical key: X gives its keycode, other platforms their own scan code; a key made up
// without one (a test's, an input method's) has its code only.
quint64 keyOf(const QKeyEvent& key)
{
    return key.nativeScanCode() != 0 ? kPhysical | key.nativeScanCode() : quint64(quint32(key.key()));
}

// Input the platform has queued for Qt to hand on at its next turn, or a press read from the
// display that waits to be queued so.
bool inputQueued()
{
    using Queue = QWindowSystemInterfacePrivate;
    const Queue::EventType kInput[] = {Queue::Mouse, Queue::Wheel, Queue::Key, Queue::ContextMenu};
    return std::any_of(std::begin(kInput), std::end(kInput),
                       [](Queue::EventType type) { return Queue::peekWindowSystemEvent(type) != nullptr; }) ||
           x_display::pressWaiting();
}

} // namespace

OperatorInput::OperatorInput(QWidget& window, std::function<void()> ended)
    : QObject(&window), m_window(window), m_ended(std::move(ended))
{
    m_settleTick.setInterval(kSettleTickMs);
    connect(&m_settleTick, &QTimer::timeout, this, &OperatorInput::settleTick);
    // Buttons and keys released while another program has the input never come back to us.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            return;
        forgetAll();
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
    // The first event back in the loop the input came from: the loops its question or menu ran
    // have returned.
    if (m_settleInItsLoop && loopLevel() <= m_loopLevel) {
        m_settleInItsLoop = false;
        settleLater();
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (inWindow(watched, m_window)) {
            m_buttons = static_cast<QMouseEvent*>(event)->buttons();
            pressed();
        }
        break;
    // A key that is a shortcut is offered as one before, or instead of, its press.
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        if (inWindow(watched, m_window)) {
            m_keys.insert(keyOf(*static_cast<QKeyEvent*>(event)));
            pressed();
        } else if (m_acting) {
            // A key in the input's own menu or box.
            dispatching();
        }
        break;
    // The Menu key's comes ahead of the key's press, which the menu it opens takes.
    case QEvent::ContextMenu:
        if (inWindow(watched, m_window))
            pressed();
        break;
    // Wherever they land: a press may open a menu or box that takes its release. A release on the
    // window starts what the press did not, as a button's click does on its release.
    case QEvent::MouseButtonRelease:
        if (m_acting || inWindow(watched, m_window)) {
            pressed();
            m_buttons = static_cast<QMouseEvent*>(event)->buttons();
            released();
        }
        break;
    case QEvent::KeyRelease:
        if (const auto* key = static_cast<QKeyEvent*>(event); m_acting && !key->isAutoRepeat()) {
            // Without a physical key there is no telling which code it went down under.
            if (key->nativeScanCode() != 0)
                m_keys.remove(keyOf(*key));
            else
                m_keys.removeIf([](quint64 down) { return (down & kPhysical) == 0; });
            dispatching();
            released();
        }
        break;
    case QEvent::Show:
        // A modal dialog that the input's own events opened is part of it until it closes.
        if (m_acting && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && widget->isModal())
                (m_dispatching ? m_dialogs : m_othersDialogs).emplace_back(widget);
        }
        break;
    default:
        break;
    }
    return false;
}

void OperatorInput::dispatching()
{
    m_dispatchLevel = m_dispatching ? std::min(m_dispatchLevel, loopLevel()) : loopLevel();
    m_dispatching = true;
    // Over once the loop the event came in runs on: one its handler opened leaves it going. Where
    // the queued look comes within such a loop, the settle tick looks again.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (loopLevel() <= m_dispatchLevel)
                m_dispatching = false;
        },
        Qt::QueuedConnection);
}

void OperatorInput::pressed()
{
    ++m_inputSeen;
    dispatching();
    if (m_acting)
        return;
    m_acting = true;
    m_loopLevel = loopLevel();
    m_dialogs.clear();
    m_othersDialogs.clear();
    m_allUpSince.reset();
    m_settleTick.start();
}

// Every event the display sent before this release has reached us: what it holds now is current.
void OperatorInput::released()
{
    ++m_inputSeen;
    if (const std::optional<HeldOnDisplay> held = HeldOnDisplay::now(); held && !held->buttons && !held->keys)
        forgetAll();
    settleLater();
}

void OperatorInput::forgetAll()
{
    m_buttons = Qt::NoButton;
    m_keys.clear();
}

// The release is handled after this filter has seen it: what it starts is looked at once it has
// returned to the event loop.
void OperatorInput::settleLater()
{
    QMetaObject::invokeMethod(this, &OperatorInput::settle, Qt::QueuedConnection);
}

bool OperatorInput::acting() const
{
    return underWay() || inputQueued();
}

bool OperatorInput::underWay() const
{
    return m_acting && going();
}

bool OperatorInput::going() const
{
    // A press not yet released, or a question, menu or dialog of the input's that still runs its
    // own event loop or is still up. A loop run while someone else's box is up is that box's.
    return m_buttons != Qt::NoButton || !m_keys.isEmpty() || anyUp(m_dialogs) ||
           (loopLevel() > m_loopLevel && !anyUp(m_othersDialogs));
}

bool OperatorInput::anyUp(const std::vector<QPointer<QWidget>>& windows) const
{
    return std::any_of(windows.begin(), windows.end(),
                       [](const QPointer<QWidget>& d) { return d && d->isVisible(); });
}

// A release the display has had, that never reached us (another program grabbed the keyboard,
// say), lets go here.
void OperatorInput::settleTick()
{
    if (loopLevel() <= m_dispatchLevel)
        m_dispatching = false;
    // Only a button or key still down here has a release to miss; a question, menu or dialog of
    // the input's is waited for without asking the display.
    const bool anythingDown = m_buttons != Qt::NoButton || !m_keys.isEmpty();
    const std::optional<HeldOnDisplay> held = anythingDown ? HeldOnDisplay::now() : std::nullopt;
    if (!held || held->buttons || held->keys)
        m_allUpSince.reset();
    else if (m_allUpSince == m_inputSeen)
        forgetAll();
    else
        m_allUpSince = m_inputSeen;
    settle();
}

void OperatorInput::settle()
{
    if (!m_acting)
        return;
    if (going()) {
        m_settleInItsLoop = m_buttons == Qt::NoButton && m_keys.isEmpty() && !anyUp(m_dialogs);
        return;
    }
    m_acting = false;
    m_settleInItsLoop = false;
    m_dispatching = false;
    m_dialogs.clear();
    m_othersDialogs.clear();
    m_settleTick.stop();
    m_ended();
}
