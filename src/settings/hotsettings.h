#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

struct AppState;

// What the settings dialog changes outside itself: ticks and captions of the hidden host
// window's menus, and the console's tabs.
class HotSettingsHost
{
public:
    enum class MenuItem
    {
        mnu_lw_red_play_audio,
        mnu_lw_amber_play_audio,
        mnu_lw_play_unmanaged,
        mnu_lw_red_play_audio_silent_mode,
        mnu_lw_mngr_maximised,
        mnu_lw_mngr_descending,
    };

    virtual ~HotSettingsHost() = default;
    virtual void set_menu_tick(MenuItem item, bool ticked) = 0;
    // Ticks item `choice` of mnu_idle_time and clears the other ten.
    virtual void set_idle_time_tick(int choice) = 0;
    // Caption of mnu_lw_red_select_audio (sound 0) or mnu_lw_amber_select_audio (sound 1).
    virtual void set_select_audio_caption(int sound, const QString& caption) = 0;
    virtual void process_alertdetails_tab() = 0;
};

// The logic of the settings dialog frmHotSettings and its password prompt; the windows only
// show it.
class HotSettings
{
public:
    struct Entry
    {
        QString text;
        int data;
    };
    static const std::vector<Entry>& autoLogoffEntries();
    static const std::vector<Entry>& systemCheckEntries();
    static const std::vector<Entry>& systemCheckSoundEntries();
    static const std::vector<Entry>& agedMessagesEntries();

    // The check boxes of the "SYSTEM" tab that hold a setting.
    enum class Box
    {
        chkPlayAlertRed,
        chkPlayAlertAmber,
        chkPlayWhileUnmanaged,
        chkPlayWhenInSilentMode,
        chkMaximised,
        chkSortOrder,
        chkLaunchMapToBrowser,
        chkAutoStreamAmber,
        chkShowMiniMode,
        chkPurgeData,
        chkSystemCheckEnabled,
        chkShowResponders,
        chkShowLoneworkers,
        chkShowAssets,
        chkHideAmberAlerts,
        chkHideWhiteMessages,
    };
    static constexpr int kRedSound = 0;
    static constexpr int kAmberSound = 1;

    // The prompt's test: the whole text, letter case counted.
    static bool passwordAccepted(const AppState& state, const QString& typed);

    HotSettings(AppState& state, HotSettingsHost& host);

    bool loading() const { return m_loading; }
    void setLoading(bool loading) { m_loading = loading; }

    // The load step's selection in each list: the entry of the stored value, -1 when none.
    int autoLogoffIndex() const;
    int systemCheckIndex() const;
    int systemCheckSoundIndex() const;
    int agedMessagesIndex() const;
    bool boxChecked(Box box) const;
    QString soundFile(int sound) const;

    // The lists' handlers; they run during the load step too.
    void cboAutoLogoff_Click(const Entry& entry);
    void cboSystemCheck_Click(const Entry& entry);
    void cboSystemCheckSound_Click(const Entry& entry);
    void cboAgedMessages_Click(const Entry& entry);

    // A check box's Click; nothing happens while loading.
    void box_Click(Box box, bool checked);
    void chkSQLEnabled_Click(bool checked);

    // choose shows the file chooser and gives the chosen path, or nothing when cancelled.
    void cmdGetSoundFile_Click(int sound, const std::function<std::optional<QString>()>& choose);
    void cmdClearSoundFile_Click(int sound);

    void cmdClose_Click(const QString& password);

private:
    void setSoundFile(int sound, const QString& path);
    void save();

    AppState& m_state;
    HotSettingsHost& m_host;
    bool m_loading = false;
};
