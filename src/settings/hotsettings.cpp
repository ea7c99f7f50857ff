/*
 * Holds the state and handlers of a settings dialog whose changes go straight into the live
 * AppSettings. Form_Load fills the lists, boxes and sound files from the settings; after that the
 * list, box and sound handlers change the setting, bring the host menus into line where they show
 * it, and save. The password is stored on closing. A connection test runs through SqlTestLink with
 * a callback, and its outcome goes into a text report or, for a fault, to the prompt.
 */
#include "settings/hotsettings.h"

#include "common/appstate.h"
#include "common/cp1252.h"
#include "common/eventlog.h"
#include "common/filechooser.h"
#include "common/prompt.h"
#include "settings/settings.h"

#include <algorithm>
#include <optional>

namespace {

using Box = HotSettings::Box;
using Entry = HotSettings::Entry;
using Item = HostMenus::Item;

// box: the setting follows the box; menu: so does a menu item of the host window; toggle: the
// setting flips on every click, whatever the box shows.
enum class Kind
{
    Box,
    Menu,
    Toggle
};

struct BoxDef
{
    // A pointer to the member lets one table row serve both Form_Load, which reads the setting,
    // and box_Click, which writes it.
    bool AppSettings::*setting;
    Kind kind;
    // Read only for Kind::Menu; the other rows leave it at its default.
    Item menu;
};

// Indexed by HotSettings::Box.
const BoxDef kBoxes[HotSettings::kBoxCount] = {
    {&AppSettings::lw_red_playaudionotify, Kind::Menu, Item::mnu_lw_red_play_audio},
    {&AppSettings::lw_amber_playaudionotify, Kind::Menu, Item::mnu_lw_amber_play_audio},
    {&AppSettings::lw_red_playunmanaged, Kind::Menu, Item::mnu_lw_play_unmanaged},
    {&AppSettings::lw_red_playsilentmode, Kind::Menu, Item::mnu_lw_red_play_audio_silent_mode},
    {&AppSettings::lw_manager_maximised, Kind::Menu, Item::mnu_lw_mngr_maximised},
    {&AppSettings::lw_sort_descending, Kind::Menu, Item::mnu_lw_mngr_descending},
    {&AppSettings::launchmapstobrowser, Kind::Toggle, {}},
    {&AppSettings::autostreamamber, Kind::Toggle, {}},
    {&AppSettings::lw_red_miniMode, Kind::Box, {}},
    {&AppSettings::data_purge, Kind::Box, {}},
    {&AppSettings::system_check_enabled, Kind::Box, {}},
    {&AppSettings::dv_show_responders, Kind::Box, {}},
    {&AppSettings::dv_show_loneworkers, Kind::Box, {}},
    {&AppSettings::dv_show_assets, Kind::Box, {}},
    {&AppSettings::dv_hide_amber, Kind::Box, {}},
    {&AppSettings::dv_hide_white, Kind::Box, {}},
};

// Each entry's data equals its place in the list, and Form_Load relies on that by using the stored
// idleminutes as the index. The number is a choice, not minutes: 3 stands for "15 Minutes" and 8
// for "2 Hours".
std::vector<Entry> autoLogoffEntries()
{
    std::vector<Entry> list{{QStringLiteral("Disabled"), 0}};
    for (int n = 1; n <= 6; ++n)
        list.push_back({QString::number(5 * n) + QLatin1String(" Minutes"), n});
    // "1 Hours" keeps its plural.
    for (int n = 7; n <= 10; ++n)
        list.push_back({QString::number(n - 6) + QLatin1String(" Hours"), n});
    return list;
}

std::vector<Entry> systemCheckEntries()
{
    std::vector<Entry> list;
    for (int hours = 1; hours <= 8; ++hours)
        list.push_back({QString::number(hours), hours});
    return list;
}

// The item data is the beep type that the awareness check sounds; -1 is the simple beep.
std::vector<Entry> systemCheckSoundEntries()
{
    return {{QStringLiteral("NONE"), 0},
            {QStringLiteral("DEFAULT BEEP"), -1},
            {QStringLiteral("ERROR"), 16},
            {QStringLiteral("WARNING"), 48},
            {QStringLiteral("INFORMATION"), 64}};
}

// The item data is hundredths of a day.
std::vector<Entry> agedMessagesEntries()
{
    std::vector<Entry> list{{QStringLiteral("Always"), 0},
                            {QStringLiteral("6 Hours"), 25},
                            {QStringLiteral("12 Hours"), 50},
                            {QStringLiteral("18 Hours"), 75}};
    for (int days = 1; days <= 14; ++days)
        list.push_back({QString::number(days) + QLatin1String(" Days"), 100 * days});
    return list;
}

// The match is exact, and a text that is not in the list gives -1, which Form_Load's select takes
// as no selection.
int indexOfText(const std::vector<Entry>& entries, const QString& text)
{
    const auto found =
        std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.text == text; });
    return found == entries.end() ? -1 : int(found - entries.begin());
}

QString selectAudioCaption(const QString& path)
{
    return QLatin1String("Select sound file - (") + path + QLatin1Char(')');
}

} // namespace

// Empty when there is no chooser, when no file was chosen, or when the name does not fit
// Windows-1252. The caller then keeps the sound file it has; procedure only names the caller in
// the log.
std::optional<QString> chooseSoundFile(AppState& state, const QString& procedure)
{
    std::optional<QString> chosen;
    if (state.fileChooser)
        chosen =
            state.fileChooser->open_file(QStringLiteral("sound files (*.wav *.mp3)"), QStringLiteral("wav"));
    if (chosen && !cp1252::canEncode(*chosen)) {
        // The settings file would keep a garbled name, and the alarm would be silent after the
        // next start.
        state.log->Writelog(procedure + QLatin1String("() sound file name cannot be stored: ") + *chosen);
        state.prompt->inform(Prompt::Icon::Warning, QStringLiteral("Settings"),
                             QStringLiteral("The name of this sound file cannot be stored in the settings "
                                            "file. The alarm keeps its sound file."));
        chosen.reset();
    }
    return chosen;
}

const std::vector<Entry>& HotSettings::entries(List list)
{
    // Built once, on the first call. The list value is the index, so the builders must stand in
    // the order of the List enumerators.
    static const std::array<std::vector<Entry>, 4> lists{autoLogoffEntries(), systemCheckEntries(),
                                                         systemCheckSoundEntries(), agedMessagesEntries()};
    return lists[size_t(list)];
}

bool HotSettings::passwordAccepted(const AppState& state, const QString& typed)
{
    return typed == state.appSettings.setpwd;
}

HotSettings::HotSettings(AppState& state, HostMenus& menus, ConsoleTabs& console, SqlTestLink& link)
    : m_state(state), m_menus(menus), m_console(console), m_link(link)
{
}

void HotSettings::Form_Load()
{
    // A reference to the live settings, not a copy: what the list handlers store and save below is
    // already visible to the later reads.
    const AppSettings& s = m_state.appSettings;
    // Holds off box_Click and chkSQLEnabled_Click, but not list_Click, which does its full work
    // during loading.
    m_loading = true;

    m_providers = m_link.list_odbc_drivers();
    m_providers.sort();

    // Selecting the stored entry runs the list's handler, as the operator's choice would, so
    // opening the dialog stores and saves these settings again. A value without an entry
    // selects nothing and runs nothing.
    const auto select = [this](List list, int index) {
        // Cleared first, so that a value without an entry does not leave the selection of an
        // earlier load standing.
        m_selected[size_t(list)] = -1;
        if (index >= 0 && index < int(entries(list).size()))
            list_Click(list, index);
    };
    select(List::cboAutoLogoff, s.idleminutes);
    m_checked[size_t(Box::chkSystemCheckEnabled)] = s.system_check_enabled;
    select(List::cboSystemCheck,
           indexOfText(entries(List::cboSystemCheck), QString::number(s.system_check_frequency)));
    select(List::cboSystemCheckSound,
           indexOfText(entries(List::cboSystemCheckSound), s.system_check_sound_name));
    select(List::cboAgedMessages, indexOfText(entries(List::cboAgedMessages), s.oldMessagedaysName));

    // The boxes' handlers return at once while loading, so setting them stores nothing.
    for (int box = 0; box < kBoxCount; ++box)
        m_checked[size_t(box)] = s.*kBoxes[box].setting;
    m_soundFile = {s.lw_red_audioNotifyFile, s.lw_amber_audioNotifyFile};
    // Read after the list handlers, since a save trims the password in memory.
    m_password = s.setpwd;

    m_loading = false;
}

void HotSettings::list_Click(List list, int index)
{
    // The index is not checked here; it must lie within the list, as Form_Load's select makes sure
    // before it calls.
    m_selected[size_t(list)] = index;
    const Entry& entry = entries(list)[size_t(index)];
    AppSettings& s = m_state.appSettings;
    switch (list) {
    case List::cboAutoLogoff:
        idle_choice_minutes(qint16(entry.data), m_state.idle_minutes);
        m_menus.set_idle_time_tick(entry.data);
        // Stores the number of the choice, from 0 for "Disabled" to 10 for "4 Hours", which
        // Form_Load later uses as an index.
        s.idleminutes = qint16(entry.data);
        save();
        return;
    case List::cboSystemCheck:
        s.system_check_frequency = qint16(entry.data);
        save();
        // Drops the time set for the next check, so none worked out from the former frequency
        // remains.
        s.system_check_next = QDateTime();
        return;
    case List::cboSystemCheckSound:
        s.system_check_sound_name = entry.text;
        s.system_check_sound_value = entry.data;
        save();
        s.system_check_next = QDateTime();
        return;
    case List::cboAgedMessages:
        s.oldMessagedaysName = entry.text;
        // Turns hundredths into days: "6 Hours" has 25 and gives 0.25, "2 Days" has 200 and gives
        // 2. Dividing by the integer 100 would make 0 of every entry under a day.
        s.oldMessagedays = entry.data / 100.0;
        save();
        return;
    }
}

void HotSettings::box_Click(Box box, bool checked)
{
    if (m_loading)
        return;
    m_checked[size_t(box)] = checked;
    const BoxDef& def = kBoxes[size_t(box)];
    bool& setting = m_state.appSettings.*def.setting;
    // A toggle ignores checked and flips the stored value, so a box that is out of step with its
    // setting stays out of step.
    setting = def.kind == Kind::Toggle ? !setting : checked;
    if (def.kind == Kind::Menu)
        m_menus.set_menu_tick(def.menu, setting);
    save();
}

void HotSettings::chkSQLEnabled_Click(bool checked)
{
    if (m_loading)
        return;
    // True is stored as -1. Unlike box_Click, this changes only the settings in memory and does
    // not save.
    m_state.appSettings.sql_server.enabled = checked ? -1 : 0;
}

// CS holds back the supervisor's deltas, deliveries and queued messages meanwhile.
template <typename Change> void HotSettings::withCS(Change change)
{
    // The hold spans the whole change, for cmdGetSoundFile_Click even the time the file chooser is
    // open, and is released before the settings are saved.
    CsHold hold(m_state.CS);
    change();
    hold.release();
    save();
}

void HotSettings::cmdGetSoundFile_Click(int sound)
{
    withCS([&] {
        const std::optional<QString> chosen =
            chooseSoundFile(m_state, QStringLiteral("cmdGetSoundFile_Click"));
        // Without a usable choice the present path is set again, so the caption is refreshed and
        // the save still runs, but the sound stays the same.
        setSoundFile(sound, chosen.value_or(m_soundFile[size_t(sound)]));
    });
}

void HotSettings::cmdClearSoundFile_Click(int sound)
{
    // An empty path clears the sound, and the menu caption becomes "Select sound file - ()".
    withCS([&] { setSoundFile(sound, QString()); });
}

// Keeps the setting, the menu caption and the dialog's own copy in step. Any sound other than
// kRedSound goes to the amber setting, while m_soundFile is indexed by sound itself, in the order
// red, amber that Form_Load fills.
void HotSettings::setSoundFile(int sound, const QString& path)
{
    (sound == kRedSound ? m_state.appSettings.lw_red_audioNotifyFile
                        : m_state.appSettings.lw_amber_audioNotifyFile) = path;
    m_menus.set_select_audio_caption(sound, selectAudioCaption(path));
    m_soundFile[size_t(sound)] = path;
}

void HotSettings::cmdClose_Click(const QString& typed)
{
    // The save trims the password in memory too.
    m_state.appSettings.setpwd = typed;
    save();
    m_console.process_alertdetails_tab();
}

void HotSettings::cmdTestConnection_Click(const SqlFields& fields)
{
    m_report.clear();
    // Stays off until testFinished has handled the outcome.
    m_buttonsEnabled = false;

    // The typed fields replace the live connection before the attempt and remain there whatever
    // its outcome; nothing is saved here.
    sql_connection& live = m_state.appSettings.sql_server;
    live.driver = fields.provider;
    live.server = fields.server;
    live.database.clear();
    live.uid = fields.uid;
    live.pwd = fields.pwd;

    // The attempt's state and error text stay on the copy.
    sql_connection copy = live;
    copy.database.clear();
    const QString server = copy.server;
    appendReport(QLatin1String("connecting (local) ") + server);

    // The outcome may come after this object is gone. The weak pointer expires with m_alive, so
    // the callback must test it before it touches any member.
    const std::weak_ptr<int> alive = m_alive;
    m_link.test_connection(copy, [this, alive, server](const SqlTestLink::Outcome& outcome) {
        if (!alive.expired())
            testFinished(server, outcome);
    });
}

void HotSettings::testFinished(const QString& server, const SqlTestLink::Outcome& outcome)
{
    using Result = SqlTestLink::Outcome::Result;
    // Prepared ahead because two outcomes use it: a failed connection, and one that succeeded but
    // whose state is not 0 after closing.
    const QString failed = QLatin1String("Closed connection failed ") + server + QLatin1String(", STATE=") +
                           QString::number(outcome.state);
    switch (outcome.result) {
    case Result::Connected:
        appendReport(QLatin1String("connection successful to  ") + server);
        appendReport(outcome.state != 0 ? failed : QLatin1String("Closed connection to ") + server);
        break;
    case Result::Failed:
        appendReport(failed);
        break;
    case Result::Fault:
        // A fault is shown to the operator at once and adds no line to the report, which then ends
        // with the "connecting" line.
        m_state.prompt->inform(Prompt::Icon::Warning, QStringLiteral("Verify Database"), outcome.fault);
        break;
    }
    // Set before the listener runs, so the listener finds the report complete and the buttons
    // enabled.
    m_buttonsEnabled = true;
    if (m_testListener)
        m_testListener();
}

void HotSettings::appendReport(const QString& line)
{
    m_report += line + QLatin1String("\r\n");
}

// Every handler that saves comes through here, and each call saves the settings anew through a
// short-lived cls_settings.
void HotSettings::save()
{
    cls_settings(m_state).settings_save();
}
