#pragma once

// The real console on a virtual X display with a system tray, logged in to the scripted alerting
// server and driven with xdotool (no window manager, so a test focuses windows itself).
#include "alertserver/scenario.h"
#include "alertserver/scriptedserver.h"
#include "cases/caseskit.h"
#include "connection/connectiontestkit.h"
#include "console/consoleonscreen.h"
#include "console/screenframes.h"
#include "messages/codes.h"
#include "support/testsupport.h"

#include <QHash>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

namespace console_on_display {

using namespace connection_testkit;
using namespace console_on_screen;
using cases_test::alert;
using cases_test::sendLine;
using testing_support::kProgramStepMs;
using testing_support::spinUntilFinishedOwn;
using testing_support::spinUntilOwn;

inline const QString kCase = QStringLiteral("CASE-E2E-1");

// The operator's login as the server sees it. On a loaded machine the console takes many seconds
// from its connection to its login request, and again to its acknowledgement of the answer.
inline QStringList loginSteps()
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

} // namespace console_on_display
