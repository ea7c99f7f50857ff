#pragma once

#include "common/popupmenu.h"

#include <vector>

class QAction;
class QMenu;

// Puts a pop-up menu's items on a menu, one action each in order (an empty caption a
// separator), with their enabled, checked and default states; returns the actions.
std::vector<QAction*> fillPopupMenu(QMenu& menu, const std::vector<PopupMenu::Item>& items);
