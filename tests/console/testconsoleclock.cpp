/*
 * Drives the console window's two timers, the system check window and the alert popup by calling
 * their timer handlers directly, so no test waits for real time. The kits wire these windows to
 * fakes that record or ignore calls, and all of them share one AppState whose flags the assertions
 * read back. The console clock also depends on a settable clock, and its log lines are compared
 * tick by tick, so the order of ticks within a test matters.
 */
#include "cases/caseskit.h"
#include "common/systembeep.h"
#include "console/consoleservices.h"
#include "console/ui/alertwindows.h"
#include "console/ui/consolewindow.h"
#include "settings/settingsfakes.h"
#include "support/widgetsupport.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace cases_test;

namespace {

struct NoOrder final : WindowOrder
{
    void raiseOnce(QWidget&) override {}
};

struct RecordingRegisters final : ConsoleRegisters
{
    void expire_tpa() override { ++expiries; }
    int expiries = 0;
};

// The console window with its neighbours doing nothing but what the clocks reach.
struct ClockKit
{
    // Members are initialised in declaration order: k must precede s, which binds to its state,
    // and window must stay last because its constructor is handed the fakes above it. Destruction
    // runs in reverse, so window goes before them.
    CasesKit k;
    AppState& s = k.state;
    RecordingAlarm alarm;
    ConsoleReports reports;
    ConsoleTelephony telephony;
    ConsoleMessaging messaging;
    RecordingRegisters registers;
    NoOrder order;
    testing_support::FakeMenus menus;
    testing_support::FakeSqlLink sqlLink;
    frmZRVConsole window{s,
                         {k.lists, k.access, alarm, reports, telephony, messaging, registers, order, menus,
                          sqlLink, nullptr, [] { return true; }}};
};

TEST(ConsoleClock, TpaExpiryPausesWhileTheSessionIsTakenOverAndResumesAfterReconnecting)
{
    ClockKit kit;
    // The test indexes wsConn[0] below, so one connection has to exist. Its initial login state
    // lets expiry through, which gives the first count.
    kit.s.wsConn.resize(1);
    kit.window.tmrTPAprocess_Timer();
    EXPECT_EQ(kit.registers.expiries, 1);

    // State -4 makes the tick skip expire_tpa without stopping the timer. That is why setting the
    // state back to 0 is enough for the next tick to expire again, with no restart.
    kit.s.wsConn[0].LOGIN_STATE = -4;
    kit.window.tmrTPAprocess_Timer();
    EXPECT_EQ(kit.registers.expiries, 1);
    EXPECT_TRUE(kit.window.tmrTPAprocess().isActive()) << "the timer keeps running";

    kit.s.wsConn[0].LOGIN_STATE = 0;
    kit.window.tmrTPAprocess_Timer();
    EXPECT_EQ(kit.registers.expiries, 2);
}

const QString kNextCheck = "tmrClock_Timer, Next System Check @ ";

QDateTime at(int hour, int minute, int second = 0)
{
    // The date is fixed so that expected log lines can be written out literally.
    return QDateTime(QDate(2026, 3, 13), QTime(hour, minute, second));
}

TEST(ConsoleClock, AwarenessCheckScheduleAndItsSingleWindow)
{
    ClockKit kit;
    AppSettings& a = kit.s.appSettings;
    a.system_check_frequency = 2;
    kit.k.t.clock.set(at(10, 0));
    // A frequency alone does nothing: with the option off, the tick must neither open a window nor
    // fill in the next due time.
    kit.window.tmrClock_Timer();
    EXPECT_FALSE(kit.window.systemCheck()) << "the option is off";
    EXPECT_FALSE(a.system_check_next.isValid());

    a.system_check_enabled = true;
    struct Tick
    {
        QDateTime when;
        QStringList lines;
        bool shows;
    };
    // Each row continues from the state the previous one left. At 10:00:00 there is no schedule
    // yet, so the tick only sets 12:00:00. One second early does nothing. The tick at 12:00:02 is
    // late, and the next time is counted from that tick, not from the missed due time, giving
    // 14:00:02.
    const Tick ticks[] = {
        {at(10, 0), {kNextCheck + "2026/03/13 12:00:00"}, false},
        {at(11, 59, 59), {}, false},
        {at(12, 0, 2), {kNextCheck + "2026/03/13 14:00:02", "frmSystemCheck() loaded"}, true},
        // Due again while the window is open: no second window, the next one a period later.
        {at(14, 0, 2), {kNextCheck + "2026/03/13 16:00:02"}, false},
    };
    for (const Tick& tick : ticks) {
        kit.k.t.clock.set(tick.when);
        // The log accumulates over the whole test, so only the lines added after this point belong
        // to the tick.
        const qsizetype before = kit.k.t.logTexts().size();
        frmSystemCheck* open = kit.window.systemCheck();
        kit.window.tmrClock_Timer();
        EXPECT_EQ(kit.k.t.logTexts().mid(before), tick.lines) << tick.when.toString().toStdString();
        // Comparing pointers distinguishes a newly opened window from one that was already open,
        // which a plain null check could not do in the last row.
        EXPECT_EQ(kit.window.systemCheck() != open, tick.shows) << tick.when.toString().toStdString();
    }
    EXPECT_TRUE(kit.s.system_check_showing);
    EXPECT_TRUE(kit.window.tmrClock().isActive());

    // The settings dialog cleared the schedule after the check was acknowledged; frequency 0
    // schedules and falls due in the same tick.
    kit.window.systemCheck()->cmdOK_Click();
    a.system_check_next = QDateTime();
    a.system_check_frequency = 0;
    const qsizetype before = kit.k.t.logTexts().size();
    kit.window.tmrClock_Timer();
    // The clock still stands at 14:00:02 from the last row. Adding zero hours logs that time
    // twice, first when the empty schedule is filled and again when the check falls due at once. A
    // window can open because the earlier one was acknowledged.
    EXPECT_EQ(kit.k.t.logTexts().mid(before),
              QStringList({kNextCheck + "2026/03/13 14:00:02", kNextCheck + "2026/03/13 14:00:02",
                           "frmSystemCheck() loaded"}));
}

struct RecordingBeep final : SystemBeep
{
    void MessageBeep(int type) override { beeps.push_back(type); }
    std::vector<int> beeps;
};

struct RecordingLayer final : WindowLayer
{
    void setTopMost(QWidget& window, bool topMost) override
    {
        // Name and action go into one string, so a single list comparison checks both which window
        // was touched and in what order.
        steps << window.objectName() + (topMost ? " top-most" : " not top-most");
    }
    void activate(QWidget& window) override { steps << window.objectName() + " active"; }
    QStringList steps;
};

TEST(AwarenessCheck, BeepsItsTypeUntilARedCaseAcknowledgesIt)
{
    // Type 0 means silence, while the other values, -1 included, must reach MessageBeep unchanged.
    for (const int type : {0, -1, 16, 48, 64}) {
        CasesKit k;
        RecordingBeep beep;
        RecordingLayer layer;
        k.state.beep = &beep;
        k.state.appSettings.system_check_sound_value = type;
        // QPointer turns null when the window is destroyed, which is what the final check relies
        // on.
        QPointer<frmSystemCheck> check = new frmSystemCheck(k.state, k.lists, layer);
        check->show();
        EXPECT_TRUE(k.state.system_check_showing);
        EXPECT_EQ(layer.steps, QStringList("frmSystemCheck top-most"));
        EXPECT_EQ(check->tmrBeep().interval(), 2500);
        EXPECT_TRUE(check->tmrBeep().isActive());
        if (type == -1)
            testing_support::saveScreenshot(*check, "frmSystemCheck");
        check->tmrBeep_Timer();
        check->tmrBeep_Timer();
        // Two ticks give two beeps, so type 48 expects {48, 48} and type 0 expects an empty list.
        const std::vector<int> sounded = type == 0 ? std::vector<int>() : std::vector<int>(2, type);
        EXPECT_EQ(beep.beeps, sounded) << type;

        // With a red case waiting, the next tick acknowledges the check through the OK path
        // instead of beeping, so the count stays at two.
        k.receive(alert("CASE-R1", 10, 2));
        check->tmrBeep_Timer();
        EXPECT_EQ(beep.beeps.size(), type == 0 ? 0u : 2u) << "acknowledged, not sounded";
        EXPECT_FALSE(k.state.system_check_showing);
        EXPECT_FALSE(check->isVisible());
        EXPECT_FALSE(check->tmrBeep().isActive());
        EXPECT_EQ(k.t.logTexts().filter("frmSystemCheck()"),
                  QStringList({"frmSystemCheck() loaded", "frmSystemCheck() cmdOK_Click"}));
        // Deferred deletion normally waits for an event loop, and none runs here. Without this
        // call the window would still exist at the next line.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(check) << "a closed check goes";
    }
}

TEST(AwarenessCheck, OkAcknowledges)
{
    CasesKit k;
    RecordingLayer layer;
    auto* check = new frmSystemCheck(k.state, k.lists, layer);
    check->show();
    // Clicking the real button also covers its connection to the handler, which calling
    // cmdOK_Click directly would miss.
    QTest::mouseClick(check->findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
    EXPECT_FALSE(k.state.system_check_showing);
    EXPECT_EQ(k.t.logTexts().filter("frmSystemCheck()").last(), "frmSystemCheck() cmdOK_Click");
}

struct PopupKit
{
    PopupKit()
    {
        // The name is set before the popup is built, and its outer spaces give the trimming
        // something to remove. The callback captures this, so a kit must not be copied or moved.
        k.state.lUser.account_name = "  Operator One  ";
        popup = new frmShowMessageSmall(k.state, k.lists, layer, [this] { ++restores; });
        popup->show();
    }
    QString text() const { return popup->findChild<QLabel*>("Label1")->text(); }

    CasesKit k;
    RecordingLayer layer;
    int restores = 0;
    QPointer<frmShowMessageSmall> popup;
};

TEST(AlertPopup, LoadPlacesItTopRightWithTheTrimmedName)
{
    PopupKit kit;
    EXPECT_TRUE(kit.k.state.alert_popup_showing);
    EXPECT_EQ(kit.k.state.appSettings.newmessagepopup, 1);
    EXPECT_EQ(kit.popup->windowTitle(), "Wemb");
    EXPECT_EQ(kit.popup->size(), QSize(137, 96));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The popup sits 3 pixels from the right and top edges: on a screen 1920 wide, x is 1920 - 137
    // - 3 = 1780.
    EXPECT_EQ(kit.popup->pos(), QPoint(screen.width() - 137 - 3, 3));
    EXPECT_EQ(kit.text(), "Operator One you have Alerts");
    EXPECT_EQ(kit.popup->findChild<QLabel*>("Label2")->text(), "ALERTS ACTIVE");
    EXPECT_EQ(kit.popup->tmrShowwembs().interval(), 1000);

    // Top-most on its first activation only.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(kit.popup, &activate);
    QApplication::sendEvent(kit.popup, &activate);
    EXPECT_EQ(kit.layer.steps, QStringList("frmShowMessageSmall top-most"));
}

TEST(AlertPopup, ClosesItselfAtZeroWithoutTheConsoleAndBringsItUpOnAClick)
{
    {
        PopupKit kit;
        // With no red cases the tick sets the count to 0 and closes the popup. The restore
        // callback must stay uncalled, since nobody asked for the console.
        kit.popup->tmrShowwembs_Timer();
        EXPECT_EQ(kit.text(), "Operator One you have 0 new Red Alerts");
        EXPECT_FALSE(kit.popup->isVisible());
        EXPECT_EQ(kit.restores, 0);
        EXPECT_FALSE(kit.k.state.alert_popup_showing);
        EXPECT_FALSE(kit.popup->tmrShowwembs().isActive());
    }
    // A fresh kit is needed because the first popup has already closed and stopped its timer.
    PopupKit kit;
    for (const char* id : {"CASE-R1", "CASE-R2", "CASE-R3"})
        kit.k.receive(alert(id, 10, 2));
    kit.popup->tmrShowwembs_Timer();
    EXPECT_EQ(kit.text(), "Operator One you have 3 new Red Alerts");
    EXPECT_TRUE(kit.popup->isVisible());
    testing_support::saveScreenshot(*kit.popup, "frmShowMessageSmall");
    // The click lands on the label covering the popup's text, and must still close the popup and
    // call restore exactly once.
    QTest::mouseClick(kit.popup->findChild<QLabel*>("Label1"), Qt::LeftButton);
    EXPECT_EQ(kit.restores, 1);
    EXPECT_FALSE(kit.popup->isVisible());
    EXPECT_FALSE(kit.k.state.alert_popup_showing);
}

} // namespace
