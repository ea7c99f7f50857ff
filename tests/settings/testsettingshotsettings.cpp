/*
 * Tests the logic behind the settings dialog without any window. Form_Load takes the settings into
 * lists and boxes; after that a click goes through box_Click, list_Click or a button method, which
 * changes the setting, saves its key to the file and, for some, updates the host's menus. The
 * fakes record what the menus, the console and the SQL test were given, and iniValue reads the
 * file itself. Loading runs the handlers of lists that find their entry but not those of boxes,
 * and several tests depend on that difference.
 */
#include "settings/crypto.h"
#include "settings/hotsettings.h"
#include "settingsfakes.h"

#include <gtest/gtest.h>

using namespace testing_support;
using Box = HotSettings::Box;
using List = HotSettings::List;
using Item = HostMenus::Item;

namespace {

// logic is given the fakes above it and the loaded state of the base class, so it has to be
// declared after them. The settings are read from a fresh file, but Form_Load is left to the test,
// which can change them first.
struct Dialog : LoadedState
{
    FakeMenus menus;
    FakeConsole console{state};
    FakeSqlLink link;
    HotSettings logic{state, menus, console, link};
    AppSettings& s = state.appSettings;
};

// Puts an entry and its item data into one string, such as "5 Minutes=1", so that one comparison
// covers text, number and order.
QStringList texts(List list)
{
    QStringList out;
    for (const HotSettings::Entry& entry : HotSettings::entries(list))
        out << entry.text + QLatin1Char('=') + QString::number(entry.data);
    return out;
}

} // namespace

TEST(SettingsHotSettings, ListsHoldTheirEntriesAndItemData)
{
    // The item data of this list equals the position of the entry, not a number of minutes: 7
    // stands for one hour.
    EXPECT_EQ(texts(List::cboAutoLogoff).join(QLatin1Char(',')),
              QStringLiteral("Disabled=0,5 Minutes=1,10 Minutes=2,15 Minutes=3,20 Minutes=4,25 Minutes=5,"
                             "30 Minutes=6,1 Hours=7,2 Hours=8,3 Hours=9,4 Hours=10"));
    EXPECT_EQ(texts(List::cboSystemCheck).join(QLatin1Char(',')),
              QStringLiteral("1=1,2=2,3=3,4=4,5=5,6=6,7=7,8=8"));
    EXPECT_EQ(texts(List::cboSystemCheckSound).join(QLatin1Char(',')),
              QStringLiteral("NONE=0,DEFAULT BEEP=-1,ERROR=16,WARNING=48,INFORMATION=64"));
    // The item data is the age in days times 100, which keeps parts of a day whole: 6 hours are
    // 0.25 days and give 25, while 14 days give 1400.
    QStringList ages{QStringLiteral("Always=0"), QStringLiteral("6 Hours=25"), QStringLiteral("12 Hours=50"),
                     QStringLiteral("18 Hours=75")};
    for (int days = 1; days <= 14; ++days)
        ages << QStringLiteral("%1 Days=%2").arg(days).arg(100 * days);
    EXPECT_EQ(texts(List::cboAgedMessages), ages);
}

TEST(SettingsHotSettings, LoadRunsTheListHandlersAndSavesWhileBoxesStoreNothing)
{
    Dialog d;
    // The drivers come unsorted and one name ends in a blank. The list is sorted, but the blank
    // stays, as the expected providers below show.
    d.link.drivers = {QStringLiteral("SQLite3 "), QStringLiteral("FreeTDS")};
    d.s.idleminutes = 9;
    d.s.system_check_frequency = 3;
    // Name and number disagree on purpose. The entry is found by its name, and its handler then
    // replaces the 7 with 25 / 100 = 0.25.
    d.s.oldMessagedaysName = QStringLiteral("6 Hours");
    d.s.oldMessagedays = 7;
    d.s.system_check_next = QDateTime(QDate(2026, 3, 13), QTime(12, 0));
    d.s.launchmapstobrowser = true;
    d.s.lw_manager_maximised = true;

    d.logic.Form_Load();

    EXPECT_FALSE(d.logic.loading());
    EXPECT_EQ(d.logic.providers(), QStringList({QStringLiteral("FreeTDS"), QStringLiteral("SQLite3 ")}));
    EXPECT_EQ(d.logic.selected(List::cboAutoLogoff), 9);
    // The entries count from 1 and the positions from 0, so the frequency 3 is at position 2.
    EXPECT_EQ(d.logic.selected(List::cboSystemCheck), 2);
    EXPECT_EQ(d.logic.selected(List::cboSystemCheckSound), 1);
    EXPECT_EQ(d.logic.selected(List::cboAgedMessages), 1);
    // Entry 9 is "3 Hours", which the handler turns into 3 * 60 = 180 minutes. The menu gets the
    // position 9 instead.
    EXPECT_EQ(d.state.idle_minutes, 180);
    EXPECT_EQ(d.menus.idleTick, 9);
    // A new file's "DEFAULT BEEP" comes with the value 0; the list stores its real -1.
    EXPECT_EQ(iniValue(d.state, "system_check_sound_value"), QStringLiteral("-1"));
    EXPECT_EQ(iniValue(d.state, "idleminutes"), QStringLiteral("9"));
    EXPECT_EQ(iniValue(d.state, "oldMessagedays"), QStringLiteral("0.25"));
    // The planned time of the next check is dropped when the check's frequency or sound is chosen,
    // and loading runs those handlers too.
    EXPECT_FALSE(d.s.system_check_next.isValid());

    EXPECT_TRUE(d.logic.checked(Box::chkLaunchMapToBrowser));
    EXPECT_TRUE(d.logic.checked(Box::chkMaximised));
    EXPECT_TRUE(d.logic.checked(Box::chkShowResponders));
    EXPECT_FALSE(d.logic.checked(Box::chkPurgeData));
    EXPECT_TRUE(d.s.launchmapstobrowser) << "a toggle box must not flip while loading";
    // The menu boxes were set without running their click handler, so no menu item has been
    // ticked.
    EXPECT_TRUE(d.menus.ticks.empty());
    EXPECT_EQ(d.logic.soundFile(HotSettings::kRedSound), d.s.lw_red_audioNotifyFile);
    EXPECT_EQ(d.logic.password(), QStringLiteral("7351"));
}

TEST(SettingsHotSettings, LoadWithoutMatchingEntriesSelectsAndSavesNothing)
{
    Dialog d;
    // Each value just misses its list: -1 lies before the first position, 9 is above the highest
    // frequency of 8, the sound name differs only in letter case, and the ages end at 14 days.
    d.s.idleminutes = -1;
    d.s.system_check_frequency = 9;
    d.s.system_check_sound_name = QStringLiteral("default beep");
    d.s.oldMessagedaysName = QStringLiteral("15 Days");
    const QDateTime next(QDate(2026, 3, 13), QTime(12, 0));
    d.s.system_check_next = next;
    const QByteArray before = iniBytes(d.state);

    d.logic.Form_Load();

    for (List list :
         {List::cboAutoLogoff, List::cboSystemCheck, List::cboSystemCheckSound, List::cboAgedMessages})
        EXPECT_EQ(d.logic.selected(list), -1);
    // Comparing the whole file also catches a write to a key that no other line here looks at.
    EXPECT_EQ(iniBytes(d.state), before);
    EXPECT_EQ(d.menus.idleTickCalls, 0);
    // The planned check survives because neither of the handlers that clear it has run.
    EXPECT_EQ(d.s.system_check_next, next);
    EXPECT_EQ(d.state.idle_minutes, -1);
}

TEST(SettingsHotSettings, EachBoxSavesItsKeyAndMenuBoxesTickTheHostMenu)
{
    // menu is empty for a box that has no counterpart among the host's menu items. The two boxes
    // that flip their setting are left to the next test, since they do not follow the checked
    // value.
    struct Case
    {
        Box box;
        const char* key;
        std::optional<Item> menu;
    };
    const Case cases[] = {
        {Box::chkPlayAlert_0, "lw_red_playaudionotify", Item::mnu_lw_red_play_audio},
        {Box::chkPlayAlert_1, "lw_amber_playaudionotify", Item::mnu_lw_amber_play_audio},
        {Box::chkPlayWhileUnmanaged, "lw_red_playunmanaged", Item::mnu_lw_play_unmanaged},
        {Box::chkPlayWhenInSilentMode, "lw_red_playsilentmode", Item::mnu_lw_red_play_audio_silent_mode},
        {Box::chkMaximised, "lw_manager_maximised", Item::mnu_lw_mngr_maximised},
        {Box::chkSortOrder, "lw_sort_descending", Item::mnu_lw_mngr_descending},
        {Box::chkShowMiniMode, "lw_red_miniMode", std::nullopt},
        {Box::chkPurgeData, "data_purge", std::nullopt},
        {Box::chkSystemCheckEnabled, "system_check_enabled", std::nullopt},
        {Box::chkShowResponders, "dv_show_responders", std::nullopt},
        {Box::chkShowLoneworkers, "dv_show_loneworkers", std::nullopt},
        {Box::chkShowAssets, "dv_show_assets", std::nullopt},
        {Box::chkHideAmberAlerts, "dv_hide_amber", std::nullopt},
        {Box::chkHideWhiteMessages, "dv_hide_white", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A new state for each box keeps the ticks of earlier boxes out of the check for an empty
        // map below.
        Dialog d;
        d.logic.Form_Load();
        // Three clicks give a change in both directions, whatever value the box had after loading.
        for (bool checked : {true, false, true}) {
            d.logic.box_Click(c.box, checked);
            EXPECT_EQ(iniValue(d.state, c.key), checked ? QStringLiteral("-1") : QStringLiteral("0"));
            if (c.menu) {
                // at() throws when the item was never ticked, so a missing call fails the test
                // instead of passing for false.
                EXPECT_EQ(d.menus.ticks.at(*c.menu), checked);
            }
        }
        if (!c.menu) {
            EXPECT_TRUE(d.menus.ticks.empty());
        }
    }
}

TEST(SettingsHotSettings, ToggleBoxesFlipTheirSettingWhateverTheBoxShows)
{
    // Both clicks report a checked box, yet the stored value goes to -1 and then to 0. Box and
    // setting stay in step only as long as each real click is passed on once and loading passes on
    // none.
    for (auto [box, key] : {std::pair{Box::chkLaunchMapToBrowser, "launchmapstobrowser"},
                            std::pair{Box::chkAutoStreamAmber, "autostreamamber"}}) {
        SCOPED_TRACE(key);
        Dialog d;
        d.logic.Form_Load();
        d.logic.box_Click(box, true);
        EXPECT_EQ(iniValue(d.state, key), QStringLiteral("-1"));
        d.logic.box_Click(box, true);
        EXPECT_EQ(iniValue(d.state, key), QStringLiteral("0"));
    }
}

TEST(SettingsHotSettings, ListChoicesSaveTheirKeys)
{
    Dialog d;
    d.logic.Form_Load();
    // A known start value shows that the choice below is what sets the minutes.
    d.state.idle_minutes = 0;

    d.logic.list_Click(List::cboAutoLogoff, 9);
    EXPECT_EQ(iniValue(d.state, "idleminutes"), QStringLiteral("9"));
    // Position 9 is "3 Hours", so the file keeps 9 and the running state 180. Position 0 is
    // "Disabled" and gives 0 minutes.
    EXPECT_EQ(d.state.idle_minutes, 180);
    EXPECT_EQ(d.menus.idleTick, 9);
    d.logic.list_Click(List::cboAutoLogoff, 0);
    EXPECT_EQ(d.state.idle_minutes, 0);

    // A valid time is put in first, as otherwise the check for an invalid one would pass without
    // any clearing. The same is done again before the sound is chosen.
    d.s.system_check_next = d.state.clock->now();
    d.logic.list_Click(List::cboSystemCheck, 7);
    // Position 7 holds the frequency 8, because the entries start at 1.
    EXPECT_EQ(iniValue(d.state, "system_check_frequency"), QStringLiteral("8"));
    EXPECT_FALSE(d.s.system_check_next.isValid());

    d.s.system_check_next = d.state.clock->now();
    d.logic.list_Click(List::cboSystemCheckSound, 3);
    EXPECT_EQ(iniValue(d.state, "system_check_sound_name"), QStringLiteral("WARNING"));
    EXPECT_EQ(iniValue(d.state, "system_check_sound_value"), QStringLiteral("48"));
    EXPECT_FALSE(d.s.system_check_next.isValid());

    // Four entries of less than a day come before "1 Days", so "14 Days" is at 4 + 13 = 17. Its
    // item data 1400 is divided by 100 and stored as 14; position 2 has 50 and gives 0.5.
    d.logic.list_Click(List::cboAgedMessages, 17);
    EXPECT_EQ(iniValue(d.state, "oldMessagedaysName"), QStringLiteral("14 Days"));
    EXPECT_EQ(iniValue(d.state, "oldMessagedays"), QStringLiteral("14"));
    d.logic.list_Click(List::cboAgedMessages, 2);
    EXPECT_EQ(d.s.oldMessagedays, 0.5);
}

TEST(SettingsHotSettings, SoundButtonsHoldCSAndCancellingKeepsTheOldFile)
{
    // Both passes make the same calls. The sound buttons hold CS themselves, and afterwards CS
    // must be as it was before: clear in the first pass and still set in the second.
    for (bool heldCS : {false, true}) {
        SCOPED_TRACE(heldCS);
        Dialog d;
        d.logic.Form_Load();
        // Another dialog may be holding CS already; it must still hold it afterwards.
        CsHold other;
        if (heldCS)
            other.hold(d.state.CS);
        const QString oldRed = d.s.lw_red_audioNotifyFile;

        // Cancelled: the red alarm keeps its sound.
        d.logic.cmdGetSoundFile_Click(HotSettings::kRedSound);
        EXPECT_EQ(d.s.lw_red_audioNotifyFile, oldRed);
        EXPECT_EQ(iniValue(d.state, "lw_red_audioNotifyFile"), oldRed);
        EXPECT_EQ(d.logic.soundFile(HotSettings::kRedSound), oldRed);
        EXPECT_EQ(d.state.CS.isSet(), heldCS);

        d.fileChooser.answers.push_back(QStringLiteral("/sounds/amber alarm.mp3"));
        d.logic.cmdGetSoundFile_Click(HotSettings::kAmberSound);
        EXPECT_EQ(iniValue(d.state, "lw_amber_audioNotifyFile"), QStringLiteral("/sounds/amber alarm.mp3"));
        // The menu caption repeats the chosen file. The red sound has number 0 and the amber one
        // number 1.
        EXPECT_EQ(d.menus.captions.at(1), QStringLiteral("Select sound file - (/sounds/amber alarm.mp3)"));
        EXPECT_EQ(d.logic.soundFile(HotSettings::kAmberSound), QStringLiteral("/sounds/amber alarm.mp3"));
        EXPECT_EQ(d.state.CS.isSet(), heldCS);
        EXPECT_EQ(d.fileChooser.asked.back(), QStringLiteral("sound files (*.wav *.mp3)|wav"));

        // A name the settings file cannot hold would come back garbled at the next start.
        d.fileChooser.answers.push_back(QStringLiteral("/sounds/\u0441\u0438\u0440\u0435\u043d\u0430.wav"));
        d.logic.cmdGetSoundFile_Click(HotSettings::kRedSound);
        EXPECT_EQ(iniValue(d.state, "lw_red_audioNotifyFile"), oldRed);
        EXPECT_EQ(d.logic.soundFile(HotSettings::kRedSound), oldRed);
        // The count of one also shows that neither the cancelling nor the accepted name brought up
        // a message in this pass.
        EXPECT_EQ(d.prompt.shown.size(), 1u);
        EXPECT_TRUE(d.logTexts().last().startsWith(
            QLatin1String("cmdGetSoundFile_Click() sound file name cannot be stored: /sounds/")));
        // The refusal takes a different way out of the method, so the state of CS is checked again
        // here.
        EXPECT_EQ(d.state.CS.isSet(), heldCS);

        d.logic.cmdClearSoundFile_Click(HotSettings::kRedSound);
        EXPECT_EQ(iniValue(d.state, "lw_red_audioNotifyFile"), QString());
        // An empty name leaves an empty pair of brackets in the caption.
        EXPECT_EQ(d.menus.captions.at(0), QStringLiteral("Select sound file - ()"));
        EXPECT_EQ(d.logic.soundFile(HotSettings::kRedSound), QString());
        EXPECT_EQ(d.state.CS.isSet(), heldCS);
    }
}

TEST(SettingsHotSettings, ChooserRunsWhileCSIsSet)
{
    // Looks at CS from inside open_file, the only moment at which the button's own hold can be
    // seen, since it has ended by the time the click returns.
    struct CSWatcher final : FileChooser
    {
        explicit CSWatcher(const AppState& state) : m_state(state) {}
        std::optional<QString> open_file(const QString&, const QString&) override
        {
            seen = m_state.CS.isSet();
            return QStringLiteral("/a.wav");
        }
        const AppState& m_state;
        bool seen = false;
    };
    Dialog d;
    CSWatcher watcher(d.state);
    // Replaces the chooser that the test state came with, so the button reaches the watcher.
    d.state.fileChooser = &watcher;
    d.logic.Form_Load();
    d.logic.cmdGetSoundFile_Click(HotSettings::kRedSound);
    EXPECT_TRUE(watcher.seen);
    EXPECT_FALSE(d.state.CS.isSet());
}

TEST(SettingsHotSettings, CloseStoresTheTrimmedPasswordThenRefreshesTheConsole)
{
    Dialog d;
    d.logic.Form_Load();
    // Changed in memory only, without going through its box.
    d.s.dv_hide_white = true;

    d.logic.cmdClose_Click(QStringLiteral("  Open Sesame "));

    // The outer blanks go and the one between the words stays.
    EXPECT_EQ(d.s.setpwd, QStringLiteral("Open Sesame"));
    cls_crypto crypto(d.s.crypto);
    EXPECT_EQ(crypto.decrypt(crypto.hex_decode(iniValue(d.state, "setpwd"))), QStringLiteral("Open Sesame"));
    ASSERT_EQ(d.console.filesSeen.size(), 1u);
    // The fake console kept the file's bytes at the moment of the refresh. That they equal the
    // file as it is now shows that nothing was written afterwards, so the password was already in
    // it.
    EXPECT_EQ(d.console.filesSeen.front(), iniBytes(d.state))
        << "the console refreshes from the saved settings";
    EXPECT_FALSE(readFile(d.state.log->logFilePath()).contains("Sesame"));

    // Only the exact text is accepted. The entry is not trimmed, so a leading blank that would
    // have been cut on storing makes it fail here.
    for (auto [typed, accepted] :
         {std::pair{"Open Sesame", true}, std::pair{"open sesame", false}, std::pair{" Open Sesame", false},
          std::pair{"Open", false}, std::pair{"", false}})
        EXPECT_EQ(HotSettings::passwordAccepted(d.state, QLatin1String(typed)), accepted) << typed;

    // An emptied password lets an empty entry in for the rest of the run.
    d.logic.cmdClose_Click(QString());
    EXPECT_TRUE(HotSettings::passwordAccepted(d.state, QString()));
}

TEST(SettingsHotSettings, SqlTestReportsEachOutcome)
{
    using Result = SqlTestLink::Outcome::Result;
    // Joins what the link answers to what the user should see: the report text and whether a
    // warning appears.
    struct Case
    {
        SqlTestLink::Outcome outcome;
        QString report;
        bool warned;
    };
    const QString connecting = QStringLiteral("connecting (local) db1\r\n");
    // The number in an outcome is the state that the report prints. A connection that ends with
    // state 0 is reported as closed, while state 1 adds the failure line after the success line. A
    // failed connection has only the failure line, and a fault leaves the report at its first line
    // and shows its text as a warning.
    const Case cases[] = {
        {{Result::Connected, 0, {}},
         connecting + QStringLiteral("connection successful to  db1\r\nClosed connection to db1\r\n"),
         false},
        {{Result::Connected, 1, {}},
         connecting +
             QStringLiteral("connection successful to  db1\r\nClosed connection failed db1, STATE=1\r\n"),
         false},
        {{Result::Failed, 0, {}},
         connecting + QStringLiteral("Closed connection failed db1, STATE=0\r\n"),
         false},
        {{Result::Fault, 0, QStringLiteral("driver broke")}, connecting, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report.toStdString());
        Dialog d;
        d.logic.Form_Load();
        d.link.outcome = c.outcome;
        // With the answer held back, the test can look at the dialog between the click and the
        // result.
        d.link.deferred = true;
        d.s.sql_server.last_error = QStringLiteral("earlier");
        // Filled so that the clearing of the database name can be seen. The name must be empty
        // both in the record that is sent and in the settings.
        d.s.sql_server.database = QStringLiteral("KV_CORE");

        d.logic.cmdTestConnection_Click(
            {QStringLiteral("FreeTDS"), QStringLiteral("db1"), QStringLiteral("sa"), QStringLiteral("pw")});
        // The buttons stay disabled until the answer arrives, so a second test cannot be started
        // meanwhile.
        EXPECT_FALSE(d.logic.buttonsEnabled());
        ASSERT_EQ(d.link.tested.size(), 1u);
        const sql_connection& sent = d.link.tested.front();
        EXPECT_EQ(sent.driver + sent.server + sent.uid + sent.pwd, QStringLiteral("FreeTDSdb1sapw"));
        EXPECT_TRUE(sent.database.isEmpty());
        EXPECT_TRUE(d.s.sql_server.database.isEmpty());

        // Delivers the answer as the link would do later, which enables the buttons again for each
        // outcome, including a fault.
        d.link.pending(c.outcome);
        EXPECT_TRUE(d.logic.buttonsEnabled());
        EXPECT_EQ(d.logic.report(), c.report);
        // The test reports only in the dialog and leaves the last error in the settings as it was.
        EXPECT_EQ(d.s.sql_server.last_error, QStringLiteral("earlier"));
        // Stops the test when the count is wrong, because front() on an empty list would be
        // undefined.
        ASSERT_EQ(d.prompt.shown.size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_EQ(d.prompt.shown.front().title, QStringLiteral("Verify Database"));
            EXPECT_EQ(d.prompt.shown.front().text, QStringLiteral("driver broke"));
            EXPECT_EQ(d.prompt.shown.front().icon, Prompt::Icon::Warning);
        }
    }
}
