// The console's tray as the program wires it to the console window: the window state the
// operator leaves the console in is remembered, whichever way the console and its tray loaded.
#include "programconsole.h"

#include <QApplication>

#include <gtest/gtest.h>

// The host window's load loads the console, then the tray; a first start without the system file
// loads the tray alone, and the tick loads the console and the tray once the file has come.
TEST(AppTray, RemembersTheConsolesWindowStateOnEitherLoadPath)
{
    for (const bool trayFirst : {false, true}) {
        SCOPED_TRACE(trayFirst ? "tray before the console" : "console before the tray");
        ProgramConsole p;
        p.host.setCases(p.cases);
        if (trayFirst)
            p.host.loadTray();
        p.host.loadConsole();
        p.host.loadTray();
        frmZRVConsole* console = p.host.window();
        ASSERT_TRUE(console);
        console->show();

        const struct
        {
            void (QWidget::*show)();
            qint16 remembered;
        } changes[] = {
            {&QWidget::showMaximized, 2},
            {&QWidget::showMinimized, 2},
            {&QWidget::showNormal, 0},
            {&QWidget::showMinimized, 0},
        };
        for (const auto& change : changes) {
            (console->*change.show)();
            QApplication::processEvents();
            EXPECT_EQ(p.k.state.main_window_state, change.remembered);
        }
        p.host.unload();
    }
}
