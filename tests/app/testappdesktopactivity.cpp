// The operator's keyboard and mouse as the idle auto-logoff reads them on a real X display (run
// through the Xvfb fixture): what the operator does in another program's window counts too.
#include "app/desktopsystem.h"
#include "cases/caseskit.h"
#include "common/appstate.h"
#include "common/sshtunnel.h"
#include "support/ownclock.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A window of another X client that prints each event it receives, so a test knows when the
// display has taken its input.
class OtherProgramsWindow
{
public:
    OtherProgramsWindow()
    {
        m_xev.start(QStringLiteral("xev"), {"-geometry", "200x150+300+200", "-event", "structure", "-event",
                                            "keyboard", "-event", "button", "-event", "mouse"});
    }
    ~OtherProgramsWindow()
    {
        m_xev.kill();
        m_xev.waitForFinished();
    }
    bool started() { return m_xev.waitForStarted(); }
    // Whether the window reports event after the last event it reported.
    bool receives(const char* event)
    {
        const bool seen = testing_support::waitForOwn(
            [&] {
                m_output += m_xev.readAllStandardOutput();
                return m_output.indexOf(event, m_from) >= 0;
            },
            10000);
        m_from = m_output.size();
        return seen;
    }

private:
    QProcess m_xev;
    QByteArray m_output;
    qsizetype m_from = 0;
};

bool xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// Lets the last input grow older than the wait between two calls, as on a desk left alone.
void leaveTheDeskAlone(DesktopSystemControl& system)
{
    QTest::qWait(300);
    system.detect_user_activity();
    QTest::qWait(300);
}

} // namespace

TEST(AppDesktopActivity, InputIntoAnotherProgramsWindowCounts)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    OtherProgramsWindow other;
    ASSERT_TRUE(other.started()) << "xev (Debian x11-utils) is needed";
    ASSERT_TRUE(other.receives("MapNotify"));
    ASSERT_TRUE(xdotool({"mousemove", "400", "275"}));
    ASSERT_TRUE(other.receives("MotionNotify"));

    AppState state;
    mod_ssh ssh(state, {});
    cases_test::RecordingAlarm alarm;
    DesktopSystemControl system(ssh, alarm);
    leaveTheDeskAlone(system);
    EXPECT_FALSE(system.detect_user_activity()) << "no input and the pointer still";

    const struct
    {
        const char* what;
        QStringList xdotool;
        const char* event;
    } inputs[] = {
        {"keys typed", {"type", "dv"}, "KeyRelease"},
        {"a left click", {"click", "1"}, "ButtonRelease"},
        {"a right click", {"click", "3"}, "ButtonRelease"},
        {"the pointer moved by one pixel", {"mousemove_relative", "1", "0"}, "MotionNotify"},
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.what);
        ASSERT_TRUE(xdotool(input.xdotool));
        ASSERT_TRUE(other.receives(input.event));
        EXPECT_TRUE(system.detect_user_activity());
        leaveTheDeskAlone(system);
        EXPECT_FALSE(system.detect_user_activity());
    }
}
