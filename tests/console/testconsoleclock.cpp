#include "cases/caseskit.h"
#include "console/consoleservices.h"
#include "console/ui/consolewindow.h"
#include "settings/settingsfakes.h"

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
    kit.s.wsConn.resize(1);
    kit.window.tmrTPAprocess_Timer();
    EXPECT_EQ(kit.registers.expiries, 1);

    kit.s.wsConn[0].LOGIN_STATE = -4;
    kit.window.tmrTPAprocess_Timer();
    EXPECT_EQ(kit.registers.expiries, 1);
    EXPECT_TRUE(kit.window.tmrTPAprocess().isActive()) << "the timer keeps running";

    kit.s.wsConn[0].LOGIN_STATE = 0;
    kit.window.tmrTPAprocess_Timer();
    EXPECT_EQ(kit.registers.expiries, 2);
}

} // namespace
