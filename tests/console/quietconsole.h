#pragma once

#include "cases/caseskit.h"
#include "console/consoleservices.h"
#include "console/ui/consolewindow.h"
#include "settings/settingsfakes.h"

namespace console_test {

struct QuietOrder final : WindowOrder
{
    void raiseOnce(QWidget&) override {}
};

// The console window's neighbours that a test of its own controls leaves alone: each does nothing,
// a tray is there and no language pack renames anything.
struct QuietConsoleServices
{
    frmZRVConsole::Services of(cases_test::CasesKit& k, CaseHistory* history = nullptr)
    {
        return of(k, k.lists, telephony, history);
    }

    // The same around lists and a telephony of the test's own.
    frmZRVConsole::Services of(cases_test::CasesKit& k, CaseLists& lists, ConsoleTelephony& phone,
                               CaseHistory* history = nullptr)
    {
        return {lists,     k.access, k.alarm, reports, phone,   messaging,
                registers, order,    menus,   sqlLink, nullptr, [] { return true; },
                history};
    }

    ConsoleReports reports;
    ConsoleTelephony telephony;
    ConsoleMessaging messaging;
    ConsoleRegisters registers;
    QuietOrder order;
    testing_support::FakeMenus menus;
    testing_support::FakeSqlLink sqlLink;
};

} // namespace console_test
