// The burst's console on a real X display, the Xvfb fixture's, with the operator's keys typed on
// the display (by xdotool) as the typist's hands do.
#include "burstonshow.h"
#include "support/platforminput.h"

#include <QPlainTextEdit>
#include <QProcess>

namespace {

// What runs by the real clock comes within a few ticks of its timers; this bounds a machine busy
// enough to hold them up for seconds.
constexpr int kRealWaitMs = 10000;

bool xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

} // namespace

// A shifted key let go after Shift comes back under another code: once every key is up, new cases
// come on show again, typed on the case list or in the SMS box.
TEST_F(BurstOnShow, NewCasesComeOnShowOnceAShiftedKeyTypedOnTheDisplayIsUp)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    auto* sms = console.findChild<QPlainTextEdit*>("txtSMSMessage");
    ASSERT_TRUE(redView && sms);
    console.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&console));
    const struct
    {
        const char* where;
        QWidget* focus;
        const char* key;
    } places[] = {{"the case list", redView, "1"}, {"the SMS box", sms, "slash"}};
    int next = 0;
    for (const auto& place : places) {
        SCOPED_TRACE(place.where);
        deliver(next, next + 1);
        runBurst();
        ASSERT_TRUE(comesOnShow(caseOf(next)));
        place.focus->setFocus();
        ASSERT_TRUE(xdotool({"keydown", "shift", "keydown", place.key, "keyup", "shift", "keyup", place.key}))
            << "xdotool (Debian xdotool) is needed";
        deliver(next + 1, next + 4);
        runBurst();
        EXPECT_TRUE(comesOnShow(caseOf(next + 3))) << "on show: " << highlighted().toStdString();
        next += 4;
    }
    EXPECT_EQ(sms->toPlainText(), "?");
}

// A key whose release never reaches the console (another program grabbed the keyboard, say) holds
// no longer than the display has it down: handed to Qt as pressed, though it is up on the display,
// it lets new cases come on show at the input's settle ticks, which run by the real clock.
TEST_F(BurstOnShow, AKeyUpOnTheDisplayHoldsNothingThoughItsReleaseNeverCame)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    console.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&console));
    deliver(0, 1);
    runBurst();
    ASSERT_TRUE(comesOnShow(caseOf(0)));
    redView->setFocus();
    testing_support::PlatformInput keys;
    runTurns([&](int) {
        keys.press(testing_support::PlatformInput::Down);
        return false;
    });
    deliver(1, 4);
    runBurst();
    EXPECT_TRUE(QTest::qWaitFor([&] { return highlighted() == caseOf(3); }, kRealWaitMs))
        << "on show: " << highlighted().toStdString();
}
