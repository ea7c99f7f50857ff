#pragma once

#include <QString>

#include <vector>

// Every pop-up menu goes through a PopupMenu: it shows at the mouse, waits for the choice with
// events running, and returns the chosen item. The console shows real menus; tests script the
// choice and read what was offered.
class PopupMenu
{
public:
    struct Item
    {
        // Empty for a separator.
        QString caption;
        bool enabled = true;
        bool checked = false;
        // Shown bold, as the menu's default item.
        bool defaultItem = false;
    };

    virtual ~PopupMenu() = default;
    // The index of the chosen item, or -1 when the menu was dismissed.
    virtual int popup(const QString& menuName, const std::vector<Item>& items) = 0;
};
