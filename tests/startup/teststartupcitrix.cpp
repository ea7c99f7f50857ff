/*
 * Checks a small window that stays minimised and acts for the console: activating it runs a
 * callback and minimises it again, and closing it asks for the program's end through
 * exit_requested in the shared state.
 */
#include "startup/ui/citrixwindow.h"
#include "support/testsupport.h"
#include "support/widgetsupport.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace testing_support;

TEST(CitrixWindow, StandsMinimisedForTheConsole)
{
    TestState t;
    frmCitrix window(t.state, {});
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Dovrane: Citrix"));
    EXPECT_TRUE(window.isMinimized());
    EXPECT_EQ(window.size(), QSize(172, 10));
    saveScreenshot(window, QStringLiteral("frmCitrix"));
}

TEST(CitrixWindow, ActivationShowsTheConsoleAndMinimisesAgain)
{
    TestState t;
    int maximised = 0;
    frmCitrix window(t.state, [&] { ++maximised; });
    // Starts from a normal window, so the minimised state found below comes from the activation.
    window.setWindowState(Qt::WindowNoState);
    window.show();
    // Sent by hand, so the test does not wait for a window system to give the focus.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&window, &activate);
    EXPECT_EQ(maximised, 1);
    EXPECT_TRUE(window.windowState() & Qt::WindowMinimized);
    EXPECT_EQ(t.state.exit_requested, 0);
}

TEST(CitrixWindow, ClosingAsksTheProgramToEnd)
{
    TestState t;
    frmCitrix window(t.state, {});
    window.show();
    EXPECT_TRUE(window.close());
    EXPECT_NE(t.state.exit_requested, 0);
    EXPECT_EQ(t.logTexts(), (QStringList{QStringLiteral("Critrix Unloading, UnloadMode  = 0"),
                                         QStringLiteral("Critrix Unloading")}));
}
