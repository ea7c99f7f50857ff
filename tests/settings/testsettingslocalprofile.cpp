/*
 * Exercises the profile page's logic without a window, by calling its handlers in the order a form
 * would: load, activate, clicks, unload. Loading fills the boxes from the user and the settings,
 * Apply takes the texts over in memory and tells the host, and unloading writes the settings file.
 * Tests that click do so after Form_Activate, as clicks belong to the operator only once the form
 * is up.
 */
#include "settings/localprofile.h"
#include "settingsfakes.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Members are built in the order they stand, after the base: state and host must exist before
// logic is given both.
struct Profile : LoadedState
{
    FakeProfileHost host;
    LocalProfile logic{state, host};
    AppSettings& s = state.appSettings;
};

} // namespace

TEST(SettingsLocalProfile, LoadFillsTheReadOnlyBoxes)
{
    Profile p;
    // The blanks around the values show which boxes trim: the names, the phone and the folder lose
    // theirs, while public_id in box 7 keeps them.
    user_profile& u = p.state.lUser;
    u.account_name = QStringLiteral("  Anna Berg ");
    u.public_id = QStringLiteral(" A1 ");
    u.phone_1 = QStringLiteral(" +44 7700 900123 ");
    u.internal_sms = true;
    u.quiet_mode = true;
    u.logon_alerting = true;
    p.host.userName = QStringLiteral(" anna ");
    p.s.SysPath = QStringLiteral("/data/Corvane Systems Data/2.7/Dovrane/ ");

    p.logic.Form_Load();

    const QStringList expected = {QStringLiteral("Anna Berg"),
                                  QStringLiteral("anna"),
                                  QStringLiteral("+44 7700 900123"),
                                  QStringLiteral("Yes"),
                                  QStringLiteral("No"),
                                  QStringLiteral("No"),
                                  QStringLiteral("Not Valid"),
                                  QStringLiteral(" A1 "),
                                  QStringLiteral("/data/Corvane Systems Data/2.7/Dovrane/"),
                                  QStringLiteral("Yes"),
                                  QStringLiteral("No"),
                                  QStringLiteral("Yes")};
    for (int i = 0; i < LocalProfile::kProfileBoxes; ++i)
        EXPECT_EQ(p.logic.profileText(i), expected[i]) << "txtlocalprofile " << i;

    // Only found changes between the two loads, so box 6 turning from "Not Valid" to "Valid"
    // depends on it alone.
    p.state.lUser.found = true;
    p.logic.Form_Load();
    EXPECT_EQ(p.logic.profileText(6), QStringLiteral("Valid"));
}

TEST(SettingsLocalProfile, SyncTimeMessageOnlyWhenTheOperatorTicksIt)
{
    Profile p;
    p.s.syncipservertime = true;
    // Loading ticks the box from the setting, and that must not bring up the message meant for an
    // operator's tick.
    p.logic.Form_Load();
    EXPECT_TRUE(p.logic.syncChecked());
    EXPECT_TRUE(p.prompt.shown.empty());

    p.logic.Form_Activate();
    p.logic.ChkSynctime_Click(false);
    EXPECT_FALSE(p.s.syncipservertime);
    EXPECT_TRUE(p.prompt.shown.empty());
    // Of the four clicks after activation two tick the box and two untick it, which gives the two
    // messages expected below.
    p.logic.ChkSynctime_Click(true);
    p.logic.ChkSynctime_Click(false);
    p.logic.ChkSynctime_Click(true);
    ASSERT_EQ(p.prompt.shown.size(), 2u);
    EXPECT_EQ(p.prompt.shown.front().text,
              QStringLiteral("You will need to log off and log on again for this to take effect"));
    EXPECT_EQ(p.prompt.shown.front().icon, Prompt::Icon::Information);
    EXPECT_TRUE(p.s.syncipservertime);
}

TEST(SettingsLocalProfile, ApplyTakesOverTheTextsAndUnloadSaves)
{
    Profile p;
    p.s.autosigniture = QStringLiteral("Old");
    p.s.autofooter = QStringLiteral("Old footer");
    p.logic.Form_Load();
    p.logic.Form_Activate();
    // Taken after the load, so any write by the click or by Apply would show up in the comparison.
    const QByteArray before = iniBytes(p.state);

    p.logic.chkAutosigniture_Click(true);
    p.logic.cmdApply_Click(QStringLiteral("Control Room"), QStringLiteral("Reply STOP to end"));
    // The typed text is held with round brackets added: "Control Room" becomes "(Control Room)".
    EXPECT_EQ(p.s.signature_text, QStringLiteral("(Control Room)"));
    EXPECT_EQ(p.s.autofooter, QStringLiteral("Reply STOP to end"));
    EXPECT_EQ(p.host.autosignState, 1);
    EXPECT_EQ(p.host.refreshes, 1);
    EXPECT_EQ(iniBytes(p.state), before) << "Apply saves nothing";

    p.logic.chkAutosigniture_Click(false);
    p.logic.cmdApply_Click(QString(), QStringLiteral("Reply STOP to end"));
    EXPECT_EQ(p.s.signature_text, QString()) << "an empty signature is not \"()\"";
    EXPECT_EQ(p.host.autosignState, 0);

    p.logic.ChkSynctime_Click(true);
    p.logic.Form_Unload();
    EXPECT_EQ(iniValue(p.state, "autosigniture"), QString());
    EXPECT_EQ(iniValue(p.state, "autofooter"), QStringLiteral("Reply STOP to end"));
    // Flags are stored as 0 for false and -1 for true; the last click on each box decides which.
    EXPECT_EQ(iniValue(p.state, "autosignSMS"), QStringLiteral("0"));
    EXPECT_EQ(iniValue(p.state, "syncipservertime"), QStringLiteral("-1"));
}

TEST(SettingsLocalProfile, ClosingWithoutApplyKeepsTheTextsButSavesTheBoxes)
{
    Profile p;
    p.s.autofooter = QStringLiteral("Kept footer");
    p.logic.Form_Load();
    p.logic.Form_Activate();
    // The tick reaches the file without Apply, unlike the texts, which only Apply takes over.
    p.logic.chkAutosigniture_Click(true);
    p.logic.Form_Unload();
    EXPECT_EQ(iniValue(p.state, "autofooter"), QStringLiteral("Kept footer"));
    EXPECT_EQ(iniValue(p.state, "autosignSMS"), QStringLiteral("-1"));
    EXPECT_EQ(p.host.autosignState, -7) << "the toolbar waits for the next Apply";
}
