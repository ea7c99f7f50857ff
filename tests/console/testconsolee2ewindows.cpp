// How the console on a virtual X display ends, from its tray icon's menu or on SIGTERM with its
// case menu open, and how its open dialog stays above it as the tray raises it.
#include "console/consoleondisplay.h"

using namespace console_on_display;

namespace {

class ConsoleWindows : public ConsoleOnDisplay
{
protected:
    // The console that one red case brought up, with the case's menu open: its window.
    void openTheCaseMenuOfANewRedCase(QString& window)
    {
        startWithOneRedCase();
        ASSERT_FALSE(HasFatalFailure());
        window = consoleOnTheCase();
        ASSERT_FALSE(window.isEmpty()) << "the console did not come up on the case";
        openCaseMenu(window);
    }
};

// SIGTERM while the console is up with its case menu open (an event loop of its own): the console
// ends through its exit at once, and its exit closes the link.
TEST_F(ConsoleWindows, SigtermEndsItFromTheConsoleWithAMenuOpen)
{
    QString window;
    ASSERT_NO_FATAL_FAILURE(openTheCaseMenuOfANewRedCase(window));

    // The menu stays open until someone closes it: a console that waited for it would not end.
    console.terminate();
    ASSERT_TRUE(consoleEnds()) << "after SIGTERM, its case menu open";
    EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(console.exitCode(), 0);
    const QStringList log = consoleLogTexts(ts.sandbox);
    const qsizetype ending = log.indexOf(QStringLiteral("dovrane ending on SIGTERM"));
    ASSERT_GE(ending, 0);
    EXPECT_GT(log.indexOf(QStringLiteral("dovrane Terminated"), ending), ending);
    ASSERT_TRUE(serverEnds());
    EXPECT_TRUE(server->outcome().passed) << server->outcome().message.toStdString();
}

// Started as the run command starts it and with the link up, the console ends from its tray
// icon's menu: through its exit, as a normal end of the program.
TEST_F(ConsoleWindows, TheTrayMenusExitEndsTheConsole)
{
    startAsTheRunCommand();
    ASSERT_FALSE(HasFatalFailure());
    // The demonstration's SOS brings the console up; placed, it leaves the tray free.
    const QString window = consoleWindow(consoleLoginLimitMs() + demoServer->pausesMs());
    ASSERT_FALSE(window.isEmpty()) << "no console came up";
    placeConsole(window);
    clickTrayIcon(3);
    ASSERT_FALSE(HasFatalFailure());
    // The menu pops up under the pointer.
    const QRect icon = trayIcon();
    const QPoint at(icon.center().x(), icon.top() + 2);
    ASSERT_TRUE(consoleDoes([&] {
        const std::vector<QRect> boxes = windowBoxes();
        return std::any_of(boxes.begin(), boxes.end(),
                           [&](const QRect& box) { return box != icon && box.contains(at); });
    })) << "no menu popped up";
    x->xdotool({QStringLiteral("key"), QStringLiteral("e")});

    ASSERT_TRUE(consoleEnds());
    EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(console.exitCode(), 0);
    const QStringList log = consoleLogTexts(ts.sandbox);
    const qsizetype exit = log.indexOf(QStringLiteral("mExit_Click"));
    ASSERT_GE(exit, 0);
    EXPECT_EQ(log.mid(exit + 1).filter(QStringLiteral("dovrane Terminated")).size(), 1);
    EXPECT_EQ(log.last(), QStringLiteral(" "));
}

// With no window manager to keep a dialog above its owner, the console's raise (here the tray
// icon's click) leaves the console's own open dialog on top: the operator still sees the question.
TEST_F(ConsoleWindows, RaisingTheConsoleLeavesItsOpenDialogOnTop)
{
    // The case menu's third item closes the case; its question answers itself here, and the
    // close dialog stays open.
    QString window;
    ASSERT_NO_FATAL_FAILURE(openTheCaseMenuOfANewRedCase(window));
    x->xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100"),
                QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                QStringLiteral("Return")});
    QString dialog;
    ASSERT_TRUE(consoleDoes([&] {
        dialog = x->visibleWindow(QStringLiteral("Close Case"));
        return !dialog.isEmpty();
    }));
    const QPoint middle = x->windowBox(dialog).center();
    ASSERT_EQ(windowAt(middle), dialog);

    clickTrayIcon(1);
    ASSERT_FALSE(HasFatalFailure());
    // The raise comes as the console takes the click; the dialog must never go under it.
    EXPECT_FALSE(consoleDoes([&] { return windowAt(middle) != dialog; }, 3000))
        << "the console covers its Close Case dialog";
}

} // namespace
