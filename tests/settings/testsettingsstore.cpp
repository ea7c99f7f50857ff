/*
 * Checks the settings store against real files: what a load makes of a missing, sparse or odd
 * file, and which bytes a save leaves behind. A load fills appSettings and the idle times in the
 * state, and writes the default password back where the file has none. A save merges into the file
 * that is there, so foreign keys, the spelling of existing keys and their places survive. Tests
 * compare raw bytes where line ends, encoding or order matter.
 */
#include "common/cp1252.h"
#include "settings/crypto.h"
#include "settings/inifile.h"
#include "settings/settings.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// The settings object works on t.state, so t has to be declared before it. A change made through
// s() stays in memory until the next settings_save().
struct Store
{
    TestState t;
    cls_settings settings{t.state};
    QString path() const { return settings.filePath(); }
    QByteArray bytes() const { return readFile(path()); }
    AppSettings& s() { return t.state.appSettings; }
};

// Gives section headers and key names in file order without their values, so a test can compare
// the whole layout at once. Trimming removes the \r left by the split, and the cut is at the first
// equals sign: "[ssh]\r\nrport=22\r\n" gives "[ssh]" and "rport".
QStringList keysOf(const QByteArray& bytes)
{
    QStringList keys;
    for (const QByteArray& line : bytes.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith('['))
            keys << QString::fromLatin1(trimmed);
        else if (trimmed.contains('='))
            keys << QString::fromLatin1(trimmed.left(trimmed.indexOf('=')));
    }
    return keys;
}

} // namespace

TEST(SettingsStore, FirstLoadGivesDefaultsAndWritesOnlyThePassword)
{
    Store st;
    st.settings.settings_load();
    const AppSettings& s = st.s();
    EXPECT_EQ(s.newmessagepopup, 1);
    EXPECT_EQ(s.sip_volume, 2);
    EXPECT_EQ(s.oldMessagedays, 1.0);
    EXPECT_EQ(s.oldMessagedaysName, QStringLiteral("1 Days"));
    EXPECT_EQ(s.system_check_frequency, 1);
    EXPECT_EQ(s.system_check_sound_name, QStringLiteral("DEFAULT BEEP"));
    EXPECT_TRUE(s.lw_sort_descending && s.dv_show_assets && s.dv_show_loneworkers && s.dv_show_responders);
    EXPECT_TRUE(s.hide_cp);
    EXPECT_FALSE(s.dv_hide_amber || s.data_purge || s.launchmapstobrowser);
    const QString siren = st.t.state.programFolder + QStringLiteral("/Siren.wav");
    EXPECT_EQ(s.audioNotifyFile, siren);
    EXPECT_EQ(s.lw_red_audioNotifyFile, siren);
    EXPECT_TRUE(s.playaudionotify && s.lw_red_playaudionotify);
    EXPECT_EQ(s.idleminutes, -1);
    // With no idleminutes key this stays at -1. A -1 that stands in the file is worked out like a
    // choice and gives -5 instead, as IdleChoicesGiveMinutes shows.
    EXPECT_EQ(st.t.state.idle_minutes, -1);
    EXPECT_EQ(s.setpwd, QStringLiteral("7351"));

    // The other defaults checked above live in memory only, until a save writes them.
    EXPECT_EQ(keysOf(st.bytes()), (QStringList{QStringLiteral("[settings]"), QStringLiteral("setpwd")}));
    // Qt reports the owner's rights and the current user's rights as separate flags, so both pairs
    // are expected for a file that its owner alone can read and write.
    EXPECT_EQ(QFileInfo(st.path()).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ReadUser | QFileDevice::WriteUser);
}

TEST(SettingsStore, SaveWritesEveryKeyInItsOrderAndKeepsForeignKeys)
{
    Store st;
    st.settings.settings_load();
    // Both keys are in the file before the save. randomPort therefore stays first in [ssh], with
    // the keys that the save adds behind it, and [other] is left as it was.
    st.settings.write_key(QStringLiteral("ssh"), QStringLiteral("randomPort"), QStringLiteral("40001"));
    st.settings.write_key(QStringLiteral("other"), QStringLiteral("mine"), QStringLiteral("kept"));
    st.settings.settings_save();
    // The second save finds all its keys present and must neither repeat nor move them.
    st.settings.settings_save();

    const QStringList keys = keysOf(st.bytes());
    // setpwd leads because the first load had already written it; the other settings follow in the
    // order in which the save adds them. A new saved setting needs its name here, at its place in
    // that order.
    const QStringList expected =
        QStringLiteral(
            "[settings] setpwd dv_show_responders dv_show_loneworkers dv_show_assets dv_hide_amber "
            "dv_hide_white "
            "data_purge system_check_enabled system_check_frequency system_check_sound_name "
            "system_check_sound_value "
            "loginpassword loginremember loginserver loginservername loginusername userlanguage "
            "newmessagepopup "
            "quietmodeactive autologoffactive silentmodeActive databasedaysview databasedaysshow idleminutes "
            "oldMessagedays oldMessagedaysName accessabilitymode accessabilitytalkingmessages "
            "accessabilityminimisedpreferred accessabilityquitepreferred HighLightOnlineUsers cls_usersview "
            "audioNotifyFile playaudionotify autosignSMS autosigniture sip_volume autofooter "
            "syncipservertime "
            "myprofileofflinemodemypid myprofileofflinemodemyname lw_manager_maximised lw_sort_descending "
            "hide_cp "
            "launchmapstobrowser autostreamamber lw_red_playaudionotify lw_red_audioNotifyFile "
            "lw_red_playunmanaged "
            "lw_red_playsilentmode lw_red_miniMode lw_amber_audioNotifyFile lw_amber_playaudionotify "
            "[ssh] randomPort enabled rport lport password host [other] mine")
            .split(QLatin1Char(' '));
    EXPECT_EQ(keys, expected);
    // The line breaks at both ends make this match a whole line, so a longer key or value cannot
    // satisfy it.
    EXPECT_TRUE(st.bytes().contains("\r\nrandomPort=40001\r\n"));
    EXPECT_TRUE(st.bytes().contains("\r\nmine=kept\r\n"));
    // The password is stored encrypted and hex coded, so its plain text must not be found.
    EXPECT_FALSE(st.bytes().contains("7351"));
}

TEST(SettingsStore, ReadsAFileAsAWindowsProgramWroteIt)
{
    Store st;
    // The input mixes section and key names in another case, blanks around an equals sign and
    // empty values. \xE9 is é as a single byte of code page 1252.
    writeFile(st.path(), QByteArray("[Settings]\r\n"
                                    "QUIETMODEACTIVE=-1\r\n"
                                    "Sip_Volume = 7 \r\n"
                                    "hide_cp=0\r\n"
                                    "dv_hide_amber=5\r\n"
                                    "dv_show_assets=yes\r\n"
                                    "autosigniture=\r\n"
                                    "lw_red_audioNotifyFile=\r\n"
                                    "lw_red_playaudionotify=0\r\n"
                                    "newmessagepopup=2.5\r\n"
                                    "databasedaysview=70000\r\n"
                                    "oldMessagedays=0.25\r\n"
                                    "autofooter=Caf\xE9 [ID]\r\n"
                                    "loginusername=A 051A\r\n"
                                    "\r\n"
                                    "[SSH]\r\n"
                                    "enabled=-1\r\n"
                                    "randomPort_sql=40002\r\n"));
    st.settings.settings_load();
    const AppSettings& s = st.s();
    EXPECT_TRUE(s.quietmodeActive);
    EXPECT_EQ(s.sip_volume, 7);
    // The 0 in the file does not count: hide_cp still loads as true, and the save below replaces
    // the 0 with -1.
    EXPECT_TRUE(s.hide_cp);
    // A number other than zero is taken as true, so the 5 is saved as -1.
    EXPECT_TRUE(s.dv_hide_amber);
    EXPECT_FALSE(s.dv_show_assets) << "a word leaves the zero value, not the default";
    EXPECT_TRUE(s.autosigniture.isEmpty());
    // An empty sound path falls back to the siren, whereas the empty signature above stays empty.
    EXPECT_EQ(s.lw_red_audioNotifyFile, st.t.state.programFolder + QStringLiteral("/Siren.wav"));
    EXPECT_FALSE(s.lw_red_playaudionotify) << "the flag's own key replaces the default";
    EXPECT_EQ(s.newmessagepopup, 2) << "a half rounds to the even number";
    // Wrapping 70000 to 16 bits would give 70000 - 65536 = 4464, so the 0 shows that the value is
    // dropped.
    EXPECT_EQ(s.databasedaysview, 0) << "out of the 16-bit range";
    EXPECT_EQ(s.oldMessagedays, 0.25);
    EXPECT_EQ(s.autofooter, QString::fromUtf8("Café [ID]"));
    EXPECT_EQ(s.loginusername, QStringLiteral("A 051A"));
    EXPECT_TRUE(s.ssh.enabled);
    // This key stands in the [ssh] section but is held in a separate struct, SSH_SQL.
    EXPECT_EQ(s.SSH_SQL.randomPort_sql, 40002);

    st.settings.settings_save();
    const QByteArray saved = st.bytes();
    EXPECT_TRUE(saved.contains("\r\nhide_cp=-1\r\n"));
    EXPECT_TRUE(saved.contains("\r\ndv_hide_amber=-1\r\n"));
    EXPECT_TRUE(saved.contains("\r\nQUIETMODEACTIVE=-1\r\n")) << "an existing key keeps its spelling";
    // The é goes back as the one byte it came as, not as the two bytes of UTF-8, so a program that
    // reads code page 1252 still gets it.
    EXPECT_TRUE(saved.contains("\r\nautofooter=Caf\xE9 [ID]\r\n"));
    EXPECT_TRUE(saved.contains("\r\nrandomPort_sql=40002\r\n"));
}

TEST(SettingsStore, ScrambledValuesRoundTripTrimmed)
{
    Store st;
    st.settings.settings_load();
    st.s().ssh.host = QStringLiteral("  tunnel.example.invalid ");
    st.s().ssh.password = QStringLiteral("s3cret");
    st.s().ssh.rport = QStringLiteral("22");
    st.s().setpwd = QStringLiteral(" 1234 ");
    st.settings.settings_save();
    // The save trims the value in memory too, so the state and the file agree without a reload.
    EXPECT_EQ(st.s().ssh.host, QStringLiteral("tunnel.example.invalid"));
    EXPECT_FALSE(st.bytes().contains("s3cret"));
    EXPECT_FALSE(st.bytes().contains("tunnel"));

    Store again;
    // The copy has to come before the second store's load: a load without a file writes one, and
    // QFile::copy does not overwrite an existing file.
    QFile::copy(st.path(), again.path());
    again.settings.settings_load();
    EXPECT_EQ(again.s().ssh.host, QStringLiteral("tunnel.example.invalid"));
    EXPECT_EQ(again.s().ssh.password, QStringLiteral("s3cret"));
    EXPECT_EQ(again.s().ssh.rport, QStringLiteral("22"));
    EXPECT_TRUE(again.s().ssh.lport.isEmpty());
    EXPECT_EQ(again.s().setpwd, QStringLiteral("1234"));
}

TEST(SettingsStore, AnEmptiedPasswordComesBackAsTheDefault)
{
    Store st;
    writeFile(st.path(), "[settings]\r\nsetpwd=\r\n");
    st.settings.settings_load();
    EXPECT_EQ(st.s().setpwd, QStringLiteral("7351"));
    // Undoes the stored form by hand, hex first and then the encryption, to show that the load put
    // the default into the file and did not just use it in memory.
    IniFile ini;
    ini.load(st.path());
    cls_crypto crypto;
    EXPECT_EQ(
        crypto.decrypt(crypto.hex_decode(ini.value(QStringLiteral("settings"), QStringLiteral("setpwd")))),
        QStringLiteral("7351"));
}

TEST(SettingsStore, IdleChoicesGiveMinutes)
{
    struct Case
    {
        const char* value;
        qint32 minutes;
    };
    // Choices 3 and 6 count five minutes each, giving 15 and 30, while 7 and 10 give 60 and 240.
    // The -1 fits the five-minute rule too and gives -5; 600 is no known choice and gives 0.
    const Case cases[] = {{"0", 0}, {"3", 15}, {"6", 30}, {"7", 60}, {"10", 240}, {"-1", -5}, {"600", 0}};
    for (const Case& c : cases) {
        Store st;
        writeFile(st.path(), QByteArray("[settings]\r\nidleminutes=") + c.value + "\r\n");
        st.settings.settings_load();
        EXPECT_EQ(st.t.state.idle_minutes, c.minutes) << c.value;
        // The match is exact, so the test clock must not move between the load and this line. For
        // -1 the logoff time lies 300 seconds in the past.
        EXPECT_EQ(st.t.state.idle_logoff_at, st.t.clock.now().addSecs(c.minutes * 60)) << c.value;
    }
}

TEST(SettingsStore, AValueWithALineBreakIsRefusedAndTheRestIsWritten)
{
    Store st;
    st.settings.settings_load();
    st.s().autosigniture = QStringLiteral("Ops");
    st.settings.settings_save();
    // Written as it stands, this text would end its own line and start a second [ssh] section that
    // sets enabled. The save leaves out this one key, so the "Ops" saved before remains.
    st.s().autosigniture = QStringLiteral("x\r\n[ssh]\r\nenabled=-1");
    // Brackets within a value are harmless without a line break, so this one is written.
    st.s().autofooter = QStringLiteral("[ID] footer");
    st.settings.settings_save();
    const QByteArray saved = st.bytes();
    EXPECT_TRUE(saved.contains("\r\nautosigniture=Ops\r\n"));
    EXPECT_TRUE(saved.contains("\r\nautofooter=[ID] footer\r\n"));
    EXPECT_EQ(saved.count("[ssh]"), 1);
}

TEST(SettingsStore, LongValuesAreCut)
{
    Store st;
    writeFile(st.path(), "[settings]\r\nautosigniture=" + QByteArray(3000, 'x') + "\r\n");
    st.settings.settings_load();
    // The load keeps the first 2047 of the 3000 characters and drops the other 953.
    EXPECT_EQ(st.s().autosigniture.size(), 2047);
}

TEST(SettingsStore, SiteCryptoConstantsAreReadNotWritten)
{
    Store st;
    writeFile(st.path(),
              "[crypto]\r\nodd_position_offset=60\r\neven_position_offset=70\r\nmax_filler_count=3\r\n");
    st.settings.settings_load();
    EXPECT_EQ(st.s().crypto.odd_position_offset, 60);
    EXPECT_EQ(st.s().crypto.max_filler_count, 3);
    // The save does not write these constants, and the section stays in the file as a foreign one
    // would.
    st.settings.settings_save();
    EXPECT_TRUE(st.bytes().contains("[crypto]\r\nodd_position_offset=60\r\n"));
}

TEST(SettingsStore, TheWebSiteAddressIsReadAndKeptBySaves)
{
    Store st;
    writeFile(st.path(), "[settings]\r\nwebsite_url=https://www.corvane.example/\r\n");
    st.settings.settings_load();
    EXPECT_EQ(st.s().website_url, QStringLiteral("https://www.corvane.example/"));
    // The address is emptied in memory only; finding it in the file after the save shows that a
    // save leaves this key alone.
    st.s().website_url.clear();
    st.settings.settings_save();
    EXPECT_TRUE(st.bytes().contains("\r\nwebsite_url=https://www.corvane.example/\r\n"));
}

TEST(SettingsStore, PushLimitsAreReadWhenPositive)
{
    Store st;
    // Read before the load, because the negative limit in the file must leave exactly this default
    // in place.
    const qint64 defaultFile = st.s().delivery_file_limit;
    writeFile(st.path(), "[limits]\r\ndelta_block_bytes=4096\r\ndelivery_file_bytes=-5\r\n");
    st.settings.settings_load();
    EXPECT_EQ(st.s().delta_block_limit, 4096);
    EXPECT_EQ(st.s().delivery_file_limit, defaultFile);
}

// Every change is saved at once, so a settings file that cannot be written would drop them all
// unseen: each failure is logged, and the operator is told once a run.
TEST(SettingsStore, AFailedSaveIsLoggedAndShownOnce)
{
    Store st;
    // A folder in the file's place cannot be replaced, even by root.
    ASSERT_TRUE(QDir().mkdir(st.path()));
    st.settings.settings_save();
    st.s().quietmodeActive = true;
    // This save goes through a new cls_settings, so the note that the operator has been told must
    // outlive the object. Both failures are logged, but one message is shown.
    cls_settings(st.t.state).settings_save();

    const QStringList failures = st.t.logTexts().filter(QStringLiteral("settings_save() error - "));
    ASSERT_EQ(failures.size(), 2);
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("settings_save() error - ") + st.path() + ": "));
    ASSERT_EQ(st.t.prompt.shown.size(), 1u);
    EXPECT_EQ(st.t.prompt.shown[0].title, QStringLiteral("Wendrel Dovrane"));
    EXPECT_TRUE(st.t.prompt.shown[0].text.startsWith(QStringLiteral("The settings could not be saved to ") +
                                                     st.path() + " ("));
}
