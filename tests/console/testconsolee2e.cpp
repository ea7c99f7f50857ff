// The console as an operator meets it: the real program on a virtual X display with a system
// tray, logged in to the scripted alerting server and driven with xdotool (no window manager,
// so the test focuses windows itself). A red case arrives, the hidden console comes up, the
// operator takes the case, the server's echo makes it managed, the operator closes it with a
// reason and the server's close ends it.
#include "alertserver/scenario.h"
#include "alertserver/scriptedserver.h"
#include "cases/caseskit.h"
#include "connection/connectiontestkit.h"
#include "connection/supervisor.h"
#include "console/consoleonscreen.h"
#include "console/screenframes.h"
#include "localdb/gridlayouts.h"
#include "messages/codes.h"
#include "schema/rules.h"
#include "support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

using namespace connection_testkit;
using cases_test::alert;
using cases_test::sendLine;
using namespace console_on_screen;
using testing_support::kProgramStepMs;
using testing_support::spinUntilFinishedOwn;
using testing_support::spinUntilOwn;

namespace {

const QString kCase = QStringLiteral("CASE-E2E-1");
const QString kReason = QStringLiteral("Worker safe, false alarm");

// The operator's login as the server sees it. On a loaded machine the console takes many seconds
// from its connection to its login request, and again to its acknowledgement of the answer.
QStringList loginSteps()
{
    return {QStringLiteral("expect_connect timeout=20000"), QStringLiteral("expect LGR timeout=30000"),
            QStringLiteral("send LGT OP01 \"\" \"\" {date} {time}"),
            QStringLiteral("expect ACK timeout=30000")};
}

class ConsoleOnDisplay : public ::testing::Test
{
protected:
    // One display serves every test here: a start costs many seconds on a loaded machine, and each
    // test's console has ended (or been killed) before the next one starts.
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<QTemporaryDir>();
        s_display = std::make_unique<VirtualDisplay>(s_folder->filePath(QStringLiteral("xvfb")));
    }

    static void TearDownTestSuite()
    {
        s_display.reset();
        s_folder.reset();
    }

    void SetUp() override
    {
        x = s_display.get();
        if (x->exitCode() == 77)
            GTEST_SKIP() << "no Xvfb, trayer or xdotool on this machine";
        ASSERT_EQ(x->exitCode(), 0) << x->failure().toStdString();
    }

    void TearDown() override
    {
        if (console.state() != QProcess::NotRunning) {
            console.kill();
            console.waitForFinished();
        }
        if (!HasFailure())
            return;
        if (server)
            std::cerr << "server: " << server->outcome().message.toStdString() << "\nreceived:\n"
                      << receivedText().toStdString() << '\n';
        std::cerr << "log:\n"
                  << consoleLogTexts(ts.sandbox).join(QLatin1Char('\n')).toStdString() << "\nstderr:\n"
                  << stderrText.toStdString() << std::endl;
    }

    // moreData adds to the data folder before the console starts.
    void start(const QStringList& scenario, const std::function<void()>& moreData = {})
    {
        QString error;
        auto steps = parseScenario(scenario.join(QLatin1Char('\n')),
                                   ScenarioOptions{QString(), ts.state.appSettings.crypto}, &error);
        ASSERT_TRUE(steps) << error.toStdString();
        server = std::make_unique<ScriptedServer>(std::move(*steps));
        ASSERT_TRUE(server->listen());
        prepareDataFolder(ts.state, ts.sandbox, server->port(), QStringLiteral("operator"),
                          QStringLiteral("Secr3t-pw"));
        addCaseParties(ts.state);
        if (moreData)
            moreData();
        server->start();
        launch({QStringLiteral("/-nosip")});
    }

    // The operator logs in, one red case arrives, and the server holds the link until the console
    // closes it.
    void startWithOneRedCase()
    {
        start(loginSteps() + QStringList{sendLine(alert(kCase, MEDIA_CASE_OPENED, ALERT_RED)),
                                         QStringLiteral("expect_close timeout=60000")});
    }

    // As scripts/run.sh starts it: the bundled server with the demonstration scenario, the data
    // folder seeded for it, the console without switches, and a newcomer logging in.
    void startAsTheRunCommand()
    {
        demoServer = std::make_unique<DemoServer>();
        ASSERT_FALSE(demoServer->port.isEmpty()) << "the demonstration server did not start";
        ASSERT_EQ(demoServer->seedDataFolder(), 0);
        launch({});
        ASSERT_FALSE(HasFatalFailure());
        logInAsANewcomer();
    }

    void launch(const QStringList& arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), x->display());
        env.insert(QStringLiteral("DV_PROMPTS"), QStringLiteral("stderr"));
        console.setProcessEnvironment(env);
        QObject::connect(&console, &QProcess::readyReadStandardError,
                         [this] { stderrText += QString::fromLocal8Bit(console.readAllStandardError()); });
        console.start(qEnvironmentVariable("DV_BIN") + QStringLiteral("/dovrane"), arguments);
        ASSERT_TRUE(console.waitForStarted());
        if (server)
            server->setClientClock(clientClockOf(console.processId()));
    }

    // Any name and password, typed into the login window; the server list has the focus first.
    void logInAsANewcomer()
    {
        QString login;
        ASSERT_TRUE(consoleDoes([&] {
            login = x->visibleWindow(QStringLiteral("Dovrane Login"));
            return !login.isEmpty();
        }));
        typeInto(login, {QStringLiteral("Tab")});
        x->xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                    QStringLiteral("newcomer")});
        x->xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
        x->xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                    QStringLiteral("anything")});
        x->xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    }

    // Where the console's visible windows are on the screen.
    std::vector<QRect> windowBoxes() const
    {
        std::vector<QRect> boxes;
        const QString ids = x->xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                        QStringLiteral("--pid"), QString::number(console.processId())});
        for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            boxes.push_back(x->windowBox(id));
        return boxes;
    }

    // The window the pointer is over at this point: the topmost one there.
    QString windowAt(const QPoint& at) const
    {
        x->xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
        const QString shell = x->xdotool({QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
        for (const QString& line : shell.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("WINDOW=")))
                return line.mid(7);
        return {};
    }

    // A click of the left button on the tray icon, above the balloon that hangs from its middle.
    void clickTrayIcon(int button)
    {
        QRect icon;
        ASSERT_TRUE(consoleDoes([&] {
            icon = trayIcon();
            return icon.isValid();
        }));
        x->xdotool({QStringLiteral("mousemove"), QString::number(icon.center().x()),
                    QString::number(icon.top() + 2)});
        x->xdotool({QStringLiteral("click"), QString::number(button)});
    }

    // The console's icon in the tray: its small square window; empty while there is none.
    QRect trayIcon() const
    {
        for (const QRect& box : windowBoxes())
            if (box.width() == box.height() && box.width() > 0 && box.width() <= 48)
                return box;
        return {};
    }

    // The packets received so far that carry a case action of this media type.
    std::vector<ScriptedServer::Received> caseActions(qint16 media) const
    {
        std::vector<ScriptedServer::Received> found;
        for (const ScriptedServer::Received& r : server->received()) {
            const QList<QByteArray> fields = r.packet.split('\t');
            if (fields.size() > 24 && fields[0] == "MSG" && fields[24].toInt() == media)
                found.push_back(r);
        }
        return found;
    }

    QString receivedText() const
    {
        QStringList lines;
        for (const ScriptedServer::Received& r : server->received())
            lines << QStringLiteral("%1 ms: %2")
                         .arg(r.ms)
                         .arg(QString::fromLatin1(r.packet).replace('\t', '|'));
        return lines.join(QLatin1Char('\n'));
    }

    QString caseStatus() const
    {
        SQLite::Database db((ts.state.appSettings.SysPath + QStringLiteral("kv_message.mdb")).toStdString(),
                            SQLite::OPEN_READONLY);
        SQLite::Statement q(db, "SELECT case_status FROM alertcase WHERE case_id = ?");
        q.bind(1, kCase.toStdString());
        return q.executeStep() ? QString::fromStdString(q.getColumn(0).getString())
                               : QStringLiteral("<none>");
    }

    // The right button on the case grid of the tab shown: its menu pops up under the pointer.
    void openCaseMenu(const QString& window)
    {
        // The operator looks before pressing: what the console has just put on the screen by itself
        // is not what a press made sooner than this after it is about.
        spin(2 * ScreenFrames::kUnseenMs);
        const QPoint at = caseGridMiddle();
        x->xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
                    QString::number(at.y())});
        x->xdotool({QStringLiteral("click"), QStringLiteral("3")});
        ASSERT_TRUE(consoleDoes([&] { return menuUnderPointer(window); })) << "no menu popped up";
    }

    // The case menu takes its first enabled item from the keyboard.
    void chooseFirstCaseMenuItem(const QString& window)
    {
        openCaseMenu(window);
        ASSERT_FALSE(HasFatalFailure());
        x->xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100"),
                    QStringLiteral("Down"), QStringLiteral("Return")});
    }

    // The console's window once it is up; empty when it is not up within limitMs of the console's
    // own time.
    QString consoleWindow(qint64 limitMs)
    {
        QString window;
        consoleDoes(
            [&] {
                window = x->visibleWindow(QStringLiteral("Wendrel Dovrane - Version"));
                return !window.isEmpty();
            },
            limitMs);
        return window;
    }

    void placeConsole(const QString& window) { console_on_screen::placeConsole(*x, window); }

    // The console that the new case of the scenario brought up, placed, once it has selected the
    // case; empty when either did not happen in time: the console logs in and takes the case in.
    QString consoleOnTheCase()
    {
        const QString window = consoleWindow(consoleLoginLimitMs());
        if (window.isEmpty())
            return window;
        placeConsole(window);
        const QString loaded = QStringLiteral("get_case_alerts() Case %1 loaded successfully").arg(kCase);
        return consoleDoes([&] { return logCount(loaded) >= 1; }) ? window : QString();
    }

    // A window of the console's other than the console itself is up where the pointer is: a menu
    // that popped up there. A count of the console's windows would not tell, since the tray icon's
    // windows and balloons go and come back by themselves as the unmanaged red cases change.
    bool menuUnderPointer(const QString& window) const
    {
        QHash<QString, int> at;
        const QString shell = x->xdotool({QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
        for (const QString& line : shell.split(QLatin1Char('\n')))
            at.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
        const QPoint pointer(at.value(QStringLiteral("X")), at.value(QStringLiteral("Y")));
        const QRect consoleBox = x->windowBox(window);
        const std::vector<QRect> boxes = windowBoxes();
        return std::any_of(boxes.begin(), boxes.end(), [&](const QRect& box) {
            return box != consoleBox && box.adjusted(-2, -2, 2, 2).contains(pointer);
        });
    }

    int logCount(const QString& line) const { return int(consoleLogTexts(ts.sandbox).count(line)); }

    // When the console logged that it sent the packet, by its log's stamp; nothing when it logged
    // no such line. A packet is known by its message id, which is its alone.
    std::optional<qint64> sentAtMs(const ScriptedServer::Received& r) const
    {
        const QString id = QString::fromLatin1(r.packet.split('\t').value(2));
        std::optional<qint64> at;
        for (const ConsoleLogLine& line : consoleLog(ts.sandbox)) {
            if (line.text.startsWith(QLatin1String("OUT =>")) &&
                line.text.section(QLatin1Char('\t'), 2, 2) == id) {
                if (at)
                    return std::nullopt;
                at = line.at.toMSecsSinceEpoch();
            }
        }
        return at;
    }

    // Waits for a step of the console's by its own clock, the event loop running for the server:
    // how long the step takes depends on the machine's load.
    ::testing::AssertionResult consoleDoes(const std::function<bool()>& done,
                                           qint64 limitMs = kProgramStepMs) const
    {
        return spinUntilOwn(done, console.processId(), limitMs);
    }

    ::testing::AssertionResult consoleEnds() { return spinUntilFinishedOwn(console, kProgramStepMs); }

    // The scenario's end once the console has closed the link, waited for as long as the scenario
    // may run.
    ::testing::AssertionResult serverEnds() const
    {
        if (spinUntilEnded(*server))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the scenario did not end";
    }

    // Keys go to the window that has the input focus; without a window manager nobody else
    // gives it.
    void typeInto(const QString& window, const QStringList& keys)
    {
        x->xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        x->xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50")} +
                   keys);
    }

    static inline std::unique_ptr<QTemporaryDir> s_folder;
    static inline std::unique_ptr<VirtualDisplay> s_display;
    testing_support::TestState ts;
    const VirtualDisplay* x = nullptr;
    std::unique_ptr<ScriptedServer> server;
    std::unique_ptr<DemoServer> demoServer;
    QProcess console;
    QString stderrText;
};

// Every part of a packet: "<id>" stands for a message id of the operator's, "<date>" for a
// date as messages write it.
void expectParts(const QByteArray& packet, const QStringList& expected)
{
    const QStringList f = QString::fromLatin1(packet).split(QLatin1Char('\t'));
    ASSERT_EQ(f.size(), 27) << packet.toStdString();
    for (int i = 0; i < 27; ++i) {
        if (expected[i] == "<id>")
            EXPECT_TRUE(QRegularExpression("^[0-9A-F]{26}OP01$").match(f[i]).hasMatch())
                << f[i].toStdString();
        else if (expected[i] == "<date>")
            EXPECT_TRUE(
                QRegularExpression("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(f[i]).hasMatch())
                << f[i].toStdString();
        else
            EXPECT_EQ(f[i], expected[i]) << "part " << i;
    }
}

// Every part of a case action as the console sends it about the case (alert connection ZC01,
// lone worker LW01 of team T001, operator OP01).
void expectCaseAction(const QByteArray& packet, qint16 media, const QString& text)
{
    expectParts(packet, {"MSG",
                         "01",
                         "<id>",
                         text,
                         "<date>",
                         "OP01",
                         "Operator One",
                         "ZC01",
                         "Alert Centre",
                         "01",
                         "Normal",
                         kCase,
                         "LW01",
                         "2",
                         "False",
                         "7",
                         "",
                         "ZC01",
                         "LW01",
                         "OP01",
                         "T001",
                         "",
                         "ZC01",
                         "2",
                         QString::number(media),
                         "True",
                         "1"});
}

// An SMS through the gateway as the console sends it: its conversation is itself.
void expectGatewaySms(const QByteArray& packet, const QString& text, const QString& to, const QString& toName,
                      const QString& mobile)
{
    expectParts(packet, {"MSG",   "01",   "<id>", text,     "<date>", "OP01", "Operator One",
                         to,      toName, "01",   "Normal", "<id>",   "OP01", "2",
                         "False", "2",    mobile, "",       "",       "",     "",
                         "",      "",     "0",    "48",     "False",  "0"});
    const QList<QByteArray> f = packet.split('\t');
    EXPECT_EQ(f.value(11), f.value(2));
}

TEST_F(ConsoleOnDisplay, TheOperatorTakesARedCaseAndClosesItWithAReason)
{
    msg_record echo = alert(kCase, MEDIA_TAKE_OWNERSHIP, ALERT_NONE);
    echo.message_text = QStringLiteral("Operator One is dealing with case:") + kCase;
    msg_record closed = alert(kCase, MEDIA_CASE_CLOSED, ALERT_RED);
    closed.message_text = QStringLiteral("Operator One has closed case:") + kCase;
    start(loginSteps() + QStringList{sendLine(alert(kCase, MEDIA_CASE_OPENED, ALERT_RED)),
                                     QStringLiteral("expect MSG 24=7 11=%1 timeout=60000").arg(kCase),
                                     sendLine(echo), QStringLiteral("expect MSG 24=33 timeout=60000"),
                                     QStringLiteral("expect MSG 24=9 timeout=10000"), sendLine(closed),
                                     QStringLiteral("expect_close timeout=60000")});
    ASSERT_FALSE(HasFatalFailure());

    // The case is sent right behind the login's acknowledgement; whatever the console sends next
    // may come before this looks.
    ASSERT_TRUE(consoleDoes(
        [&] {
            const auto& received = server->received();
            return std::any_of(received.begin(), received.end(),
                               [](const ScriptedServer::Received& r) { return r.packet == "ACK"; });
        },
        consoleLoginLimitMs()))
        << "the login was not acknowledged";
    QElapsedTimer sinceCase;
    sinceCase.start();
    // Only a hang fails: how soon it comes depends on the machine's load, so it is reported.
    const QString window = consoleWindow(kProgramStepMs);
    testing_support::reportMs("case_to_console_ms", "from the case to the console on screen",
                              sinceCase.elapsed());
    ASSERT_FALSE(window.isEmpty()) << "the hidden console did not come up";

    // The new case is the current row of the unmanaged red grid, on which the commands act: a
    // right click on the grid opens its menu, whose first item takes the case.
    placeConsole(window);
    ASSERT_TRUE(consoleDoes([&] { return caseStatus() == QStringLiteral("0"); }));
    // The operator acts on the case once the console has selected it.
    const QString loaded = QStringLiteral("get_case_alerts() Case %1 loaded successfully").arg(kCase);
    ASSERT_TRUE(consoleDoes([&] { return logCount(loaded) >= 1; })) << "the case was not selected";

    chooseFirstCaseMenuItem(window);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(consoleDoes([&] { return !caseActions(MEDIA_TAKE_OWNERSHIP).empty(); }));
    ASSERT_TRUE(consoleDoes([&] { return caseStatus() == QStringLiteral("3"); }));
    const QString echoLine =
        QStringLiteral("db_write_message() LW01, 7, Operator One is dealing with case:") + kCase;
    EXPECT_EQ(logCount(echoLine), 1);

    // Once the managed case is selected, its grid's menu greys out take and decline: the
    // first item left is the close.
    ASSERT_TRUE(consoleDoes([&] {
        const QStringList log = consoleLogTexts(ts.sandbox);
        const qsizetype echoAt = log.indexOf(echoLine);
        return echoAt >= 0 && log.indexOf(loaded, echoAt) > echoAt;
    }));
    chooseFirstCaseMenuItem(window);
    ASSERT_FALSE(HasFatalFailure());
    QString dialog;
    ASSERT_TRUE(consoleDoes([&] {
        dialog = x->visibleWindow(QStringLiteral("Close Case"));
        return !dialog.isEmpty();
    }));
    x->xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog});
    x->xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), kReason});
    typeInto(dialog, {QStringLiteral("alt+o")});
    ASSERT_TRUE(consoleDoes([&] { return caseStatus() == QStringLiteral("1"); }));
    EXPECT_EQ(logCount(QStringLiteral("Case %1 closed").arg(kCase)), 1);

    const auto take = caseActions(MEDIA_TAKE_OWNERSHIP);
    const auto reason = caseActions(MEDIA_CASE_CLOSE_REASON);
    const auto close = caseActions(MEDIA_CASE_CLOSED);
    ASSERT_EQ(take.size(), 1u);
    ASSERT_EQ(reason.size(), 1u);
    ASSERT_EQ(close.size(), 1u);
    expectCaseAction(take[0].packet, MEDIA_TAKE_OWNERSHIP,
                     QStringLiteral("Operator One is dealing with case:%1, for Lone Worker").arg(kCase));
    expectCaseAction(reason[0].packet, MEDIA_CASE_CLOSE_REASON, QStringLiteral("Operator One:") + kReason);
    expectCaseAction(close[0].packet, MEDIA_CASE_CLOSED,
                     QStringLiteral("Operator One has closed case:%1, for Lone Worker").arg(kCase));
    // One queued line a supervisor tick: the next tick starts a whole tick after the one that sent
    // a line has ended, which was after the line's log line. The times are the console's own log
    // stamps, two hundredths off at most (a server starved of a processor reads lines sent 250 ms
    // apart in one go).
    const std::optional<qint64> takeMs = sentAtMs(take[0]);
    const std::optional<qint64> reasonMs = sentAtMs(reason[0]);
    const std::optional<qint64> closeMs = sentAtMs(close[0]);
    ASSERT_TRUE(takeMs && reasonMs && closeMs) << "each line sent is logged once";
    constexpr qint64 kStampsOffMs = 20;
    EXPECT_GE(*reasonMs - *takeMs, Supervisor::kTickMs - kStampsOffMs);
    EXPECT_GE(*closeMs - *reasonMs, Supervisor::kTickMs - kStampsOffMs);

    // SIGTERM ends the console through its own exit, which closes the link.
    console.terminate();
    ASSERT_TRUE(consoleEnds());
    EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(console.exitCode(), 0);
    ASSERT_TRUE(serverEnds());
    EXPECT_TRUE(server->outcome().passed) << server->outcome().message.toStdString();
    EXPECT_EQ(logCount(QStringLiteral("dovrane Terminated")), 1);
}

// SIGTERM while the console is up with its case menu open (an event loop of its own): the console
// ends through its exit at once, and its exit closes the link.
TEST_F(ConsoleOnDisplay, SigtermEndsItFromTheConsoleWithAMenuOpen)
{
    startWithOneRedCase();
    ASSERT_FALSE(HasFatalFailure());
    const QString window = consoleOnTheCase();
    ASSERT_FALSE(window.isEmpty()) << "the console did not come up on the case";
    openCaseMenu(window);
    ASSERT_FALSE(HasFatalFailure());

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
TEST_F(ConsoleOnDisplay, TheTrayMenusExitEndsTheConsole)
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
TEST_F(ConsoleOnDisplay, RaisingTheConsoleLeavesItsOpenDialogOnTop)
{
    startWithOneRedCase();
    ASSERT_FALSE(HasFatalFailure());
    const QString window = consoleOnTheCase();
    ASSERT_FALSE(window.isEmpty()) << "the console did not come up on the case";
    // The case menu's third item closes the case; its question answers itself here, and the
    // close dialog stays open.
    openCaseMenu(window);
    ASSERT_FALSE(HasFatalFailure());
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

// From the selected case's details the operator texts its lone worker, then asks every asset
// for its position from the assets tree: one asset has a command, the other none.
TEST_F(ConsoleOnDisplay, AnSmsAndLocateAllAssetsReachTheGateway)
{
    const QString smsText = QStringLiteral("Call the office");
    ts.state.appSettings.dv_show_responders = false;
    ts.state.appSettings.dv_show_loneworkers = false;
    ts.state.appSettings.dv_show_assets = true;
    start(loginSteps() + QStringList{sendLine(alert(kCase, MEDIA_CASE_OPENED, ALERT_RED)),
                                     QStringLiteral("expect MSG 24=48 timeout=60000"),
                                     QStringLiteral("expect MSG 24=48 timeout=60000"),
                                     QStringLiteral("expect_close timeout=60000")},
          [&] {
              const QString folder = ts.state.appSettings.SysPath;
              SQLite::Database core((folder + QStringLiteral("kv_core_client.mdb")).toStdString(),
                                    SQLite::OPEN_READWRITE);
              writeRow(core, "c_server_components",
                       {{"ip_server_id", "01"},
                        {"account_name", "SMS Gateway"},
                        {"public_id", "GW01"},
                        {"server_type", 2}});
              SQLite::Database system((folder + QStringLiteral("kv_system.mdb")).toStdString(),
                                      SQLite::OPEN_READWRITE);
              system.exec("UPDATE c_users SET phone_1 = '0700111222', phone_2 = '0700333444' "
                          "WHERE public_id = 'LW01'");
              writeRow(system, "c_users",
                       {{"public_id", "AS01"},
                        {"account_name", "Asset One"},
                        {"phone_1", "0700000001"},
                        {"loc_request", "LOC#"},
                        {"profile_type", PROFILE_ASSET}});
              writeRow(
                  system, "c_users",
                  {{"public_id", "AS02"}, {"account_name", "Asset Blank"}, {"profile_type", PROFILE_ASSET}});
          });
    ASSERT_FALSE(HasFatalFailure());

    const QString window = consoleOnTheCase();
    ASSERT_FALSE(window.isEmpty()) << "the console did not come up on the case";

    // The SMS box and its send button, in the details frame.
    const ConsoleGeometry g = layoutAt1024();
    const auto clickAt = [&](QPoint at, const char* button) {
        x->xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
                    QString::number(at.y())});
        x->xdotool({QStringLiteral("click"), QLatin1String(button)});
    };
    clickAt(inBox(g.frDetails, 100, 206), "1");
    x->xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), smsText});
    clickAt(inBox(g.frDetails, 216, 206), "1");
    const auto toGateway = [&](const char* to) {
        std::vector<QByteArray> found;
        for (const ScriptedServer::Received& r : server->received()) {
            const QList<QByteArray> f = r.packet.split('\t');
            if (f.size() > 24 && f[0] == "MSG" && f[24] == "48" && f[7] == to)
                found.push_back(r.packet);
        }
        return found;
    };
    ASSERT_TRUE(consoleDoes([&] { return !toGateway("LW01").empty(); }));

    // The assets tab comes after the alert details (the two others are off); a right click on
    // its tree opens the asset menu, whose second item locates them all.
    clickAt(inBox(g.tsAlertDetails, 125, 12), "1");
    clickAt(inBox(g.tsAlertDetails, 108, 73), "3");
    ASSERT_TRUE(consoleDoes([&] { return menuUnderPointer(window); })) << "no menu popped up";
    x->xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100"),
                QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    ASSERT_TRUE(consoleDoes([&] { return !toGateway("GW01").empty(); }));
    const QString blank =
        QStringLiteral("[prompt] Wendrel Dovrane: Location position command is blank for Asset "
                       "Blank , cannot send request. Contact your system administrator");
    ASSERT_TRUE(consoleDoes([&] { return stderrText.contains(blank); }));

    const auto sms = toGateway("LW01");
    const auto locate = toGateway("GW01");
    ASSERT_EQ(sms.size(), 1u);
    ASSERT_EQ(locate.size(), 1u);
    expectGatewaySms(sms[0], smsText, "LW01", "Lone Worker", "0700111222");
    expectGatewaySms(locate[0], "LOC#", "GW01", "Asset One", "0700000001");
    EXPECT_EQ(stderrText.count(QStringLiteral("Location position command is blank")), 1);

    console.terminate();
    ASSERT_TRUE(consoleEnds());
    ASSERT_TRUE(serverEnds());
    EXPECT_TRUE(server->outcome().passed) << server->outcome().message.toStdString();
}

// With the small notification the hidden console stays hidden: the tray opens the "Wemb"
// pop-up instead, and a click on it brings the console up.
TEST_F(ConsoleOnDisplay, ARedCaseOpensTheSmallPopUpWhoseClickBringsTheConsoleUp)
{
    ts.state.appSettings.lw_red_miniMode = true;
    startWithOneRedCase();
    ASSERT_FALSE(HasFatalFailure());

    QString popup;
    ASSERT_TRUE(consoleDoes(
        [&] {
            popup = x->visibleWindow(QStringLiteral("Wemb"));
            return !popup.isEmpty();
        },
        consoleLoginLimitMs()));
    EXPECT_TRUE(x->visibleWindow(QStringLiteral("Wendrel Dovrane - Version")).isEmpty())
        << "the console came up by itself";
    ASSERT_TRUE(consoleDoes([&] { return caseStatus() == QStringLiteral("0"); }));

    // Without a window manager the tray's balloon, mapped later, may lie over the pop-up.
    x->xdotool({QStringLiteral("windowraise"), popup});
    x->xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), popup, QStringLiteral("60"),
                QStringLiteral("50")});
    x->xdotool({QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(consoleDoes(
        [&] { return !x->visibleWindow(QStringLiteral("Wendrel Dovrane - Version")).isEmpty(); }));
    EXPECT_TRUE(x->visibleWindow(QStringLiteral("Wemb")).isEmpty()) << "the click closes the pop-up";

    console.terminate();
    ASSERT_TRUE(consoleEnds());
    EXPECT_EQ(console.exitCode(), 0);
}

} // namespace
