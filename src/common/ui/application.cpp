#include "common/ui/application.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

bool cls_application::isAppRunning(const QString& winCaption) const
{
    // Hidden windows count as well, as the console's own host window never shows.
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [&winCaption](const QWidget* window) {
        return window->isWindow() && window->windowTitle().compare(winCaption, Qt::CaseInsensitive) == 0;
    });
}
