/*
 * Drives the real settings windows with simulated keys and clicks and checks the outcome in the
 * settings file, the fakes and the windows themselves. The password prompt leads to the settings
 * dialog, whose controls pass their changes on to the settings file and the host menus; the
 * profile dialog is built directly. Windows delete themselves after closing, so the tests hold
 * them in QPointer and call flushDeletes before they expect the pointer to be null. The settings
 * are loaded from a fresh file, and a test changes them in memory before it opens a window.
 */
#include "settings/crypto.h"
#include "settings/ui/formtranslator.h"
#include "settings/ui/hotsettingsdialog.h"
#include "settings/ui/localprofiledialog.h"
#include "settingsfakes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Notes the object name of each form it is given, so a test can count which windows asked for
// translation and how often.
struct Translator final : FormTranslator
{
    void process_form(QWidget& form) override { forms << form.objectName(); }
    QStringList forms;
};

// The base class loads the settings before any member here is built. windows is given the fakes
// declared above it, so it has to stay below them: members are built in the order of declaration
// and destroyed in reverse.
struct Windows : LoadedState
{
    FakeMenus menus;
    FakeConsole console{state};
    FakeSqlLink link;
    Translator translator;
    HotSettingsWindows windows{state, menus, console, link, &translator};
    AppSettings& s = state.appSettings;
};

// Deferred deletes wait for an event loop, which these tests do not run. Sending the events by
// hand destroys closed windows at a known point.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Uses ADD_FAILURE because the fatal ASSERT macros cannot be used in a function that returns a
// value. A missing control therefore gives a recorded failure and a null pointer, which callers
// use without a further test.
template <typename W> W* child(QWidget* parent, const char* name)
{
    W* found = parent->findChild<W*>(QLatin1String(name));
    if (!found)
        ADD_FAILURE() << "no control " << name;
    return found;
}

// Undoes the storing steps in reverse order, first the hex form and then the scrambling. It reads
// the file and not the settings in memory, so it shows what was really saved.
QString storedPassword(const AppState& state)
{
    cls_crypto crypto(state.appSettings.crypto);
    return crypto.decrypt(crypto.hex_decode(iniValue(state, "setpwd")));
}

// Keeps a picture of the window for review when DV_SCREENSHOTS names a folder.
void screenshot(QWidget& window, const QString& name)
{
    // The window is rendered and checked on each run; only the saving depends on the folder.
    const QPixmap picture = window.grab();
    EXPECT_FALSE(picture.isNull());
    const QString folder = qEnvironmentVariable("DV_SCREENSHOTS");
    if (!folder.isEmpty()) {
        // A palette image at the strongest compression keeps the committed pictures small.
        const QImage small = picture.toImage().convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
        EXPECT_TRUE(small.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG", 0));
    }
}

} // namespace

TEST(SettingsDialogs, PromptClosesSilentlyOnAWrongPasswordAndOpensTheDialogOnTheRightOne)
{
    Windows w;
    w.s.setpwd = QStringLiteral("Tr1cky");
    // A value that matches an entry of the logoff list makes loading the dialog tick the idle-time
    // menu once, which serves below as a counter of loads.
    w.s.idleminutes = 2;

    // The tries differ from the password by letter case, by a trailing blank, by being empty and
    // by a missing last letter. The entry is thus compared exactly and without trimming.
    for (const char* wrong : {"tr1cky", "Tr1cky ", "", "Tr1ck"}) {
        SCOPED_TRACE(wrong);
        w.windows.settings_Click();
        QPointer<frmLoginHotSettings> prompt = w.windows.prompt();
        ASSERT_TRUE(prompt && prompt->isVisible());
        auto* box = child<QLineEdit>(prompt, "txtPassword");
        EXPECT_TRUE(box->text().isEmpty());
        EXPECT_EQ(box->echoMode(), QLineEdit::Password);
        QTest::keyClicks(box, QLatin1String(wrong));
        QTest::keyClick(box, Qt::Key_Return);
        flushDeletes();
        EXPECT_FALSE(prompt);
        EXPECT_FALSE(w.windows.dialog());
    }

    w.windows.settings_Click();
    QPointer<frmLoginHotSettings> cancelled = w.windows.prompt();
    // The right password is typed before Escape, so only the cancelling can keep the dialog from
    // opening.
    QTest::keyClicks(child<QLineEdit>(cancelled, "txtPassword"), QStringLiteral("Tr1cky"));
    QTest::keyClick(cancelled, Qt::Key_Escape);
    flushDeletes();
    EXPECT_FALSE(cancelled);
    EXPECT_FALSE(w.windows.dialog());
    // The fake prompt collects its messages over the whole test, so this also covers the four
    // wrong tries.
    EXPECT_TRUE(w.prompt.shown.empty());

    w.windows.settings_Click();
    QPointer<frmLoginHotSettings> accepted = w.windows.prompt();
    QTest::keyClicks(child<QLineEdit>(accepted, "txtPassword"), QStringLiteral("Tr1cky"));
    child<QPushButton>(accepted, "cmdOK")->click();
    flushDeletes();
    EXPECT_FALSE(accepted);
    QPointer<frmHotSettings> dialog = w.windows.dialog();
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(w.menus.idleTickCalls, 1);

    // Accepted again while open: the same dialog, not loaded afresh.
    w.windows.settings_Click();
    QTest::keyClicks(child<QLineEdit>(w.windows.prompt(), "txtPassword"), QStringLiteral("Tr1cky"));
    child<QPushButton>(w.windows.prompt(), "cmdOK")->click();
    flushDeletes();
    EXPECT_EQ(w.windows.dialog(), dialog.data());
    // A second load would have raised the count to 2.
    EXPECT_EQ(w.menus.idleTickCalls, 1);
    EXPECT_TRUE(w.prompt.shown.empty());
    // Every window translates as it loads: seven prompts, one dialog.
    EXPECT_EQ(w.translator.forms.count(QStringLiteral("frmLoginHotSettings")), 7);
    // The seven prompts are four wrong tries, one cancelled and two accepted. The dialog counts
    // once because the second acceptance found it open.
    EXPECT_EQ(w.translator.forms.count(QStringLiteral("frmHotSettings")), 1);
    dialog->close();
    flushDeletes();
}

TEST(SettingsDialogs, SettingsControlsSaveToTheSettingsFile)
{
    Windows w;
    w.s.idleminutes = 0;
    // Built directly, without the password prompt. The window frees itself after closing, so the
    // test never deletes it.
    QPointer<frmHotSettings> dialog = new frmHotSettings(w.state, w.menus, w.console, w.link);
    dialog->show();

    auto* tabs = child<QTabWidget>(dialog, "tsMain");
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("SYSTEM"));
    EXPECT_FALSE(tabs->isTabEnabled(1));
    auto* logoff = child<QComboBox>(dialog, "cboAutoLogoff");
    EXPECT_EQ(logoff->count(), 11);
    EXPECT_EQ(logoff->itemText(7), QStringLiteral("1 Hours"));
    // The stored 0 selects the first entry, from which the Down key below moves to entry 1.
    EXPECT_EQ(logoff->currentIndex(), 0);
    EXPECT_TRUE(child<QCheckBox>(dialog, "chkShowAssets")->isChecked());

    child<QCheckBox>(dialog, "chkPurgeData")->click();
    // The file keeps true as -1 and false as 0.
    EXPECT_EQ(iniValue(w.state, "data_purge"), QStringLiteral("-1"));
    // The sort box is checked after loading a fresh file, so this click clears it and takes the
    // tick off the menu item.
    child<QCheckBox>(dialog, "chkSortOrder")->click();
    EXPECT_EQ(iniValue(w.state, "lw_sort_descending"), QStringLiteral("0"));
    EXPECT_FALSE(w.menus.ticks.at(HostMenus::Item::mnu_lw_mngr_descending));

    logoff->setFocus();
    QTest::keyClick(logoff, Qt::Key_Down);
    // The file keeps the position in the list, while the running state keeps the minutes: entry 1
    // is stored as 1 and means 5 minutes.
    EXPECT_EQ(iniValue(w.state, "idleminutes"), QStringLiteral("1"));
    EXPECT_EQ(w.state.idle_minutes, 5);

    // Cancelling the chooser keeps the red alarm's sound.
    auto* red = child<QLineEdit>(dialog, "txtSoundFile_0");
    const QString oldRed = red->text();
    // With an empty name to begin with, keeping the old sound could not be told from clearing it.
    ASSERT_FALSE(oldRed.isEmpty());
    // No answer has been queued for the fake chooser, which counts as cancelling.
    child<QPushButton>(dialog, "cmdGetSoundFile_0")->click();
    EXPECT_EQ(red->text(), oldRed);
    EXPECT_EQ(iniValue(w.state, "lw_red_audioNotifyFile"), oldRed);
    w.fileChooser.answers.push_back(QStringLiteral("/sounds/red.wav"));
    child<QPushButton>(dialog, "cmdGetSoundFile_0")->click();
    EXPECT_EQ(red->text(), QStringLiteral("/sounds/red.wav"));
    child<QPushButton>(dialog, "cmdClearSoundFile_1")->click();
    EXPECT_TRUE(child<QLineEdit>(dialog, "txtSoundFile_1")->text().isEmpty());
    EXPECT_EQ(iniValue(w.state, "lw_amber_audioNotifyFile"), QString());

    auto* password = child<QLineEdit>(dialog, "txtPassword");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    password->clear();
    QTest::keyClicks(password, QStringLiteral(" Blue Door "));
    // Typing alone leaves the file with the password it was loaded with.
    EXPECT_EQ(storedPassword(w.state), QStringLiteral("7351")) << "only Close stores the password";
    child<QPushButton>(dialog, "cmdClose")->click();
    flushDeletes();
    EXPECT_FALSE(dialog);
    // The outer blanks are trimmed before storing and the inner one stays.
    EXPECT_EQ(storedPassword(w.state), QStringLiteral("Blue Door"));
    EXPECT_EQ(w.console.filesSeen.size(), 1u);
}

TEST(SettingsDialogs, OpeningSetsTheBoxesWithoutStoringAnything)
{
    Windows w;
    // None of these four values matches an entry of its list, so no list handler runs during
    // loading and the file has no reason to change.
    w.s.idleminutes = -1;
    w.s.system_check_frequency = 0;
    w.s.system_check_sound_name = QStringLiteral("CHIME");
    w.s.oldMessagedaysName = QStringLiteral("forever");
    w.s.launchmapstobrowser = true;
    w.s.data_purge = true;
    const QByteArray before = iniBytes(w.state);

    QPointer<frmHotSettings> dialog = new frmHotSettings(w.state, w.menus, w.console, w.link);
    EXPECT_TRUE(child<QCheckBox>(dialog, "chkLaunchMapToBrowser")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(dialog, "chkPurgeData")->isChecked());
    EXPECT_EQ(child<QComboBox>(dialog, "cboAutoLogoff")->currentIndex(), -1);
    EXPECT_EQ(iniBytes(w.state), before);
    // The click handler of this box flips the setting whatever the box shows. Had setting the box
    // during loading counted as a click, true would have become false.
    EXPECT_TRUE(w.s.launchmapstobrowser);
    EXPECT_TRUE(w.menus.ticks.empty());
    dialog->close();
    flushDeletes();
}

TEST(SettingsDialogs, CloseBoxKeepsThePasswordAndLeavesTheConsoleAlone)
{
    Windows w;
    QPointer<frmHotSettings> dialog = new frmHotSettings(w.state, w.menus, w.console, w.link);
    dialog->show();
    auto* password = child<QLineEdit>(dialog, "txtPassword");
    password->clear();
    QTest::keyClicks(password, QStringLiteral("changed"));
    // Closing the window this way bypasses cmdClose, the button that stores the password and
    // refreshes the console.
    dialog->close();
    flushDeletes();
    EXPECT_FALSE(dialog);
    EXPECT_EQ(w.s.setpwd, QStringLiteral("7351"));
    EXPECT_EQ(storedPassword(w.state), QStringLiteral("7351"));
    EXPECT_TRUE(w.console.filesSeen.empty());
}

TEST(SettingsDialogs, TypingIsLimitedButALongerStoredTextShowsWhole)
{
    Windows w;
    FakeProfileHost host;
    const QString longSignature(30, QLatin1Char('s'));
    w.s.autosigniture = longSignature;
    QPointer<frmLocalProfile> dialog = new frmLocalProfile(w.state, host, nullptr);
    dialog->show();

    auto* signature = child<QLineEdit>(dialog, "txtAutoSigniture");
    EXPECT_EQ(signature->text(), longSignature);
    signature->setFocus();
    // The cursor goes to the end without selecting anything. With the text selected, the next key
    // would replace it instead of meeting the length limit.
    signature->end(false);
    QTest::keyClick(signature, Qt::Key_X);
    EXPECT_EQ(signature->text(), longSignature);
    // Removing one of the 30 characters leaves 29, and the next key still adds nothing: the limit
    // holds for typing even while the stored text is longer than it allows.
    QTest::keyClick(signature, Qt::Key_Backspace);
    QTest::keyClick(signature, Qt::Key_X);
    EXPECT_EQ(signature->text().size(), 29);

    auto* footer = child<QLineEdit>(dialog, "txtAutoFooter");
    footer->clear();
    QTest::keyClicks(footer, QString(45, QLatin1Char('f')));
    // Of the 45 characters typed, the first 40 fit.
    EXPECT_EQ(footer->text().size(), 40);
    dialog->close();
    flushDeletes();
}

TEST(SettingsDialogs, ProfileDialogTranslatesOnActivationAndSavesWhenItCloses)
{
    Windows w;
    FakeProfileHost host;
    Translator translator;
    w.state.lUser.account_name = QStringLiteral("Anna Berg");
    QPointer<frmLocalProfile> dialog = new frmLocalProfile(w.state, host, &translator);
    EXPECT_EQ(child<QLineEdit>(dialog, "txtlocalprofile_0")->text(), QStringLiteral("Anna Berg"));
    EXPECT_TRUE(child<QLineEdit>(dialog, "txtlocalprofile_0")->isReadOnly());
    dialog->show();
    dialog->activateWindow();
    // Activation arrives as an event from the window system, so the test waits for it before it
    // looks for the translation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    EXPECT_EQ(translator.forms, QStringList{QStringLiteral("frmLocalProfile")});
    EXPECT_FALSE(dialog->logic().loading());

    child<QCheckBox>(dialog, "ChkSynctime")->click();
    // Ticking the time synchronisation box brings up one message.
    EXPECT_EQ(w.prompt.shown.size(), 1u);
    child<QLineEdit>(dialog, "txtAutoFooter")->setText(QStringLiteral("Applied footer"));
    child<QPushButton>(dialog, "cmdApply")->click();
    EXPECT_EQ(host.refreshes, 1);
    child<QPushButton>(dialog, "cmdClose")->click();
    flushDeletes();
    EXPECT_FALSE(dialog);
    EXPECT_EQ(iniValue(w.state, "syncipservertime"), QStringLiteral("-1"));
    EXPECT_EQ(iniValue(w.state, "autofooter"), QStringLiteral("Applied footer"));
}

TEST(SettingsDialogs, WindowsRenderForReview)
{
    Windows w;
    w.s.idleminutes = 7;
    // These names only have to appear in the pictures; no sound is played from them.
    w.s.lw_red_audioNotifyFile = QStringLiteral("/opt/dovrane/Siren.wav");
    w.s.lw_amber_audioNotifyFile = QStringLiteral("/opt/dovrane/Chime.wav");

    w.windows.settings_Click();
    QTest::keyClicks(child<QLineEdit>(w.windows.prompt(), "txtPassword"), QStringLiteral("7351"));
    screenshot(*w.windows.prompt(), QStringLiteral("frmLoginHotSettings"));
    child<QPushButton>(w.windows.prompt(), "cmdOK")->click();
    flushDeletes();
    ASSERT_TRUE(w.windows.dialog());
    screenshot(*w.windows.dialog(), QStringLiteral("frmHotSettings"));
    // Deletion waits for the flushDeletes at the end of the test.
    w.windows.dialog()->close();

    FakeProfileHost host;
    host.userName = QStringLiteral("anna");
    user_profile& u = w.state.lUser;
    u.account_name = QStringLiteral("Anna Berg");
    u.public_id = QStringLiteral("A1B2");
    u.phone_1 = QStringLiteral("+44 7700 900123");
    u.internal_sms = true;
    u.found = true;
    w.s.autosigniture = QStringLiteral("Control Room");
    w.s.autofooter = QStringLiteral("Reply STOP to end");
    // A path for the picture only. The settings file is found through SysPath, so it must not stay
    // in force once the dialog saves.
    w.s.SysPath = QStringLiteral("/home/anna/.local/share/Corvane Systems Data/2.7/Dovrane/");
    auto* profile = new frmLocalProfile(w.state, host, nullptr);
    profile->show();
    screenshot(*profile, QStringLiteral("frmLocalProfile"));
    // Closing the profile dialog saves the settings, so SysPath has to point into the sandbox
    // again before close is called.
    w.s.SysPath = w.sandbox.path() + QLatin1Char('/');
    profile->close();
    flushDeletes();
}
