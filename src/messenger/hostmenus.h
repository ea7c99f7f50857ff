#pragma once

#include <QStringView>

#include <span>
#include <variant>

class HostMessenger;
class HostWindow;

// The hidden host window's menu bar and toolbar as they were designed: captions, shortcuts,
// tooltips, keys and item names, and what choosing each runs. HostMessenger holds the ticks, the
// changed captions and the button states under these names and keys; a view builds its menus and
// buttons from these tables and shows what HostMessenger holds.
namespace hostmenus {

// What choosing an item runs: nothing, a handler of the messaging side (an item of a control
// array passes its index), or a handler of the host window itself.
using Click = std::variant<std::monostate, void (HostMessenger::*)(), void (HostMessenger::*)(int),
                           void (HostWindow::*)()>;

struct MenuItem
{
    // 0 a menu of the menu bar, 1 an item of it, 2 an item of a submenu of level 1 and so on. An
    // item followed by items of a deeper level is a submenu.
    int level;
    // The control's name; an item of a control array carries its index, "mnu_idle_time(3)".
    const char* name;
    // "&" precedes the access key; "-" makes a separator.
    const char* caption;
    // The item shows a tick, HostMessenger::ticked(name).
    bool ticks = false;
    Click click = {};
    // The index an array item passes to its handler.
    int index = 0;
    // In portable text, "Ctrl+N"; empty for none.
    const char* shortcut = "";
    bool visible = true;
};

// Every menu and item of the menu bar, in menu order.
std::span<const MenuItem> menuBar();
// The item of that name; null for none.
const MenuItem* findItem(QStringView name);

struct ToolbarButton
{
    // Empty for a separator.
    const char* key;
    const char* caption;
    // Empty for none.
    const char* tooltip;
    // What a click runs before the toolbars are refreshed; null where it runs nothing.
    void (HostMessenger::*click)() = nullptr;
    // The button carries the drop-down of manageMenu().
    bool dropDown = false;
};

// Buttons 1 to 19 of tbrMain: element i - 1 is button i.
std::span<const ToolbarButton> toolbar();
// The button of that key; null for none.
const ToolbarButton* findButton(QStringView key);

struct DropDownItem
{
    const char* key;
    const char* caption;
};

// The items of the "manage" button's drop-down.
std::span<const DropDownItem> manageMenu();

} // namespace hostmenus
