// The console's "Telephony" key clicked on its toolbar opens the SIP settings window, or brings
// the open one to the front, through the program's own telephony: the SIP phone over the real
// engine.
#include "app/liveaudio.h"
#include "app/siptelephony.h"
#include "cases/caseskit.h"
#include "console/quietconsole.h"
#include "console/ui/consolewindow.h"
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
    ASSERT_TRUE(QTest::qWaitFor([] { return shownSettings() != nullptr; }, 5000));
    frmSIPSettings* settings = shownSettings();
    EXPECT_EQ(settings->windowTitle(), "Configuration");

    // The window left open behind the console comes to the front again, and stays the only one.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == settings; }, 5000));
    int shown = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        shown += qobject_cast<frmSIPSettings*>(top) && top->isVisible();
    EXPECT_EQ(shown, 1);
    settings->reject();
}
