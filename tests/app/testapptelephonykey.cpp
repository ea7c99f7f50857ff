// The console's "Telephony" key clicked on its toolbar opens the SIP settings window, or brings
// the open one to the front, through the program's own telephony: the SIP phone over the real
// engine. Where the engine refuses to run, the console shows SIP off.
#include "app/liveaudio.h"
#include "app/siptelephony.h"
#include "cases/caseskit.h"
#include "console/quietconsole.h"
#include "console/ui/consolewindow.h"
#include "support/ownclock.h"
#include "telephony/ui/sipsettingsdialog.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

frmSIPSettings* shownSettings()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* settings = qobject_cast<frmSIPSettings*>(window); settings && settings->isVisible())
            return settings;
    }
    return nullptr;
}

} // namespace

TEST(AppTelephonyKey, ClickingTelephonyOpensTheSipSettingsWindow)
{
    cases_test::CasesKit k;
    LiveAudio live(k.state, k.access);
    SipTelephony telephony(k.state, live);
    console_test::QuietConsoleServices quiet;
    frmZRVConsole window(k.state, quiet.of(k, k.lists, telephony));
    telephony.attach(window, nullptr, {});
    window.show();

    auto* toolbar = window.findChild<QToolBar*>("tbrMain");
    ASSERT_TRUE(toolbar);
    QAction* key = window.findChild<QAction*>("sip");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->text(), "Telephony");
    QWidget* button = toolbar->widgetForAction(key);
    ASSERT_TRUE(button && button->isVisible() && button->isEnabled());
    EXPECT_FALSE(shownSettings());

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(testing_support::waitForOwn([] { return shownSettings() != nullptr; }, 5000));
    frmSIPSettings* settings = shownSettings();
    EXPECT_EQ(settings->windowTitle(), "Configuration");

    // The window left open behind the console comes to the front again, and stays the only one.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(testing_support::waitForOwn([&] { return QApplication::activeWindow() == settings; }, 5000));
    int shown = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        shown += qobject_cast<frmSIPSettings*>(top) && top->isVisible();
    EXPECT_EQ(shown, 1);
    settings->reject();
}

// A SIP library whose incoming requests the guard cannot screen: SIP does not start, one line says
// why, and the console shows SIP off as "/-nosip" does, without its media panel and with
// "Telephony" disabled; a later login sets no caller id.
TEST(AppTelephonyKey, SipIsOffWhenItsRequestsCannotBeScreened)
{
    cases_test::CasesKit k;
    k.state.lUser.found = true;
    k.state.lUser.public_id = QStringLiteral("OP01");
    LiveAudio live(k.state, k.access, [] { return 0; });
    SipTelephony telephony(k.state, live);
    console_test::QuietConsoleServices quiet;
    frmZRVConsole window(k.state, quiet.of(k, k.lists, telephony));
    telephony.attach(window, nullptr, {});
    window.Form_Load();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const qsizetype loaded = k.t.logTexts().size();
    telephony.sip_set_callerId();

    // As the library starts at load it may complain in its own words (here, of no sound card:
    // "liblinphone error: ..."); of the program's failure lines there is one.
    const QStringList lines = k.t.logTexts();
    EXPECT_EQ(lines.first(loaded).filter(QStringLiteral(" error - ")).join(QLatin1Char('\n')).toStdString(),
              "sip_initialise() error - the SIP library's incoming requests cannot be screened: SIP is off");
    // Once SIP is off nothing reaches the library again, so no line of any kind speaks of an error.
    EXPECT_EQ(lines.sliced(loaded)
                  .filter(QStringLiteral("error"), Qt::CaseInsensitive)
                  .join(QLatin1Char('\n'))
                  .toStdString(),
              "");
    QWidget* button =
        window.findChild<QToolBar*>("tbrMain")->widgetForAction(window.findChild<QAction*>("sip"));
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isVisible());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(window.findChild<QWidget*>("frMediaPanel")->isVisible());
}
