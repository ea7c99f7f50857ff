// The console's "Telephony" key clicked on its toolbar opens the SIP settings window, through
// the program's own telephony: the SIP phone over the real engine.
#include "app/liveaudio.h"
#include "app/siptelephony.h"
#include "cases/caseskit.h"
#include "console/consoleservices.h"
#include "console/ui/consolewindow.h"
#include "settings/settingsfakes.h"
#include "telephony/ui/sipsettingsdialog.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

struct QuietOrder final : WindowOrder
{
    void raiseOnce(QWidget&) override {}
};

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
    ConsoleReports reports;
    ConsoleMessaging messaging;
    ConsoleRegisters registers;
    QuietOrder order;
    testing_support::FakeMenus menus;
    testing_support::FakeSqlLink sqlLink;
    frmZRVConsole window(k.state, {k.lists, k.access, k.alarm, reports, telephony, messaging, registers,
                                   order, menus, sqlLink, nullptr, [] { return true; }});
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
    settings->reject();
}
