// The program's console and what the operator has open over it, on a real X display without a
// window manager (run through the Xvfb fixture), with the real case menu and the real question: a
// new red case brings the console up, and the open menu or question stays above it, as the X
// server stacks the windows and as the screen shows them.
#include "app/prompts.h"
#include "console/ui/consolewindow.h"
#include "messages/codes.h"
#include "programconsole.h"
#include "support/ownclock.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb.h>

using namespace cases_test;

namespace {

// The display's top-level windows from the bottom up, as the X server stacks them once it has
// carried out every request this program made before.
std::vector<xcb_window_t> stackingOrder()
{
    xcb_connection_t* x = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(x, xcb_query_tree(x, root), nullptr), &std::free);
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return {children, children + xcb_query_tree_children_length(tree.get())};
}

bool stackedAbove(const QWidget& upper, const QWidget& lower)
{
    const std::vector<xcb_window_t> order = stackingOrder();
    const auto at = [&](const QWidget& w) { return std::find(order.begin(), order.end(), w.winId()); };
    return at(upper) != order.end() && at(lower) < at(upper);
}

// The screen where the window lies shows what the window draws once it has drawn itself afresh,
// as it does on an expose: all but a few pixels, since an icon may come out a pixel apart in the
// widget's own drawing. Anything drawn over the window (its text, its frame, its items) would leave
// far more apart.
bool seen(QWidget& window)
{
    window.repaint();
    const QRect box(window.mapToGlobal(QPoint()), window.size());
    const QImage screen = window.screen()
                              ->grabWindow(0, box.x(), box.y(), box.width(), box.height())
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
    const QImage drawn = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (screen.size() != drawn.size())
        return false;
    qsizetype apart = 0;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            apart += screen.pixel(x, y) != drawn.pixel(x, y);
    return apart * 100 <= qsizetype(screen.width()) * screen.height();
}

class ConsoleStack : public ::testing::Test, protected ProgramConsole
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        k.state.prompt = &m_prompt;
        k.state.popup_menu = &m_menus;
        host.setCases(cases);
        host.loadConsole();
        console().setGeometry(0, 0, 1200, 900);
        console().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&console()));
        newRedCase();
    }

    void TearDown() override { host.unload(); }

    frmZRVConsole& console() { return *host.window(); }

    // A new red case comes, and the event loop turns past the raise it asks for.
    void newRedCase()
    {
        receiveRedCase();
        QTimer turned;
        turned.setSingleShot(true);
        turned.start(0);
        while (turned.isActive())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    void receiveRedCase()
    {
        msg_record m = alert(QStringLiteral("CASE-R%1").arg(++m_cases), MEDIA_CASE_OPENED, ALERT_RED);
        m.message_text = QStringLiteral("Alarm %1").arg(m_cases);
        receive(m);
    }

    // Runs whileUp on the window that open brings up (found by up), once it is on the screen; then
    // closes it with close. Open returns once the window has gone.
    void withOpen(const std::function<void()>& open, const std::function<QWidget*()>& up,
                  const std::function<void(QWidget&)>& close, const std::function<void(QWidget&)>& whileUp)
    {
        bool ran = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* window = up();
            if (ran || !window || !window->windowHandle()->isExposed())
                return;
            ran = true;
            poll.stop();
            whileUp(*window);
            close(*window);
        });
        poll.start();
        open();
        EXPECT_TRUE(ran) << "the window did not come up";
    }

    QTableView* redCases() { return console().findChild<QTableView*>("grid_opencases"); }

    // Once the new case is on show, which enables the command.
    void pressToolbar(const char* key)
    {
        auto* command = console().findChild<QAction*>(key);
        ASSERT_TRUE(testing_support::waitForOwn([&] { return command->isEnabled(); }, 10000)) << key;
        QTest::mouseClick(console().findChild<QToolBar*>("tbrMain")->widgetForAction(command),
                          Qt::LeftButton);
    }

    static QWidget* openBox() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

    static std::function<void(QWidget&)> answer(QMessageBox::StandardButton button)
    {
        return [button](QWidget& box) {
            QTest::mouseClick(static_cast<QMessageBox&>(box).button(button), Qt::LeftButton);
        };
    }

private:
    WidgetPrompt m_prompt;
    WidgetPopupMenu m_menus;
    int m_cases = 0;
};

// The case menu and the take question, each open as a new red case raises the console: each stays
// on top where it lies, so the operator sees it, and the next click there goes where it is seen.
TEST_F(ConsoleStack, ANewRedCaseLeavesTheOpenMenuOrQuestionAboveTheConsole)
{
    const struct
    {
        const char* what;
        std::function<void()> open;
        std::function<QWidget*()> up;
        std::function<void(QWidget&)> close;
    } opened[] = {
        {"the case menu",
         [&] {
             QWidget* rows = redCases()->viewport();
             const QPoint at = rows->rect().center();
             QCursor::setPos(rows->mapToGlobal(at));
             QContextMenuEvent menu(QContextMenuEvent::Mouse, at, rows->mapToGlobal(at));
             QApplication::sendEvent(rows, &menu);
         },
         [] { return QApplication::activePopupWidget(); }, [](QWidget& menu) { menu.close(); }},
        {"the take question", [&] { pressToolbar("case_deal"); }, openBox, answer(QMessageBox::No)},
    };
    for (const auto& o : opened) {
        SCOPED_TRACE(o.what);
        withOpen(o.open, o.up, o.close, [&](QWidget& window) {
            ASSERT_TRUE(stackedAbove(window, console())) << "before the case";
            newRedCase();
            EXPECT_TRUE(stackedAbove(window, console())) << "the console covers it";
            // The console draws itself now wherever the X server lets it, as it would on its next
            // expose.
            console().repaint();
            EXPECT_TRUE(seen(window)) << "the screen does not show it";
        });
        EXPECT_FALSE(QApplication::activePopupWidget());
        EXPECT_FALSE(QApplication::activeModalWidget());
    }
    EXPECT_TRUE(k.state.msgStackOutbox[0].isEmpty()) << "the question was answered No";
}

// A box over the close dialog, open as a new red case raises the console: the box stays above the
// dialog it came from, and the dialog above the console.
TEST_F(ConsoleStack, ABoxOverTheCloseDialogStaysAboveIt)
{
    withOpen([&] { pressToolbar("case_close"); }, openBox, answer(QMessageBox::Yes), [](QWidget&) {});
    QWidget* dialog = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String("frmZRVcaseProperties") && window->isVisible())
            dialog = window;
    ASSERT_TRUE(dialog) << "the close dialog";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // Confirmed without a reason, the dialog says so in a box of its own.
    withOpen([&] { QTest::mouseClick(dialog->findChild<QPushButton*>("cmdConfirm"), Qt::LeftButton); },
             openBox, answer(QMessageBox::Ok),
             [&](QWidget& box) {
                 ASSERT_TRUE(stackedAbove(box, *dialog)) << "before the case";
                 newRedCase();
                 EXPECT_TRUE(stackedAbove(*dialog, console())) << "the console covers the dialog";
                 EXPECT_TRUE(stackedAbove(box, *dialog)) << "the dialog covers its box";
                 console().repaint();
                 dialog->repaint();
                 EXPECT_TRUE(seen(box)) << "the screen does not show the box";
             });
    QTest::mouseClick(dialog->findChild<QPushButton*>("cmdCancel"), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
}

// A restart unloads the console before the raise a new case asked for has had its turn, and loads
// it again: the next new red case raises the console over the window on top.
TEST_F(ConsoleStack, ANewRedCaseRaisesTheConsoleLoadedAgainByARestart)
{
    receiveRedCase();
    host.unload();
    host.loadConsole();
    console().setGeometry(0, 0, 1200, 900);
    console().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&console()));
    QWidget other;
    other.setGeometry(100, 100, 400, 300);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    ASSERT_TRUE(stackedAbove(other, console())) << "before the case";
    newRedCase();
    EXPECT_TRUE(stackedAbove(console(), other)) << "the console stays under the other window";
}

} // namespace
