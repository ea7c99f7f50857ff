#include "console/ui/windoworder.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

// A window that a window manager keeps above the console: the program's open dialogs and tool
// windows, with an owner or without, and every modal box.
bool keptAbove(const QWidget& top, const QWidget& console)
{
    if (&top == &console || !top.isVisible())
        return false;
    const Qt::WindowType type = top.windowType();
    return top.isModal() || type == Qt::Dialog || type == Qt::Tool || type == Qt::Sheet;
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
    // program's open dialogs and boxes under the console, and the operator would see a console
    // that ignores clicks: they go back on top, modal ones last, and one that takes the console's
    // input keeps the focus.
    std::vector<QWidget*> above;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (keptAbove(*top, window))
            above.push_back(top);
    std::stable_partition(above.begin(), above.end(), [](const QWidget* w) { return !w->isModal(); });
    for (QWidget* w : above)
        w->raise();
    QWidget* modal = QApplication::activeModalWidget();
    (modal && blocks(*modal, window) ? modal : &window)->activateWindow();
}
