// The burst's console on a real X display, the Xvfb fixture's, with the operator's keys typed on
// the display (by xdotool) as the typist's hands do.
#include "app/prompts.h"
#include "burstonshow.h"
#include "console/caseselection.h"
#include "console/screenframes.h"
#include "support/ownclock.h"
#include "support/platforminput.h"
#include "support/widgetsupport.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QWindow>

#include <cstdlib>
#include <memory>
#include <optional>
#include <xcb/xcb.h>

namespace {

// What runs by the real clock comes within a few ticks of its timers; this bounds a machine busy
// enough to hold them up for seconds.
constexpr int kRealWaitMs = 10000;

// The burst's console on the display: the X server stamps the operator's input by the real clock,
// and the console's clock keeps pace with it.
class BurstOnDisplay : public BurstOnShow
{
protected:
    BurstOnDisplay() : BurstOnShow(Turns::kRealPace) {}

    // Gives the display input through xdotool; the event loop stands while it runs, the clock
    // catching up after it.
    bool xdotool(const QStringList& arguments)
    {
        const bool done = QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
        turns.catchUp();
        return done;
    }
    // The pointer over the centre of a widget, through the display.
    bool pointAt(const QWidget& widget)
    {
        const QPoint at = widget.mapToGlobal(widget.rect().center());
        return xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
    }

    // Runs turns until `ms` of the clock has passed.
    void runFor(qint64 ms)
    {
        const qint64 until = p.k.t.clock.monotonicMs() + ms;
        runTurns([&](int) { return p.k.t.clock.monotonicMs() < until; });
    }
    // Runs turns, for up to kRealWaitMs, until the condition holds.
    bool runUntil(const std::function<bool()>& condition)
    {
        const qint64 until = p.k.t.clock.monotonicMs() + kRealWaitMs;
        runTurns([&](int) { return !condition() && p.k.t.clock.monotonicMs() < until; });
        return condition();
    }
    // Types the text on the display, a key each 170 ms as a typist does, while the event loop runs.
    void typeOnDisplay(const QString& text)
    {
        QProcess typist;
        typist.start(QStringLiteral("xdotool"), {"type", "--delay", "170", text});
        ASSERT_TRUE(typist.waitForStarted());
        runTurns([&](int) { return typist.state() != QProcess::NotRunning; });
        EXPECT_EQ(typist.exitCode(), 0);
    }
    // What the I.D box paints while `act` runs.
    QStringList idPaintsWhile(const std::function<void()>& act)
    {
        QStringList painted;
        const testing_support::EventWatch watch(*idBox, QEvent::Paint, [&] { painted << idBox->text(); });
        act();
        return painted;
    }
};

// Another program on the display: an X client of its own, which sends the console input of its own
// making (X's SendEvent), stamped as it likes. A connection of the test's own is such a client to
// the X server, which marks what any client sends; and the test knows when the server has taken it.
class AnotherClient
{
public:
    AnotherClient() : m_x(xcb_connect(nullptr, nullptr))
    {
        if (!connected())
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
        m_window = xcb_generate_id(m_x);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_x, XCB_COPY_FROM_PARENT, m_window, m_root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    }
    ~AnotherClient() { xcb_disconnect(m_x); }
    AnotherClient(const AnotherClient&) = delete;
    AnotherClient& operator=(const AnotherClient&) = delete;

    bool connected() const { return xcb_connection_has_error(m_x) == 0; }

    // The X server's time now: its stamp on a change to a property of the client's window.
    std::optional<xcb_timestamp_t> serverTime()
    {
        xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                            nullptr);
        xcb_flush(m_x);
        while (xcb_generic_event_t* event = xcb_wait_for_event(m_x)) {
            const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
            if ((event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY)
                return reinterpret_cast<const xcb_property_notify_event_t*>(event)->time;
        }
        return std::nullopt;
    }

    // Sends the window a core input event of the type given, its detail a keycode or a button, as
    // made at `at` in the window and `global` on the screen, stamped `time`; whether the server
    // took it.
    bool send(xcb_window_t window, uint8_t type, uint8_t detail, QPoint at, QPoint global,
              xcb_timestamp_t time)
    {
        // The core protocol lays out its key, button and pointer events alike.
        xcb_key_press_event_t input{};
        input.response_type = type;
        input.detail = detail;
        input.time = time;
        input.root = m_root;
        input.event = window;
        input.root_x = int16_t(global.x());
        input.root_y = int16_t(global.y());
        input.event_x = int16_t(at.x());
        input.event_y = int16_t(at.y());
        input.same_screen = 1;
        // Without a mask it goes to the client that made the window.
        const xcb_void_cookie_t sent = xcb_send_event_checked(m_x, false, window, XCB_EVENT_MASK_NO_EVENT,
                                                              reinterpret_cast<const char*>(&input));
        const std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(xcb_request_check(m_x, sent),
                                                                               &std::free);
        return !error;
    }

private:
    xcb_connection_t* m_x;
    xcb_window_t m_root = XCB_NONE;
    xcb_window_t m_window = XCB_NONE;
};

// The burst's console on the display, with another program there that sends it input; the
// operator's clicks on Manage go through the display.
class SentByAnother : public BurstOnDisplay
{
protected:
    // The key "a" of the display's keyboard.
    static constexpr uint8_t kKeyA = 38;
    // How long a case is on the screen before a click, and how long a busy console stands after
    // it: room each way for the console's reading of when the click was made, which is as close as
    // the least delay it has seen between the display's stamp on an input and its arrival.
    static constexpr int kStandsMs = 500;

    // The other program sends the console's window an input event stamped `aheadMs` after the X
    // server's time, at the pointer over Manage; the console takes it in.
    void sentAhead(uint8_t type, uint8_t detail, quint32 aheadMs)
    {
        const std::optional<xcb_timestamp_t> now = other.serverTime();
        ASSERT_TRUE(now);
        bool came = false;
        const testing_support::EventWatch watch(
            *console.windowHandle(), type == XCB_MOTION_NOTIFY ? QEvent::MouseMove : QEvent::KeyRelease,
            [&] { came = true; });
        // A pixel from where the pointer is: Qt leaves out a move to where it already is.
        const QPoint at = manage->mapTo(&console, manage->rect().center()) + QPoint(1, 0);
        ASSERT_TRUE(other.send(xcb_window_t(console.winId()), type, detail, at, console.mapToGlobal(at),
                               *now + aheadMs));
        EXPECT_TRUE(runUntil([&] { return came; })) << "the console never had it";
    }

    // Manage clicked on the display, its question answered Yes: the case the take names.
    // `whileTheClickWaits` runs before the console reads the click.
    QString takenByManage(const std::function<void()>& whileTheClickWaits = {})
    {
        p.k.state.msgStackOutbox[0].clear();
        p.k.t.prompt.answers = {Prompt::Answer::Yes};
        EXPECT_TRUE(xdotool({"click", "1"}));
        if (whileTheClickWaits)
            whileTheClickWaits();
        runUntil([&] { return !taken().isEmpty(); });
        return taken();
    }
    // Case n comes on show, and the operator clicks Manage a second after: the take names case n,
    // and no other case is put back on show meanwhile.
    void aClickASecondAfterTakes(int n)
    {
        deliver(n, n + 1);
        runBurst();
        ASSERT_TRUE(comesOnShow(caseOf(n)));
        runFor(1000);
        QString took;
        const QStringList painted = idPaintsWhile([&] { took = takenByManage(); });
        EXPECT_EQ(took, caseOf(n)) << "clicked a second after it came";
        EXPECT_EQ(painted.filter(worker(n)), painted) << "on show since the click";
    }
    // The operator clicks Manage with case n on the screen; the console, busy, reads the click
    // only once it has brought case n+1 on show: the take names case n.
    void aClickBeforeTheNextTakes(int n)
    {
        deliver(n, n + 1);
        runBurst();
        ASSERT_TRUE(comesOnShow(caseOf(n)));
        runFor(kStandsMs);
        const QString took = takenByManage([&] {
            QThread::msleep(kStandsMs);
            turns.catchUp();
            deliver(n + 1, n + 2);
            EXPECT_TRUE(paintedWhileInputWaits(worker(n + 1)));
        });
        EXPECT_EQ(took, caseOf(n)) << "clicked before the next came";
    }
    // Runs the event loop with the display's input left waiting in Qt's queue of X events, as a
    // console too busy to read it does, until the I.D box has painted `id`.
    bool paintedWhileInputWaits(const QString& id)
    {
        const qint64 until = p.k.t.clock.monotonicMs() + kRealWaitMs;
        while (idPainted != id && p.k.t.clock.monotonicMs() < until) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            QThread::msleep(kTurnMs);
            turns.catchUp();
        }
        return idPainted == id;
    }

    AnotherClient other;
    QWidget* manage = console.findChild<QToolBar*>("tbrMain")->widgetForAction(take);
};

} // namespace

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

// The Menu key typed on the display opens the case list's menu: X's platform hands over the
// keyboard's context menu event ahead of the key. Down and Return choose "I am dealing with this
// case" and the question is answered Yes while the burst goes on: the case taken is the one on
// show at the key, and it stays on show until the question is answered.
TEST_F(BurstOnDisplay, TheMenuKeyTypedOnTheDisplayTakesTheCaseOnShowAtTheKey)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    WidgetPopupMenu menus;
    p.k.state.popup_menu = &menus;
    typeInto(*redView);
    constexpr int kCases = 200;
    deliver(0, kCases);
    QString atKey;
    bool asked = false;
    p.k.t.prompt.onAsk = [&] {
        asked = true;
        runTurns([&](int turn) {
            EXPECT_EQ(idBox->text(), atKey) << "while the question is up";
            return turn < 40;
        });
    };
    bool menuShown = false;
    const auto onTheMenu = [&] {
        runTurns([&](int turn) {
            menuShown = menuShown || QApplication::activePopupWidget();
            EXPECT_EQ(idBox->text(), atKey) << "while the menu is up";
            if (turn == 30)
                EXPECT_TRUE(xdotool({"key", "Down", "Return"}));
            return turn < 40 && !asked;
        });
    };
    int handledAtKey = 0;
    runBurst([&](int turn) {
        // The key comes once what is on show has been seen.
        if (turn < 60 || !atKey.isEmpty() || !idSeen())
            return;
        atKey = idBox->text();
        handledAtKey = red.entries();
        QMetaObject::invokeMethod(&console, onTheMenu, Qt::QueuedConnection);
        ASSERT_TRUE(xdotool({"key", "Menu"}));
    });
    EXPECT_TRUE(menuShown);
    ASSERT_TRUE(asked);
    EXPECT_GT(red.entries(), handledAtKey) << "cases were listed while the menu was up";
    EXPECT_EQ(taken(), caseOf(atKey.mid(1).toInt()));
}

// The server closes the case whose menu is up, opened on the display by the right button, the Menu
// key or Shift+F10, and the case was the last unmanaged red one: the tray, as the program runs it,
// puts its icon back, which closes the menu. A box and the log say, once, that the case has left
// its list and nothing was done.
TEST_F(BurstOnDisplay, AMenuWhoseCaseTheServerClosesSaysSo)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    WidgetPopupMenu menus;
    p.k.state.popup_menu = &menus;
    p.k.t.prompt.answers.clear();
    // The tray as the program runs it, the server connected.
    p.host.setHostWindow({[] { return true; }});
    p.host.loadTray();
    const struct
    {
        const char* way;
        QStringList input;
    } ways[] = {{"the right button", {"click", "3"}},
                {"the Menu key", {"key", "Menu"}},
                {"Shift+F10", {"key", "shift+F10"}}};
    int next = 0;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        const QString caseId = caseOf(next);
        deliver(next, next + 1);
        runBurst();
        ASSERT_TRUE(comesOnShow(caseId));
        // Seen a second before the input: far more than a busy machine misreads the input's stamp
        // by, so that the input is about this case.
        runFor(1000);
        typeInto(*redView);
        // The pointer over the case's row, as the operator's hand is.
        const QPoint onItsRow = redView->viewport()->mapToGlobal(
            redView->visualRect(red.index(red.findCase(caseId), 1)).center());
        p.k.t.prompt.shown.clear();
        p.k.state.msgStackOutbox[0].clear();
        ASSERT_TRUE(
            xdotool(QStringList{"mousemove", QString::number(onItsRow.x()), QString::number(onItsRow.y())} +
                    way.input));
        // Once the menu has been up a while, its input over, the server closes its case.
        std::optional<qint64> upSince;
        bool closeSent = false;
        bool gone = false;
        const qint64 until = p.k.t.clock.monotonicMs() + kRealWaitMs;
        runTurns([&](int) {
            QWidget* menu = QApplication::activePopupWidget();
            const qint64 now = p.k.t.clock.monotonicMs();
            if (menu && menu->objectName() == QLatin1String("mnu_open_cases") && !closeSent) {
                upSince = upSince.value_or(now);
                if (now - *upSince >= 100) {
                    socket.deliver(
                        cases_test::packetOf(cases_test::alert(caseId, MEDIA_CASE_CLOSED, ALERT_RED)));
                    closeSent = true;
                }
            }
            gone = closeSent && !menu;
            if (!gone && now > until && menu)
                menu->close();
            return !gone && now <= until;
        });
        ASSERT_TRUE(closeSent) << "the menu never came up";
        EXPECT_TRUE(gone) << "the menu is still up";
        EXPECT_LT(red.findCase(caseId), 0) << "the server closed it";
        QStringList boxes;
        for (const testing_support::ScriptedPrompt::Shown& box : p.k.t.prompt.shown)
            boxes << box.text;
        EXPECT_EQ(boxes.join(u'\n').toStdString(),
                  "This case has been closed or moved to another list meanwhile, nothing was done: " +
                      caseId.toStdString());
        EXPECT_EQ(p.k.t.logTexts()
                      .filter(QStringLiteral("Case %1 has left its list").arg(caseId))
                      .join(u'\n')
                      .toStdString(),
                  QStringLiteral("mnu_open_cases() Case %1 has left its list, nothing done")
                      .arg(caseId)
                      .toStdString());
        EXPECT_TRUE(p.k.state.msgStackOutbox[0].isEmpty()) << "sent";
        ++next;
    }
}

// Manage clicked on the display while a slice of a burst is handled, held up long on a busy
// machine, past the time the burst brings its next case forward: the X server stamps the click as
// it is made, and Qt reads it while the slice runs; the slice brings no other case on show while
// the click waits to be handed on, and the take names the case that was on the screen at the click,
// on show while the question is up.
TEST_F(BurstOnDisplay, ManageClickedWhileASliceIsHeldUpTakesTheCaseOnTheScreenAtTheClick)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    QWidget* manage = console.findChild<QToolBar*>("tbrMain")->widgetForAction(take);
    ASSERT_TRUE(manage && pointAt(*manage));
    constexpr int kCases = 200;
    deliver(0, kCases);
    QString atClick;
    bool asked = false;
    p.k.t.prompt.onAsk = [&] {
        asked = true;
        runTurns([&](int turn) {
            EXPECT_EQ(idBox->text(), atClick) << "while the question is up";
            return turn < 20;
        });
    };
    // What the I.D box painted from the click to its question, besides the case at the click.
    QStringList paintedAfter;
    const testing_support::EventWatch painting(*idBox, QEvent::Paint, [&] {
        if (!atClick.isEmpty() && !asked && idBox->text() != atClick)
            paintedAfter << idBox->text();
    });
    // As the slice lists a case, what is on show having been seen.
    const QMetaObject::Connection clicking = QObject::connect(&red, &QAbstractItemModel::rowsInserted, [&] {
        if (red.entries() < 60 || !atClick.isEmpty() || !idSeen())
            return;
        atClick = idPainted;
        EXPECT_TRUE(xdotool({"click", "1"}));
        QThread::msleep(2 * CaseSelection::kForwardIntervalMs);
        turns.catchUp();
    });
    runBurst();
    QObject::disconnect(clicking);
    ASSERT_TRUE(asked);
    EXPECT_EQ(taken(), caseOf(atClick.mid(1).toInt()));
    EXPECT_TRUE(paintedAfter.isEmpty())
        << "painted after the click: " << paintedAfter.join(u' ').toStdString();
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
    turns.catchUp();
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
        turns.catchUp();
        deliver(next, next + 1);
        runBurst();
        EXPECT_TRUE(comesOnShow(caseOf(next))) << "on show: " << highlighted().toStdString();
        EXPECT_TRUE(xdotool(hold.up));
        ++next;
    }
    other.kill();
    other.waitForFinished();
}

// Another program sends the console a pointer move or a key let go, stamped seconds, days or half
// the X clock's round ahead of the display's time: input that the operator makes after it acts on
// what was on the screen when they made it, at once and a minute later. A click a second after a
// new case came on show takes that case; a click made before the next case came, read after it
// did, takes the case before.
TEST_F(SentByAnother, AnInputStampedAheadByAnotherProgramMovesNoLaterInputInTime)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ASSERT_TRUE(other.connected());
    ASSERT_TRUE(manage && pointAt(*manage));
    // The console has the keyboard, where a key of another program's goes as the operator's would.
    typeInto(*redView);
    const struct
    {
        const char* what;
        uint8_t type;
        uint8_t detail;
    } inputs[] = {{"a pointer move", XCB_MOTION_NOTIFY, XCB_MOTION_NORMAL},
                  {"a key let go", XCB_KEY_RELEASE, kKeyA}};
    const struct
    {
        const char* what;
        quint32 ms;
    } aheads[] = {{"3 s ahead", 3000},
                  {"1,000,000,000 ms ahead", 1'000'000'000},
                  {"2^31 + 1,000 ms ahead", (1u << 31) + 1000}};
    // A case has been on show for seconds: a click read as made seconds before it was puts it back.
    deliver(0, 1);
    runBurst();
    ASSERT_TRUE(comesOnShow(caseOf(0)));
    runFor(3000);
    int next = 1;
    for (const auto& input : inputs) {
        for (const auto& ahead : aheads) {
            SCOPED_TRACE(std::string(input.what) + " " + ahead.what);
            sentAhead(input.type, input.detail, ahead.ms);
            aClickASecondAfterTakes(next);
            aClickBeforeTheNextTakes(next + 1);
            next += 3;
        }
    }
    runFor(60'000);
    SCOPED_TRACE("a minute later");
    aClickASecondAfterTakes(next);
    aClickBeforeTheNextTakes(next + 1);
}

// Twenty keys typed on the display 170 ms apart, into the SMS box and into a case note, a new red
// case arriving after the tenth: every key is in the box it was typed into, the case on show
// changes at most twice while the operator types, and the new case is on show once they stop.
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
    } boxes[] = {{"the SMS box",
                  [&] {
                      typeInto(*sms);
                      return sms;
                  }},
                 {"a case note", noteBox}};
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
            typeOnDisplay(keys.left(10));
            deliver(next + 1, next + 2);
            typeOnDisplay(keys.mid(10));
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
