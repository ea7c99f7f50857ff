#include "console/ui/windoworder.h"

#include "console/ui/typingbox.h"

#include <QApplication>
#include <QPointer>
#include <QScopedValueRollback>
#include <QThread>
#include <QWidget>
#include <qpa/qwindowsysteminterface_p.h>

#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

// The program's windows that the operator opened: those that came up as the window system's input
// of theirs (a press, a key, the keyboard's menu) was handled, in the event loop it came in, at once
// or once a question it asked or a menu it opened was answered. A window the program brings up by
// itself (the SIP settings at a first start, say, or a box that comes while the operator's question
// is up) is not theirs. Qt takes one handler of the window system's events: every window order
// shares this one.
class OperatorsWindows final : public QObject, private QWindowSystemEventHandler
{
public:
    OperatorsWindows()
    {
        QWindowSystemInterfacePrivate::installWindowSystemEventHandler(this);
        qApp->installEventFilter(this);
    }
    ~OperatorsWindows() override { qApp->removeEventFilter(this); }

    static std::shared_ptr<OperatorsWindows> shared()
    {
        static std::weak_ptr<OperatorsWindows> s_shared;
        std::shared_ptr<OperatorsWindows> windows = s_shared.lock();
        if (!windows) {
            windows = std::make_shared<OperatorsWindows>();
            s_shared = windows;
        }
        return windows;
    }

    bool opened(const QWidget& window) const
    {
        return std::any_of(m_opened.begin(), m_opened.end(),
                           [&](const QPointer<QWidget>& w) { return w == &window; });
    }

protected:
    // A window shown again is of whoever shows it now; one shown by the window system (restored
    // from the taskbar) stays whose it was.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || event->spontaneous() || !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow())
            return false;
        std::erase_if(m_opened, [&](const QPointer<QWidget>& w) { return !w || w == window; });
        if (m_inputAt == loopLevel())
            m_opened.emplace_back(window);
        return false;
    }

private:
    bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent* event) override
    {
        const bool input = (event->type & QWindowSystemInterfacePrivate::UserInputEvent) != 0;
        const QScopedValueRollback inputAt(m_inputAt, input ? std::optional(loopLevel()) : m_inputAt);
        return QWindowSystemEventHandler::sendEvent(event);
    }

    static int loopLevel() { return QThread::currentThread()->loopLevel(); }

    // The event-loop level of the input being handled, none while none is.
    std::optional<int> m_inputAt;
    std::vector<QPointer<QWidget>> m_opened;
};

namespace {

// Where a window of the program stays once the console is raised, from the bottom up.
enum class Layer
{
    // Under the console, as the raise leaves it.
    Under,
    // The program's open dialogs and tool windows, with an owner or without: a window manager
    // keeps them above the console.
    Dialog,
    // Every modal box.
    Modal,
    // Open menus and lists: override-redirect windows that no window manager keeps anywhere, so
    // any raise of the console covers them while they still take the pointer.
    Popup
};

Layer layerOf(const QWidget& top, const QWidget& console)
{
    if (&top == &console || !top.isVisible())
        return Layer::Under;
    const Qt::WindowType type = top.windowType();
    if (type == Qt::Popup)
        return Layer::Popup;
    if (top.isModal())
        return Layer::Modal;
    return type == Qt::Dialog || type == Qt::Tool || type == Qt::Sheet ? Layer::Dialog : Layer::Under;
}

// How many of the program's windows a window was opened from: a sub-menu, or the list of a box in
// a menu, goes above the menu it came from.
int openedFrom(const QWidget& top)
{
    int depth = 0;
    for (const QWidget* owner = top.parentWidget(); owner; owner = owner->window()->parentWidget())
        ++depth;
    return depth;
}

// A modal window that takes the console's input: one modal to the whole program, or to a window
// of the console's own.
bool blocks(const QWidget& modal, const QWidget& console)
{
    if (modal.windowModality() == Qt::ApplicationModal)
        return true;
    for (const QWidget* owner = modal.parentWidget(); owner; owner = owner->parentWidget())
        if (owner->window() == &console)
            return true;
    return false;
}

} // namespace

DesktopWindowOrder::DesktopWindowOrder() : m_operators(OperatorsWindows::shared()) {}

DesktopWindowOrder::~DesktopWindowOrder() = default;

void DesktopWindowOrder::raiseOnce(QWidget& window)
{
    window.raise();
    // Where no window manager keeps dialogs above their owner, the raise alone would bury the
    // program's open dialogs, boxes and menus under the console: the operator would see a console
    // that ignores clicks, and a click where a buried menu item lies would choose it. They go back
    // on top in their own order in the same batch of requests, before anything is drawn: the modal
    // box that takes the input last of the boxes, and the menu that takes the pointer last of all.
    QWidget* modal = QApplication::activeModalWidget();
    const QWidget* popup = QApplication::activePopupWidget();
    struct Above
    {
        QWidget* window;
        Layer layer;
        bool active;
        int depth;
    };
    std::vector<Above> above;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        const Layer layer = layerOf(*top, window);
        if (layer != Layer::Under)
            above.push_back({top, layer, top == modal || top == popup, openedFrom(*top)});
    }
    std::sort(above.begin(), above.end(), [](const Above& a, const Above& b) {
        return std::tie(a.layer, a.active, a.depth) < std::tie(b.layer, b.active, b.depth);
    });
    for (const Above& a : above)
        a.window->raise();
    // The keyboard goes to the console, or to the box that takes its input; a dialog of the
    // program's own that the operator opened, or is typing in, keeps it from its opening, so that
    // no key of theirs is lost. One the program brought up by itself keeps it only once typed in.
    QWidget* active = QApplication::activeWindow();
    const bool operatorsAbove = active && layerOf(*active, window) != Layer::Under &&
                                (m_operators->opened(*active) ||
                                 (active->focusWidget() && typing_box::holdsTyping(*active->focusWidget())));
    QWidget* keyboard = modal && blocks(*modal, window) ? modal : operatorsAbove ? active : &window;
    // Qt waits for the display at every activation: the window that has the keyboard already is
    // left as it is.
    if (keyboard != active)
        keyboard->activateWindow();
}
