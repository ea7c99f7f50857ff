/*
 * Drives the password prompt and the settings dialog through their child widgets, and checks the
 * settings file on disk, the state in memory and the calls that reach the host. Each test builds a
 * Fixture, whose constructor loads the settings before a window exists, so the widgets start from
 * loaded values. Windows that unload themselves go by a deferred delete; tests therefore hold them
 * in a QPointer and send the pending deletions by hand before expecting null.
 */
#include "settings/hotsettingsdialog.h"
#include "settings/inifile.h"
#include "settings/settings.h"
#include "support/testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

using namespace testing_support;
using MenuItem = HotSettingsHost::MenuItem;

namespace {

// Keeps the dialog's calls in the order they come, so comparing a whole vector also catches an
// extra or repeated call. Caption changes are dropped.
struct RecordingHost final : HotSettingsHost
{
    void set_menu_tick(MenuItem item, bool ticked) override { ticks.emplace_back(item, ticked); }
    void set_idle_time_tick(int choice) override { idleTicks.push_back(choice); }
    void set_select_audio_caption(int, const QString&) override {}
    void process_alertdetails_tab() override { ++tabRefreshes; }
    std::vector<std::pair<MenuItem, bool>> ticks;
    std::vector<int> idleTicks;
    int tabRefreshes = 0;
};

struct Fixture
{
    Fixture() { cls_settings(t.state).settings_load(); }
    // Loads the file afresh on each call, so a value shows here only once it has reached the disk.
    // The const_cast is there because t is const in this method, and the cls_settings is used only
    // to ask for the path.
    QString saved(const char* key) const
    {
        IniFile ini;
        ini.load(cls_settings(const_cast<AppState&>(t.state)).filePath());
        return ini.value(QStringLiteral("settings"), QLatin1String(key));
    }
    // Looks the widget up by type and object name, so renaming one in the dialog fails here with
    // the name in the message.
    template <typename W> static W* child(QWidget* window, const char* name)
    {
        W* found = window->findChild<W*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    TestState t;
    RecordingHost host;
};

} // namespace

TEST(HotSettingsDialog, PromptOpensTheDialogOnlyForTheRightPassword)
{
    Fixture f;
    // The wrong entry differs from the right one in its last digit only. Each try needs a new
    // prompt, because the prompt goes away after either answer.
    for (const auto& [typed, opens] :
         {std::pair{QStringLiteral("7350"), false}, std::pair{QStringLiteral("7351"), true}}) {
        int opened = 0;
        QPointer<frmLoginHotSettings> prompt = new frmLoginHotSettings(f.t.state, [&] { ++opened; });
        prompt->show();
        saveScreenshot(*prompt, QStringLiteral("frmLoginHotSettings"));
        Fixture::child<QLineEdit>(prompt, "txtPassword")->setText(typed);
        Fixture::child<QPushButton>(prompt, "cmdOK")->click();
        // A deferred delete is only a posted event and no event loop runs here, so without this
        // call the prompt would still exist at the null check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(opened, opens ? 1 : 0);
        EXPECT_TRUE(prompt.isNull()) << "the prompt unloads itself";
    }
    EXPECT_TRUE(f.t.prompt.shown.empty());
}

TEST(HotSettingsDialog, OpeningStoresTheListsSelectionsButNotTheCheckBoxes)
{
    Fixture f;
    // A valid time is set first, so that the invalid one found below can only come from opening
    // the dialog.
    f.t.state.appSettings.system_check_next = QDateTime::currentDateTime();
    frmHotSettings dialog(f.t.state, f.host, [](QWidget*) { return std::optional<QString>(); });
    dialog.show();
    saveScreenshot(dialog, QStringLiteral("frmHotSettings"));
    // A new settings file's sound name "DEFAULT BEEP" with value 0 is stored as -1.
    EXPECT_EQ(f.saved("system_check_sound_value"), QStringLiteral("-1"));
    // A first load writes nothing but the password, so finding these keys on disk shows that
    // opening the dialog stored them.
    EXPECT_EQ(f.saved("system_check_frequency"), QStringLiteral("1"));
    EXPECT_EQ(f.saved("oldMessagedaysName"), QStringLiteral("1 Days"));
    EXPECT_FALSE(f.t.state.appSettings.system_check_next.isValid());
    EXPECT_TRUE(f.host.idleTicks.empty()) << "idleminutes -1 selects nothing";
    EXPECT_EQ(Fixture::child<QComboBox>(&dialog, "cboAutoLogoff")->currentIndex(), -1);
    // Filling the check boxes from the settings does not count as an operator's click, so no menu
    // tick reaches the host.
    EXPECT_TRUE(f.host.ticks.empty());
    EXPECT_TRUE(Fixture::child<QCheckBox>(&dialog, "chkPlayAlert_0")->isChecked());
    EXPECT_TRUE(Fixture::child<QCheckBox>(&dialog, "chkSortOrder")->isChecked());
    EXPECT_FALSE(Fixture::child<QTabWidget>(&dialog, "tsMain")->isTabEnabled(1));
    EXPECT_EQ(Fixture::child<QLineEdit>(&dialog, "txtPassword")->echoMode(), QLineEdit::Password);
}

TEST(HotSettingsDialog, OperatorChangesAreSavedAndCloseStoresThePassword)
{
    Fixture f;
    f.t.state.appSettings.lw_red_audioNotifyFile = QStringLiteral("/snd/red.wav");
    cls_settings(f.t.state).settings_save();
    // The chooser passed in returns no path, like a cancelled choice, so the sound button must
    // leave both the setting and its text box as they were.
    QPointer<frmHotSettings> dialog =
        new frmHotSettings(f.t.state, f.host, [](QWidget*) { return std::optional<QString>(); });
    dialog->show();

    Fixture::child<QCheckBox>(dialog, "chkMaximised")->click();
    EXPECT_EQ(f.saved("lw_manager_maximised"), QStringLiteral("-1"));
    EXPECT_EQ(f.host.ticks,
              (std::vector<std::pair<MenuItem, bool>>{{MenuItem::mnu_lw_mngr_maximised, true}}));
    // The file gets the list index, 7, while idle_minutes gets the time that this choice stands
    // for, 60.
    Fixture::child<QComboBox>(dialog, "cboAutoLogoff")->setCurrentIndex(7);
    EXPECT_EQ(f.saved("idleminutes"), QStringLiteral("7"));
    EXPECT_EQ(f.t.state.idle_minutes, 60);

    Fixture::child<QPushButton>(dialog, "cmdGetSoundFile_0")->click();
    EXPECT_EQ(f.saved("lw_red_audioNotifyFile"), QStringLiteral("/snd/red.wav"));
    EXPECT_EQ(Fixture::child<QLineEdit>(dialog, "txtSoundFile_0")->text(), QStringLiteral("/snd/red.wav"));

    Fixture::child<QLineEdit>(dialog, "txtPassword")->setText(QStringLiteral("changed"));
    Fixture::child<QPushButton>(dialog, "cmdClose")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(f.t.state.appSettings.setpwd, QStringLiteral("changed"));
    EXPECT_EQ(f.host.tabRefreshes, 1);
}

TEST(HotSettingsDialog, TheCloseBoxKeepsTheOldPassword)
{
    Fixture f;
    auto* dialog = new frmHotSettings(f.t.state, f.host);
    dialog->show();
    Fixture::child<QLineEdit>(dialog, "txtPassword")->setText(QStringLiteral("changed"));
    // Closing the window this way drops the typed password and leaves the host's tab alone;
    // cmdClose does both steps.
    dialog->close();
    EXPECT_EQ(f.t.state.appSettings.setpwd, QStringLiteral("7351"));
    EXPECT_EQ(f.host.tabRefreshes, 0);
}

TEST(HotSettingsDialog, AcceptingAgainShowsTheOpenDialogWithoutLoadingIt)
{
    Fixture f;
    QPointer<frmHotSettings> dialog;
    show_hot_settings(dialog, f.t.state, f.host);
    frmHotSettings* first = dialog;
    // Loading the dialog clears this time, so if it is still valid after the second call, nothing
    // was loaded again.
    f.t.state.appSettings.system_check_next = QDateTime::currentDateTime();
    show_hot_settings(dialog, f.t.state, f.host);
    EXPECT_EQ(dialog, first);
    EXPECT_TRUE(f.t.state.appSettings.system_check_next.isValid()) << "the load step ran again";
    dialog->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}
