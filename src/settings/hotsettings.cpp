#include "settings/hotsettings.h"

#include "common/appstate.h"
#include "common/cp1252.h"
#include "common/eventlog.h"
#include "common/prompt.h"
#include "settings/settings.h"

namespace {

using Entry = HotSettings::Entry;
using Box = HotSettings::Box;
using MenuItem = HotSettingsHost::MenuItem;

enum class Kind
{
    Plain,
    Menu,
    Toggle
};

struct BoxDef
{
    Box box;
    bool AppSettings::*setting;
    Kind kind;
    MenuItem menu;
};

const BoxDef kBoxes[] = {
    {Box::chkPlayAlertRed, &AppSettings::lw_red_playaudionotify, Kind::Menu, MenuItem::mnu_lw_red_play_audio},
    {Box::chkPlayAlertAmber, &AppSettings::lw_amber_playaudionotify, Kind::Menu,
     MenuItem::mnu_lw_amber_play_audio},
    {Box::chkPlayWhileUnmanaged, &AppSettings::lw_red_playunmanaged, Kind::Menu,
     MenuItem::mnu_lw_play_unmanaged},
    {Box::chkPlayWhenInSilentMode, &AppSettings::lw_red_playsilentmode, Kind::Menu,
     MenuItem::mnu_lw_red_play_audio_silent_mode},
    {Box::chkMaximised, &AppSettings::lw_manager_maximised, Kind::Menu, MenuItem::mnu_lw_mngr_maximised},
    {Box::chkSortOrder, &AppSettings::lw_sort_descending, Kind::Menu, MenuItem::mnu_lw_mngr_descending},
    {Box::chkLaunchMapToBrowser, &AppSettings::launchmapstobrowser, Kind::Toggle, {}},
    {Box::chkAutoStreamAmber, &AppSettings::autostreamamber, Kind::Toggle, {}},
    {Box::chkShowMiniMode, &AppSettings::lw_red_miniMode, Kind::Plain, {}},
    {Box::chkPurgeData, &AppSettings::data_purge, Kind::Plain, {}},
    {Box::chkSystemCheckEnabled, &AppSettings::system_check_enabled, Kind::Plain, {}},
    {Box::chkShowResponders, &AppSettings::dv_show_responders, Kind::Plain, {}},
    {Box::chkShowLoneworkers, &AppSettings::dv_show_loneworkers, Kind::Plain, {}},
    {Box::chkShowAssets, &AppSettings::dv_show_assets, Kind::Plain, {}},
    {Box::chkHideAmberAlerts, &AppSettings::dv_hide_amber, Kind::Plain, {}},
    {Box::chkHideWhiteMessages, &AppSettings::dv_hide_white, Kind::Plain, {}},
};

const BoxDef& boxDef(Box box)
{
    for (const BoxDef& def : kBoxes) {
        if (def.box == box)
            return def;
    }
    Q_UNREACHABLE();
}

int indexOfText(const std::vector<Entry>& entries, const QString& text)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].text == text)
            return int(i);
    }
    return -1;
}

QString selectAudioCaption(const QString& path)
{
    return QLatin1String("Select sound file - (") + path + QLatin1Char(')');
}

} // namespace

const std::vector<Entry>& HotSettings::autoLogoffEntries()
{
    static const std::vector<Entry> entries = [] {
        std::vector<Entry> list{{QStringLiteral("Disabled"), 0}};
        for (int n = 1; n <= 6; ++n)
            list.push_back({QString::number(5 * n) + QLatin1String(" Minutes"), n});
        for (int n = 7; n <= 10; ++n)
            list.push_back({QString::number(n - 6) + QLatin1String(" Hours"), n});
        return list;
    }();
    return entries;
}

const std::vector<Entry>& HotSettings::systemCheckEntries()
{
    static const std::vector<Entry> entries = [] {
        std::vector<Entry> list;
        for (int hours = 1; hours <= 8; ++hours)
            list.push_back({QString::number(hours), hours});
        return list;
    }();
    return entries;
}

const std::vector<Entry>& HotSettings::systemCheckSoundEntries()
{
    static const std::vector<Entry> entries = {
        {QStringLiteral("NONE"), 0},     {QStringLiteral("DEFAULT BEEP"), -1}, {QStringLiteral("ERROR"), 16},
        {QStringLiteral("WARNING"), 48}, {QStringLiteral("INFORMATION"), 64},
    };
    return entries;
}

const std::vector<Entry>& HotSettings::agedMessagesEntries()
{
    static const std::vector<Entry> entries = [] {
        std::vector<Entry> list{{QStringLiteral("Always"), 0},
                                {QStringLiteral("6 Hours"), 25},
                                {QStringLiteral("12 Hours"), 50},
                                {QStringLiteral("18 Hours"), 75}};
        for (int days = 1; days <= 14; ++days)
            list.push_back({QString::number(days) + QLatin1String(" Days"), 100 * days});
        return list;
    }();
    return entries;
}

bool HotSettings::passwordAccepted(const AppState& state, const QString& typed)
{
    return typed == state.appSettings.setpwd;
}

HotSettings::HotSettings(AppState& state, HotSettingsHost& host) : m_state(state), m_host(host) {}

int HotSettings::autoLogoffIndex() const
{
    const qint16 choice = m_state.appSettings.idleminutes;
    return choice >= 0 && choice < qint16(autoLogoffEntries().size()) ? choice : -1;
}

int HotSettings::systemCheckIndex() const
{
    return indexOfText(systemCheckEntries(), QString::number(m_state.appSettings.system_check_frequency));
}

int HotSettings::systemCheckSoundIndex() const
{
    return indexOfText(systemCheckSoundEntries(), m_state.appSettings.system_check_sound_name);
}

int HotSettings::agedMessagesIndex() const
{
    return indexOfText(agedMessagesEntries(), m_state.appSettings.oldMessagedaysName);
}

bool HotSettings::boxChecked(Box box) const
{
    return m_state.appSettings.*boxDef(box).setting;
}

QString HotSettings::soundFile(int sound) const
{
    return sound == kRedSound ? m_state.appSettings.lw_red_audioNotifyFile
                              : m_state.appSettings.lw_amber_audioNotifyFile;
}

void HotSettings::cboAutoLogoff_Click(const Entry& entry)
{
    const int n = entry.data;
    m_state.idle_minutes = n <= 6 ? 5 * n : 60 * (n - 6);
    m_host.set_idle_time_tick(n);
    m_state.appSettings.idleminutes = qint16(n);
    save();
}

void HotSettings::cboSystemCheck_Click(const Entry& entry)
{
    m_state.appSettings.system_check_frequency = qint16(entry.data);
    save();
    m_state.appSettings.system_check_next = QDateTime();
}

void HotSettings::cboSystemCheckSound_Click(const Entry& entry)
{
    m_state.appSettings.system_check_sound_name = entry.text;
    m_state.appSettings.system_check_sound_value = entry.data;
    save();
    m_state.appSettings.system_check_next = QDateTime();
}

void HotSettings::cboAgedMessages_Click(const Entry& entry)
{
    m_state.appSettings.oldMessagedaysName = entry.text;
    m_state.appSettings.oldMessagedays = entry.data / 100.0;
    save();
}

void HotSettings::box_Click(Box box, bool checked)
{
    if (m_loading)
        return;
    const BoxDef& def = boxDef(box);
    bool& setting = m_state.appSettings.*def.setting;
    setting = def.kind == Kind::Toggle ? !setting : checked;
    if (def.kind == Kind::Menu)
        m_host.set_menu_tick(def.menu, setting);
    save();
}

void HotSettings::chkSQLEnabled_Click(bool checked)
{
    if (m_loading)
        return;
    m_state.appSettings.sql_server.enabled = checked ? -1 : 0;
}

void HotSettings::cmdGetSoundFile_Click(int sound, const std::function<std::optional<QString>()>& choose)
{
    const qint16 previousCS = m_state.CS;
    m_state.CS = -1;
    const std::optional<QString> chosen = choose();
    // A cancelled chooser keeps the sound: an empty one would silence the alarm.
    QString path = chosen.value_or(soundFile(sound));
    if (!cp1252::canEncode(path)) {
        // The settings file could not keep the name, and the alarm would go silent after the
        // next start.
        m_state.prompt->inform(
            Prompt::Icon::Warning, QStringLiteral("Settings"),
            QLatin1String("This sound file's name has characters that cannot be stored: ") + path);
        path = soundFile(sound);
    }
    setSoundFile(sound, path);
    m_state.CS = previousCS;
    save();
}

void HotSettings::cmdClearSoundFile_Click(int sound)
{
    const qint16 previousCS = m_state.CS;
    m_state.CS = -1;
    setSoundFile(sound, QString());
    m_state.CS = previousCS;
    save();
}

void HotSettings::setSoundFile(int sound, const QString& path)
{
    (sound == kRedSound ? m_state.appSettings.lw_red_audioNotifyFile
                        : m_state.appSettings.lw_amber_audioNotifyFile) = path;
    m_host.set_select_audio_caption(sound, selectAudioCaption(path));
}

void HotSettings::cmdClose_Click(const QString& password)
{
    m_state.appSettings.setpwd = password;
    save();
    m_host.process_alertdetails_tab();
}

void HotSettings::save()
{
    cls_settings(m_state).settings_save();
}
