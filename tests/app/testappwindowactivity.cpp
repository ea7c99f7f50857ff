// The operator's keyboard and mouse as the idle auto-logoff reads them where there is no X display
// (offscreen here, or Wayland): only the console's own windows can be watched.
#include "app/desktopsystem.h"
#include "cases/caseskit.h"
#include "common/appstate.h"
#include "common/sshtunnel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <gtest/gtest.h>

TEST(AppWindowActivity, InputInTheConsolesOwnWindowsCountsOnce)
{
    ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
    AppState state;
    mod_ssh ssh(state, {});
    cases_test::RecordingAlarm alarm;
    DesktopSystemControl system(ssh, alarm);
    QLineEdit window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCursor::setPos(40, 30);
    system.detect_user_activity();
    EXPECT_FALSE(system.detect_user_activity()) << "no input and the pointer still";

    const struct
    {
        const char* what;
        std::function<void()> input;
    } inputs[] = {
        {"a key", [&] { QTest::keyClick(&window, Qt::Key_A); }},
        {"a left click", [&] { QTest::mouseClick(&window, Qt::LeftButton); }},
        {"a right click", [&] { QTest::mouseClick(&window, Qt::RightButton); }},
        {"the pointer moved by one pixel", [] { QCursor::setPos(QCursor::pos() + QPoint(1, 0)); }},
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.what);
        input.input();
        EXPECT_TRUE(system.detect_user_activity());
        EXPECT_FALSE(system.detect_user_activity());
    }
}
