/*
 * Turns a list of menu items into actions in the same order; separators are returned as well, so
 * an action's index is also the index of its item.
 */
#include "common/ui/popupmenuview.h"

#include <QAction>
#include <QMenu>

std::vector<QAction*> fillPopupMenu(QMenu& menu, const std::vector<PopupMenu::Item>& items)
{
    std::vector<QAction*> actions;
    for (const PopupMenu::Item& item : items) {
        QAction* action = item.caption.isEmpty() ? menu.addSeparator() : menu.addAction(item.caption);
        action->setEnabled(item.enabled);
        if (item.checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        if (item.defaultItem)
            menu.setDefaultAction(action);
        actions.push_back(action);
    }
    return actions;
}
