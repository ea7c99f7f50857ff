/*
 * Holds the host window's menu bar, toolbar and drop-down entries as constant tables and hands out
 * read-only views of them. Small builder functions fill the menu entries by position, so the big
 * table reads like the menu itself, with the level numbers alone making the hierarchy. The two
 * lookups walk a table from the front and return a pointer into it, or null, and such a pointer
 * stays valid for the whole run. The tables are never written to: HostMessenger keeps the ticks,
 * changed captions and button states apart, and finds them again by the names and keys used here.
 */
#include "messenger/hostmenus.h"

#include "connection/hostwindow.h"
#include "messenger/hostmessenger.h"

#include <algorithm>

namespace hostmenus {
namespace {

using M = HostMessenger;
using W = HostWindow;

// The fields left out keep their defaults: no tick, no handler, no shortcut, visible. Nothing in
// the entry marks it as a submenu; only the deeper levels that follow it in the table do.
MenuItem menu(int level, const char* name, const char* caption)
{
    return {level, name, caption};
}

// Separators carry names like other items, so findItem can find them too.
MenuItem separator(int level, const char* name, bool visible = true)
{
    // The fields are filled by position, so each one before visible has to be written out to reach
    // it. A new MenuItem field put in between would shift the values here and in the builders
    // below.
    return {level, name, "-", false, {}, 0, "", visible};
}

// The type of the pointer picks the alternative in Click, so a handler of the messaging side and
// one of the host window go through the same parameter; {} leaves the item without a handler.
MenuItem command(int level, const char* name, const char* caption, Click click, const char* shortcut = "")
{
    return {level, name, caption, false, click, 0, shortcut};
}

// The flag only says that the item can show a tick. Whether it does is asked from HostMessenger
// under the same name, so a name changed here alone loses its tick without any error.
MenuItem ticked(int level, const char* name, const char* caption, Click click)
{
    return {level, name, caption, true, click};
}

// The index is given twice, inside the name and as a number, and the two must agree: the click
// passes the number, while HostMessenger sets the tick under a name it builds from the number.
// "mnu_idle_time(3)" with index 4 would run choice 4 and tick another line.
MenuItem choice(int level, const char* name, int index, const char* caption, void (M::*click)(int))
{
    return {level, name, caption, true, click, index};
}

// The order is part of the data, because an item belongs to the nearest earlier item of a lower
// level. For example "mnu_lw" at level 1 holds "mnu_lw_red_notify" at level 2, whose three items
// are at level 3; "mnu_lw_mngr_maximised" at level 2 then goes back to "mnu_lw". The array items
// must run from 0 without gaps and match kIdleItems (11) and kPopupPositions (5) in
// hostmessenger.cpp.
const MenuItem kMenuBar[] = {
    menu(0, "mnu_file", "&File"),
    command(1, "mnu_file_new_message", "&New Message", &M::mnu_file_new_message_Click, "Ctrl+N"),
    // My Contacts and My Groups call show_contacts and show_groups, which do nothing.
    command(1, "my_contacts", "My &Contacts", {}, "Ctrl+C"),
    command(1, "my_groups", "My &Groups", {}, "Ctrl+G"),
    separator(1, "file_bar1"),
    command(1, "mnu_archive_export", "&Export Messages to Archive Database", &W::mnu_archive_export_Click),
    command(1, "mnu_archive_import", "&Import Messages from Archive Database", &W::mnu_archive_import_Click),
    separator(1, "file_bar2"),
    command(1, "exit_app", "E&xit", &W::exit_app_Click),

    menu(0, "mnu_edit", "&Edit"),
    command(1, "mnu_auto_phrase", "Auto &Text", &W::mnu_auto_phrase_Click),

    menu(0, "menu_view", "&View"),
    choice(1, "mnu_switch(0)", 0, "Address Books List", &M::mnu_switch_Click),
    choice(1, "mnu_switch(1)", 1, "Address Books Tree", &M::mnu_switch_Click),
    separator(1, "line_4", false),

    menu(0, "messages_view", "&Settings"),
    menu(1, "idle_time_use", "&Idle Time Auto Logoff"),
    choice(2, "mnu_idle_time(0)", 0, "Off", &M::mnu_idle_time_Click),
    choice(2, "mnu_idle_time(1)", 1, "5 minutes", &M::mnu_idle_time_Click),
    choice(2, "mnu_idle_time(2)", 2, "10 minutes", &M::mnu_idle_time_Click),
    choice(2, "mnu_idle_time(3)", 3, "15 minutes", &M::mnu_idle_time_Click),
    choice(2, "mnu_idle_time(4)", 4, "20 minutes", &M::mnu_idle_time_Click),
    choice(2, "mnu_idle_time(5)", 5, "25 minutes", &M::mnu_idle_time_Click),
    choice(2, "mnu_idle_time(6)", 6, "30 minutes", &M::mnu_idle_time_Click),
    choice(2, "mnu_idle_time(7)", 7, "1 hours", &M::mnu_idle_time_Click),
    choice(2, "mnu_idle_time(8)", 8, "2 hours", &M::mnu_idle_time_Click),
    choice(2, "mnu_idle_time(9)", 9, "3 hours", &M::mnu_idle_time_Click),
    choice(2, "mnu_idle_time(10)", 10, "4 hours", &M::mnu_idle_time_Click),
    menu(1, "mnu_newmsg_popup", "&Alert Message Position"),
    choice(2, "mnu_newmsg_popup_position(0)", 0, "Top Left", &M::mnu_newmsg_popup_position_Click),
    choice(2, "mnu_newmsg_popup_position(1)", 1, "Top Right", &M::mnu_newmsg_popup_position_Click),
    choice(2, "mnu_newmsg_popup_position(2)", 2, "Center", &M::mnu_newmsg_popup_position_Click),
    choice(2, "mnu_newmsg_popup_position(3)", 3, "Bottom Left", &M::mnu_newmsg_popup_position_Click),
    choice(2, "mnu_newmsg_popup_position(4)", 4, "Bottom Right", &M::mnu_newmsg_popup_position_Click),

    menu(0, "file_accessability", "&Preferences"),
    ticked(1, "mnu_settings_autosign", "&Auto-signiture on SMS", &M::mnu_settings_autosign_Click),
    separator(1, "settings_bar_1"),
    ticked(1, "mnu_left_handed", "&Left Handed", &M::mnu_left_handed_Click),
    ticked(1, "mnu_right_handed", "&Right Handed", &M::mnu_right_handed_Click),
    ticked(1, "mnu_highlight_online_users", "&Highlight Online Users", &M::mnu_highlight_online_users_Click),
    separator(1, "pref_bar4"),
    ticked(1, "mnu_remember_me", "&Remember Me", &M::mnu_remember_me_Click),
    separator(1, "pref_bar1"),
    ticked(1, "mnu_quite_preferred", "I Prefer Quiet Message Notification", &M::mnu_quite_preferred_Click),
    ticked(1, "mnu_minimised_preferred", "I Prefer to be &Minimised", &M::mnu_minimised_preferred_Click),
    separator(1, "pref_bar2"),
    menu(1, "audio_notification", "Audio &Notification"),
    ticked(2, "mnu_talking_messages", "&Talking messages", &M::mnu_talking_messages_Click),
    command(2, "mnu_select_sound_file", "&Select sound  file", &M::mnu_select_sound_file_Click),
    ticked(2, "mnu_play_audio_notify", "&Play when new messages arrives", &M::mnu_play_audio_notify_Click),
    // The settings dialog keeps this setting through the tick; the item has no handler.
    ticked(2, "mnu_lw_red_play_audio_silent_mode", "&Play when in Silent Mode", {}),
    separator(1, "pref_bar3"),
    menu(1, "mnu_lw", "&Lone Worker Alerting"),
    menu(2, "mnu_lw_red_notify", "&Red Alert Audio Notify"),
    command(3, "mnu_lw_red_select_audio", "&Select sound file", &M::mnu_lw_red_select_audio_Click),
    ticked(3, "mnu_lw_red_play_audio", "&Play when alert arrives", &M::mnu_lw_red_play_audio_Click),
    ticked(3, "mnu_lw_play_unmanaged", "&Play while cases are unmanaged", &M::mnu_lw_play_unmanaged_Click),
    menu(2, "mnu_lw_amber_notify", "&Amber Alert Audio Notify"),
    command(3, "mnu_lw_amber_select_audio", "&Select sound file", &M::mnu_lw_amber_select_audio_Click),
    ticked(3, "mnu_lw_amber_play_audio", "&Play when alert arrives", &M::mnu_lw_amber_play_audio_Click),
    ticked(2, "mnu_lw_mngr_maximised", "Dovrane Maximised", &M::mnu_lw_mngr_maximised_Click),
    ticked(2, "mnu_lw_mngr_descending", "Descending Sort Order", &M::mnu_lw_mngr_descending_Click),

    menu(0, "mnu_tools", "&Tools"),
    command(1, "local_profile", "&Local User Profile", &W::local_profile_Click, "Ctrl+L"),

    menu(0, "mnu_help", "&Help"),
    command(1, "wemb_online", "&Corvane Systems online", &W::wemb_online_Click),
    command(1, "help_about", "&About Client Parlex", &W::help_about_Click),
};

// "groups" and "mycontacts" call show_groups and show_contacts, which do nothing; "find" and
// "manage" run nothing.
constexpr ToolbarButton kToolbar[] = {
    {"new", "New ", "Creat a new message", &M::mnu_file_new_message_Click},
    {"", "", ""},
    {"autosign", "Auto Sign", "Set auto-signature for SMS messages", &M::mnu_settings_autosign_Click},
    {"find", "Search", "Search for message"},
    {"silent", "Quiet Mode", "Enable / Disable Quite Mode", &M::toggle_silent_mode},
    {"idle", "Idle Mode", "Enable / Disable Auto Log Off", &M::toggle_idle_logoff},
    {"", "", ""},
    {"manage", "Manage", "Mange Message Views/Alert Pop Ups", nullptr, true},
    {"", "", ""},
    {"mouseleft", "Left", "Accessibility: Left Handed", &M::mnu_left_handed_Click},
    {"mouseright", "Right", "Accessibility: Right Handed", &M::mnu_right_handed_Click},
    {"highlite", "Highlite", "Highlight online users", &M::mnu_highlight_online_users_Click},
    {"remember", "Remember", "Remember Me !", &M::mnu_remember_me_Click},
    {"speak", "Speak", "Talking Messages", &M::mnu_talking_messages_Click},
    {"", "", ""},
    {"groups", "Groups", "Groups"},
    {"mycontacts", "Contacts", "External Contacts"},
    {"", "", ""},
    {"app_login", "Logon", "", &M::make_connections},
};

constexpr DropDownItem kManageMenu[] = {
    {"view_7", "View 7 Days"},
    {"view_14", "View 14 Days"},
    {"view_21", "View 21 Days"},
    {"view_30", "View 30 Days"},
    {"view_365", "View All"},
    {"show_2", "Dont Popup alerts over 2 Days old"},
    {"show_3", "Dont Popup alerts over 3 Days old"},
    {"show_4", "Dont Popup alerts over 4 Days old"},
    {"show_5", "Dont Popup alerts over 5 Days old"},
    {"show_6", "Dont Popup alerts over 6 Days old"},
    {"show_7", "Dont Popup alerts over 7 Days old"},
};

} // namespace

// The span takes its length from the array, so a row added to the table needs no count changed
// here.
std::span<const MenuItem> menuBar()
{
    return kMenuBar;
}

// The comparison is exact and minds letter case, and an array item is found only with its index:
// "mnu_idle_time(3)" is found, plain "mnu_idle_time" gives null.
const MenuItem* findItem(QStringView name)
{
    const auto found = std::ranges::find_if(
        kMenuBar, [&](const MenuItem& item) { return name == QLatin1String(item.name); });
    // The iterator of a built-in array is a plain pointer, so it can be returned as it is once the
    // end has been turned into null.
    return found == std::end(kMenuBar) ? nullptr : found;
}

// The order is fixed by more than looks: HostMessenger uses the button number as the index of
// toolbar_states. "autosign" is the third element and so state 3, "highlite" the twelfth and so
// state 12. A button put in between shifts the numbers of those behind it.
std::span<const ToolbarButton> toolbar()
{
    return kToolbar;
}

const ToolbarButton* findButton(QStringView key)
{
    const auto found = std::ranges::find_if(kToolbar, [&](const ToolbarButton& button) {
        // Separators share the empty key. Without the first test, a search for an empty key would
        // return the first separator instead of null.
        return *button.key && key == QLatin1String(button.key);
    });
    return found == std::end(kToolbar) ? nullptr : found;
}

std::span<const DropDownItem> manageMenu()
{
    return kManageMenu;
}

} // namespace hostmenus
