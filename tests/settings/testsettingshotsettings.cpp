#include "settings/hotsettings.h"
#include "settings/inifile.h"
#include "settings/settings.h"
#include "support/testsupport.h"

#include <QFile>

#include <gtest/gtest.h>
#include <optional>

using namespace testing_support;
using Box = HotSettings::Box;
using MenuItem = HotSettingsHost::MenuItem;

namespace {

struct RecordingHost final : HotSettingsHost
{
    void set_menu_tick(MenuItem item, bool ticked) override { ticks.emplace_back(item, ticked); }
    void set_idle_time_tick(int choice) override { idleTicks.push_back(choice); }
    void set_select_audio_caption(int sound, const QString& caption) override { captions[sound] = caption; }
    void process_alertdetails_tab() override { ++tabRefreshes; }

    std::vector<std::pair<MenuItem, bool>> ticks;
    std::vector<int> idleTicks;
    QString captions[2];
    int tabRefreshes = 0;
};

struct Dialog
{
    Dialog() { cls_settings(t.state).settings_load(); }
    QString saved(const char* key) const
    {
        IniFile ini;
        ini.load(cls_settings(const_cast<AppState&>(t.state)).filePath());
        return ini.value(QStringLiteral("settings"), QLatin1String(key));
    }
    TestState t;
    RecordingHost host;
    HotSettings logic{t.state, host};
};

QStringList texts(const std::vector<HotSettings::Entry>& entries)
{
    QStringList list;
    for (const auto& entry : entries)
        list << entry.text + QLatin1Char('=') + QString::number(entry.data);
    return list;
}

} // namespace

TEST(HotSettings, ListsHoldTheirEntriesAndItemData)
{
    const QStringList logoff{
        QStringLiteral("Disabled=0"),   QStringLiteral("5 Minutes=1"),  QStringLiteral("10 Minutes=2"),
        QStringLiteral("15 Minutes=3"), QStringLiteral("20 Minutes=4"), QStringLiteral("25 Minutes=5"),
        QStringLiteral("30 Minutes=6"), QStringLiteral("1 Hours=7"),    QStringLiteral("2 Hours=8"),
        QStringLiteral("3 Hours=9"),    QStringLiteral("4 Hours=10")};
    EXPECT_EQ(texts(HotSettings::autoLogoffEntries()), logoff);
    EXPECT_EQ(
        texts(HotSettings::systemCheckSoundEntries()),
        (QStringList{QStringLiteral("NONE=0"), QStringLiteral("DEFAULT BEEP=-1"), QStringLiteral("ERROR=16"),
                     QStringLiteral("WARNING=48"), QStringLiteral("INFORMATION=64")}));
    const QStringList ages = texts(HotSettings::agedMessagesEntries());
    ASSERT_EQ(ages.size(), 18);
    EXPECT_EQ(ages.mid(0, 5), (QStringList{QStringLiteral("Always=0"), QStringLiteral("6 Hours=25"),
                                           QStringLiteral("12 Hours=50"), QStringLiteral("18 Hours=75"),
                                           QStringLiteral("1 Days=100")}));
    EXPECT_EQ(ages.last(), QStringLiteral("14 Days=1400"));
    EXPECT_EQ(texts(HotSettings::systemCheckEntries()).last(), QStringLiteral("8=8"));
}

TEST(HotSettings, PromptWantsTheExactPassword)
{
    Dialog d;
    EXPECT_TRUE(HotSettings::passwordAccepted(d.t.state, QStringLiteral("7351")));
    for (const QString& wrong : {QString(), QStringLiteral("7351 "), QStringLiteral("735")})
        EXPECT_FALSE(HotSettings::passwordAccepted(d.t.state, wrong)) << wrong.toStdString();
    d.t.state.appSettings.setpwd = QStringLiteral("Secret");
    EXPECT_FALSE(HotSettings::passwordAccepted(d.t.state, QStringLiteral("secret")));
}

TEST(HotSettings, CheckBoxesStoreAndSaveByTheirKindAndDoNothingWhileLoading)
{
    const struct
    {
        Box box;
        const char* key;
        bool AppSettings::*setting;
        std::optional<MenuItem> menu;
        bool toggle;
    } cases[] = {
        {Box::chkPlayAlertRed, "lw_red_playaudionotify", &AppSettings::lw_red_playaudionotify,
         MenuItem::mnu_lw_red_play_audio, false},
        {Box::chkPlayAlertAmber, "lw_amber_playaudionotify", &AppSettings::lw_amber_playaudionotify,
         MenuItem::mnu_lw_amber_play_audio, false},
        {Box::chkPlayWhileUnmanaged, "lw_red_playunmanaged", &AppSettings::lw_red_playunmanaged,
         MenuItem::mnu_lw_play_unmanaged, false},
        {Box::chkPlayWhenInSilentMode, "lw_red_playsilentmode", &AppSettings::lw_red_playsilentmode,
         MenuItem::mnu_lw_red_play_audio_silent_mode, false},
        {Box::chkMaximised, "lw_manager_maximised", &AppSettings::lw_manager_maximised,
         MenuItem::mnu_lw_mngr_maximised, false},
        {Box::chkSortOrder, "lw_sort_descending", &AppSettings::lw_sort_descending,
         MenuItem::mnu_lw_mngr_descending, false},
        {Box::chkLaunchMapToBrowser, "launchmapstobrowser", &AppSettings::launchmapstobrowser, std::nullopt,
         true},
        {Box::chkAutoStreamAmber, "autostreamamber", &AppSettings::autostreamamber, std::nullopt, true},
        {Box::chkShowMiniMode, "lw_red_miniMode", &AppSettings::lw_red_miniMode, std::nullopt, false},
        {Box::chkPurgeData, "data_purge", &AppSettings::data_purge, std::nullopt, false},
        {Box::chkSystemCheckEnabled, "system_check_enabled", &AppSettings::system_check_enabled, std::nullopt,
         false},
        {Box::chkShowResponders, "dv_show_responders", &AppSettings::dv_show_responders, std::nullopt, false},
        {Box::chkShowLoneworkers, "dv_show_loneworkers", &AppSettings::dv_show_loneworkers, std::nullopt,
         false},
        {Box::chkShowAssets, "dv_show_assets", &AppSettings::dv_show_assets, std::nullopt, false},
        {Box::chkHideAmberAlerts, "dv_hide_amber", &AppSettings::dv_hide_amber, std::nullopt, false},
        {Box::chkHideWhiteMessages, "dv_hide_white", &AppSettings::dv_hide_white, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Dialog d;
        bool& setting = d.t.state.appSettings.*c.setting;
        setting = false;
        d.logic.setLoading(true);
        d.logic.box_Click(c.box, true);
        EXPECT_FALSE(setting);
        EXPECT_TRUE(d.saved(c.key).isEmpty());

        d.logic.setLoading(false);
        d.logic.box_Click(c.box, true);
        EXPECT_TRUE(setting);
        EXPECT_EQ(d.saved(c.key), QStringLiteral("-1"));
        // A toggle inverts whatever the box says.
        d.logic.box_Click(c.box, c.toggle);
        EXPECT_FALSE(setting);
        EXPECT_EQ(d.saved(c.key), QStringLiteral("0"));
        if (c.menu)
            EXPECT_EQ(d.host.ticks,
                      (std::vector<std::pair<MenuItem, bool>>{{*c.menu, true}, {*c.menu, false}}));
        else
            EXPECT_TRUE(d.host.ticks.empty());
    }
}

TEST(HotSettings, ListHandlersStoreAndSave)
{
    Dialog d;
    d.t.state.appSettings.system_check_next = QDateTime::currentDateTime();
    d.logic.cboAutoLogoff_Click(HotSettings::autoLogoffEntries()[9]);
    EXPECT_EQ(d.t.state.appSettings.idleminutes, 9);
    EXPECT_EQ(d.t.state.idle_minutes, 180);
    EXPECT_EQ(d.host.idleTicks, std::vector<int>{9});
    EXPECT_EQ(d.saved("idleminutes"), QStringLiteral("9"));

    d.logic.cboSystemCheck_Click(HotSettings::systemCheckEntries()[2]);
    EXPECT_EQ(d.saved("system_check_frequency"), QStringLiteral("3"));
    EXPECT_FALSE(d.t.state.appSettings.system_check_next.isValid());

    d.t.state.appSettings.system_check_next = QDateTime::currentDateTime();
    d.logic.cboSystemCheckSound_Click(HotSettings::systemCheckSoundEntries()[1]);
    EXPECT_EQ(d.saved("system_check_sound_name"), QStringLiteral("DEFAULT BEEP"));
    EXPECT_EQ(d.saved("system_check_sound_value"), QStringLiteral("-1"));
    EXPECT_FALSE(d.t.state.appSettings.system_check_next.isValid());

    d.logic.cboAgedMessages_Click(HotSettings::agedMessagesEntries()[1]);
    EXPECT_EQ(d.t.state.appSettings.oldMessagedays, 0.25);
    EXPECT_EQ(d.saved("oldMessagedaysName"), QStringLiteral("6 Hours"));
}

TEST(HotSettings, LoadSelectsTheStoredEntryOrNone)
{
    Dialog d;
    AppSettings& s = d.t.state.appSettings;
    EXPECT_EQ(d.logic.autoLogoffIndex(), -1); // a new file's -1
    EXPECT_EQ(d.logic.systemCheckIndex(), 0);
    EXPECT_EQ(d.logic.systemCheckSoundIndex(), 1);
    EXPECT_EQ(d.logic.agedMessagesIndex(), 4);
    s.idleminutes = 10;
    s.system_check_frequency = 9;
    s.system_check_sound_name = QStringLiteral("default beep");
    s.oldMessagedaysName = QStringLiteral("6 Hours");
    EXPECT_EQ(d.logic.autoLogoffIndex(), 10);
    EXPECT_EQ(d.logic.systemCheckIndex(), -1);
    EXPECT_EQ(d.logic.systemCheckSoundIndex(), -1);
    EXPECT_EQ(d.logic.agedMessagesIndex(), 1);
}

TEST(HotSettings, SoundFileButtonsHoldTheUserInterfaceAndKeepTheSoundOnCancel)
{
    Dialog d;
    AppSettings& s = d.t.state.appSettings;
    s.lw_red_audioNotifyFile = QStringLiteral("/snd/old.wav");
    d.t.state.CS = 0;
    qint16 csWhileChoosing = 0;
    d.logic.cmdGetSoundFile_Click(HotSettings::kRedSound, [&]() -> std::optional<QString> {
        csWhileChoosing = d.t.state.CS;
        return QStringLiteral("/snd/new siren.wav");
    });
    EXPECT_NE(csWhileChoosing, 0);
    EXPECT_EQ(d.t.state.CS, 0);
    EXPECT_EQ(s.lw_red_audioNotifyFile, QStringLiteral("/snd/new siren.wav"));
    EXPECT_EQ(d.host.captions[0], QStringLiteral("Select sound file - (/snd/new siren.wav)"));
    EXPECT_EQ(d.saved("lw_red_audioNotifyFile"), QStringLiteral("/snd/new siren.wav"));

    d.t.state.CS = -1; // given back as it was, not cleared
    d.logic.cmdGetSoundFile_Click(HotSettings::kRedSound, [] { return std::optional<QString>(); });
    EXPECT_EQ(d.t.state.CS, -1);
    EXPECT_EQ(s.lw_red_audioNotifyFile, QStringLiteral("/snd/new siren.wav"));

    d.logic.cmdGetSoundFile_Click(HotSettings::kAmberSound,
                                  [] { return std::optional<QString>(QStringLiteral("/snd/\u0141.wav")); });
    ASSERT_EQ(d.t.prompt.shown.size(), 1u);
    EXPECT_EQ(s.lw_amber_audioNotifyFile, d.saved("lw_amber_audioNotifyFile"));
    EXPECT_FALSE(s.lw_amber_audioNotifyFile.contains(QChar(0x141)));

    d.logic.cmdClearSoundFile_Click(HotSettings::kAmberSound);
    EXPECT_TRUE(s.lw_amber_audioNotifyFile.isEmpty());
    EXPECT_EQ(d.host.captions[1], QStringLiteral("Select sound file - ()"));
    EXPECT_EQ(d.t.state.CS, -1);
    EXPECT_TRUE(d.saved("lw_amber_audioNotifyFile").isEmpty());
}

TEST(HotSettings, CloseStoresThePasswordTrimmedAndRefreshesTheConsole)
{
    Dialog d;
    d.logic.cmdClose_Click(QStringLiteral(" new pw "));
    EXPECT_EQ(d.t.state.appSettings.setpwd, QStringLiteral("new pw"));
    EXPECT_EQ(d.host.tabRefreshes, 1);
    EXPECT_TRUE(HotSettings::passwordAccepted(d.t.state, QStringLiteral("new pw")));
    AppState reread;
    reread.appSettings.SysPath = d.t.state.appSettings.SysPath;
    reread.ini_file = d.t.state.ini_file;
    reread.log = d.t.state.log;
    reread.clock = d.t.state.clock;
    cls_settings(reread).settings_load();
    EXPECT_EQ(reread.appSettings.setpwd, QStringLiteral("new pw"));
    EXPECT_FALSE(readFile(cls_settings(d.t.state).filePath()).contains("new pw"));
}
