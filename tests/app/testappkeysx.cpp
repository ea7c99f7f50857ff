// The burst's console on a real X display, the Xvfb fixture's, with the operator's keys typed on
// the display (by xdotool) as the typist's hands do, or held down there.
#include "burstondisplay.h"
#include "console/screenframes.h"
#include "support/ownclock.h"
#include "support/platforminput.h"
#include "support/widgetsupport.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QProcess>

#include <functional>

// A shifted key let go after Shift comes back under another code: once every key is up, new cases
// come on show again, typed on the case list or in the SMS box.
TEST_F(BurstOnDisplay, NewCasesComeOnShowOnceAShiftedKeyTypedOnTheDisplayIsUp)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    auto* sms = console.findChild<QPlainTextEdit*>("txtSMSMessage");
    ASSERT_TRUE(redView && sms);
    const struct
    {
        const char* where;
        QWidget* focus;
        const char* key;
    } places[] = {{"the case list", redView, "1"}, {"the SMS box", sms, "slash"}};
    int next = 0;
    for (const auto& place : places) {
        SCOPED_TRACE(place.where);
        newestComesOnShowAfterTyping(
            *place.focus,
            [&] {
                ASSERT_TRUE(
                    xdotool({"keydown", "shift", "keydown", place.key, "keyup", "shift", "keyup", place.key}))
                    << "xdotool (Debian xdotool) is needed";
            },
            next);
    }
    EXPECT_EQ(sms->toPlainText(), "?");
}

// A key whose release never reaches the console (another program grabbed the keyboard, say) holds
// no longer than the display has it down: handed to Qt as pressed, though it is up on the display,
// it lets new cases come on show at the input's settle ticks, which run by the real clock.
TEST_F(BurstOnDisplay, AKeyUpOnTheDisplayHoldsNothingThoughItsReleaseNeverCame)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    typeInto(*redView);
    deliver(0, 1);
    runBurst();
    ASSERT_TRUE(comesOnShow(caseOf(0)));
    testing_support::PlatformInput keys(p.k.t.clock);
    runTurns([&](int) {
        keys.press(testing_support::PlatformInput::Down);
        return false;
    });
    deliver(1, 4);
    runBurst();
    EXPECT_TRUE(testing_support::waitForOwn([&] { return highlighted() == caseOf(3); }, kRealWaitMs))
        << "on show: " << highlighted().toStdString();
}

// Keys and buttons held down in another program's window hold nothing: with Shift held in it while
// the console is the active window, and with a button held on it where it lies over the console,
// new cases come on show.
TEST_F(BurstOnDisplay, KeysAndButtonsHeldInAnotherProgramHoldNothing)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const QRect frame = console.frameGeometry();
    QProcess other;
    other.start(QStringLiteral("xmessage"),
                {"-name", "another", "-geometry",
                 QStringLiteral("+%1+%2").arg(frame.x() + 40).arg(frame.y() + 40), "another program"});
    ASSERT_TRUE(other.waitForStarted()) << "xmessage (Debian x11-utils) is needed";
    const auto otherWindow = [&] {
        QProcess search;
        search.start(QStringLiteral("xdotool"), {"search", "--sync", "--classname", "another"});
        search.waitForFinished(kRealWaitMs);
        return QString::fromLatin1(search.readAllStandardOutput()).split(u'\n').value(0).trimmed();
    };
    const QString window = otherWindow();
    ASSERT_FALSE(window.isEmpty());
    int next = 0;
    const struct
    {
        const char* what;
        QStringList down;
        QStringList up;
    } holds[] = {{"Shift held in it", {"keydown", "shift"}, {"keyup", "shift"}},
                 {"a button held on it", {"mousedown", "1"}, {"mouseup", "1"}}};
    for (const auto& hold : holds) {
        SCOPED_TRACE(hold.what);
        // The console came up over it with the case before.
        ASSERT_TRUE(xdotool({"windowraise", window, "windowfocus", "--sync", window}));
        ASSERT_TRUE(xdotool({"mousemove", "--window", window, "10", "10"}));
        ASSERT_TRUE(xdotool(hold.down));
        ASSERT_TRUE(xdotool({"windowfocus", "--sync", QString::number(console.winId())}));
        EXPECT_TRUE(QTest::qWaitForWindowActive(&console));
        deliver(next, next + 1);
        runBurst();
        EXPECT_TRUE(comesOnShow(caseOf(next))) << "on show: " << highlighted().toStdString();
        EXPECT_TRUE(xdotool(hold.up));
        ++next;
    }
    other.kill();
    other.waitForFinished();
}

// Twenty keys typed on the display 170 ms apart, into the SMS box and into a case note, a new red
// case arriving after the tenth, or with the first into a case note just opened (its raise of the
// console comes before anything is typed there): every key is in the box it was typed into, the
// case on show changes at most twice while the operator types, and the new case is on show once
// they stop.
TEST_F(BurstOnDisplay, KeysTypedAsANewCaseComesStayInTheirBoxAndTheCaseOnShowStaysPut)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    auto* sms = console.findChild<QPlainTextEdit*>("txtSMSMessage");
    auto* alertList = console.findChild<QTableView*>("grid_opencases_alerts");
    ASSERT_TRUE(sms && alertList);
    // The note's dialog, opened from the case's alert list with the menu's "Add a case note".
    const auto noteBox = [&]() -> QPlainTextEdit* {
        p.k.t.popupMenu.choices = {0};
        if (!pointAt(*alertList->viewport()) || !xdotool({"click", "3"}))
            return nullptr;
        QWidget* dialog = nullptr;
        runUntil([&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (window->objectName() == QLatin1String("frmZRVcaseProperties") && window->isVisible())
                    dialog = window;
            }
            return dialog != nullptr;
        });
        auto* note = dialog ? dialog->findChild<QPlainTextEdit*>("txtReply") : nullptr;
        if (!note || !xdotool({"windowfocus", "--sync", QString::number(dialog->winId())}))
            return nullptr;
        runUntil([&] { return note->hasFocus(); });
        return note;
    };
    const struct
    {
        const char* where;
        std::function<QPlainTextEdit*()> box;
        // The keys typed before the new case comes.
        int before;
    } boxes[] = {{"the SMS box",
                  [&] {
                      typeInto(*sms);
                      return sms;
                  },
                  10},
                 {"a case note", noteBox, 10},
                 {"a case note just opened", noteBox, 0}};
    const QString keys = QStringLiteral("abcdefghijklmnopqrst");
    int next = 0;
    for (const auto& into : boxes) {
        SCOPED_TRACE(into.where);
        deliver(next, next + 1);
        runBurst();
        ASSERT_TRUE(comesOnShow(caseOf(next)));
        QPlainTextEdit* box = into.box();
        ASSERT_TRUE(box && box->hasFocus());
        runFor(2 * ScreenFrames::kUnseenMs);
        const QString before = idPainted;
        ASSERT_EQ(before, worker(next));
        const QStringList painted = idPaintsWhile([&] {
            if (into.before > 0)
                typeOnDisplay(keys.left(into.before));
            deliver(next + 1, next + 2);
            typeOnDisplay(keys.mid(into.before));
        });
        int changes = 0;
        for (qsizetype i = 0; i < painted.size(); ++i)
            changes += painted[i] != (i == 0 ? before : painted[i - 1]);
        EXPECT_EQ(box->toPlainText(), keys);
        EXPECT_LE(changes, 2) << "painted: " << painted.join(u' ').toStdString();
        EXPECT_TRUE(runUntil([&] { return highlighted() == caseOf(next + 1); }))
            << "on show: " << highlighted().toStdString();
        if (box->window() != &console)
            box->window()->close();
        next += 2;
    }
}
