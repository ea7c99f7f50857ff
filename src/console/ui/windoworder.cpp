#include "console/ui/windoworder.h"

#include "console/ui/typingbox.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <tuple>
#include <vector>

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
    // program's own that the operator is typing in keeps it, so that no key of theirs is lost.
    QWidget* active = QApplication::activeWindow();
    const bool typingAbove = active && layerOf(*active, window) != Layer::Under && active->focusWidget() &&
                             typing_box::holdsTyping(*active->focusWidget());
    (modal && blocks(*modal, window) ? modal : typingAbove ? active : &window)->activateWindow();
}
