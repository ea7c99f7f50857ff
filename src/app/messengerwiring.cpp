/*
 * Finds the console's toolbar by object name and checks or unchecks two of its buttons to match
 * the caller's flags. A console without that toolbar gives false, as a null console does.
 */
#include "app/messengerwiring.h"

#include <QAction>
#include <QToolBar>
#include <QWidget>

bool setConsoleOptionButtons(QWidget* console, bool idlemode, bool autopopup)
{
    QToolBar* toolbar = console ? console->findChild<QToolBar*>(QStringLiteral("tbrMain")) : nullptr;
    if (!toolbar)
        return false;
    for (QAction* button : toolbar->actions()) {
        if (button->objectName() == QLatin1String("idlemode"))
            button->setChecked(idlemode);
        else if (button->objectName() == QLatin1String("autopopup"))
            button->setChecked(autopopup);
    }
    toolbar->update();
    return true;
}
