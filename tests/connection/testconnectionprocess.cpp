// The real console, offscreen, against the scripted alerting server: a prepared data folder
// with one server and a remembered login.
#include "alertserver/scenario.h"
#include "alertserver/scriptedserver.h"
#include "common/eventlog.h"
#include "common/shownpart.h"
#include "connection/ui/connectionwindows.h"
#include "connectiontestkit.h"
#include "messages/codes.h"
#include "messages/msgrecord.h"
#include "settings/crypto.h"
#include "settings/inifile.h"
#include "settings/settings.h"

#include <QProcess>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

using namespace connection_testkit;
using testing_support::kProgramStepMs;
using testing_support::spinUntilFinishedOwn;
using testing_support::spinUntilOwn;
using testing_support::TestState;

namespace {

const QString kPassword = QStringLiteral("Secr3t-pw");

// The scenarios give the console 30 s for its first login request: on a loaded machine it starts
// many seconds slower.
class ConsoleProcess : public ::testing::Test
{
protected:
    // Runs the console against a server that plays the scenario, until the console has ended.
    ::testing::AssertionResult run(const QString& scenario)
    {
        if (!start(scenario))
            return ::testing::AssertionFailure() << "the server or the console did not start";
        return waitForEnd();
    }

    // On a virtual display when one is given, else offscreen.
    bool start(const QString& scenario, const VirtualDisplay* display = nullptr)
    {
        return serve(scenario) && launch(display);
    }

    // The server playing the scenario, and the data folder that names it.
    bool serve(const QString& scenario)
    {
        QString error;
        const auto steps =
            parseScenario(scenario, ScenarioOptions{QString(), ts.state.appSettings.crypto}, &error);
        EXPECT_TRUE(steps) << error.toStdString();
        if (!steps)
            return false;
        server = std::make_unique<ScriptedServer>(*steps);
        EXPECT_TRUE(server->listen());
        prepareDataFolder(ts.state, ts.sandbox, server->port(), QStringLiteral("alice"), kPassword);
        server->start();
        return true;
    }

    // The console on the data folder as it is.
    bool launch(const VirtualDisplay* display) { return startConsole(console, display, server.get()); }

    // The console's end, by its own clock: it may take as long as the server's scenario may run
    // (a scenario that holds the link, as long as a login), and a step to end. A failure says
    // where the scenario stood meanwhile.
    ::testing::AssertionResult waitForEnd()
    {
        const qint64 runMs = server ? server->limitMs().value_or(consoleLoginLimitMs()) : 0;
        ::testing::AssertionResult ended = spinUntilFinishedOwn(console, runMs + kProgramStepMs);
        if (ended)
            return ended;
        console.kill();
        console.waitForFinished();
        ::testing::AssertionResult failure = ::testing::AssertionFailure()
                                             << "the console had not ended: " << ended.message();
        if (server)
            failure << "; server: " << server->outcome().message.toStdString();
        return failure;
    }

    QString dataFile(const QString& name) const { return ts.state.appSettings.SysPath + name; }

    QStringList consoleLog() const { return consoleLogTexts(ts.sandbox); }

    IniFile settingsFile() const
    {
        IniFile ini;
        ini.load(ts.state.appSettings.SysPath + QStringLiteral("dovrane.ini"));
        return ini;
    }

    void expectServerPassed() const
    {
        EXPECT_TRUE(server->outcome().passed)
            << server->outcome().message.toStdString() << "\n"
            << consoleLog().join(QLatin1Char('\n')).toStdString() << "\n"
            << QString::fromLocal8Bit(const_cast<QProcess&>(console).readAllStandardError()).toStdString();
    }

    void expectNoPasswordInLog() const
    {
        const QString log = consoleLog().join(QLatin1Char('\n'));
        EXPECT_FALSE(log.contains(kPassword));
        EXPECT_FALSE(log.contains(cls_crypto(ts.state.appSettings.crypto).hex_encode(kPassword)));
    }

    TestState ts;
    std::unique_ptr<ScriptedServer> server;
    QProcess console;
};

TEST_F(ConsoleProcess, LogsInWithTheRememberedLoginAndEndsOnShutdown)
{
    ASSERT_TRUE(run(QStringLiteral(R"(
expect_connect timeout=20000
expect LGR 1=alice 2=Secr3t-pw 3=1 4=2.7.1017 5=0 6=0 fields=7 timeout=30000
send LGT OP01 "" "" {date} {time} "SQL Server" db1 {scramble:dbuser} {scramble:dbpw}
expect ACK
send HLO
expect ACK
send RSD
)")));
    expectServerPassed();
    EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(console.exitCode(), 0);
    const QStringList log = consoleLog();
    EXPECT_TRUE(log.contains(QStringLiteral("ws_loginRequest() SENDING LOGIN REQUEST For alice")));
    EXPECT_TRUE(log.contains(QStringLiteral("SENDING HEARTBEAT ACK")));
    EXPECT_TRUE(log.contains(QStringLiteral("dovrane Terminated")));
    // The login window lists the packs shipped beside the program.
    EXPECT_TRUE(log.contains(QStringLiteral("dovrane Keeping lpk name  =  dovrane_de")));
    expectNoPasswordInLog();
}

// A delta block whose failing statement runs to megabytes, in a file that refuses to store the
// block: its box (on standard error here) shows the part a view shows of it, the client error
// file and the event log get the part a log line keeps; the console goes on, logs in again with
// the new version and answers the heartbeat.
TEST_F(ConsoleProcess, AFailingStatementOfMegabytesIsShownAndLoggedInPart)
{
    const QString statement = QStringLiteral("INSERT INTO no_such_table VALUES ('%1')")
                                  .arg(QString(5 * 1024 * 1024, QLatin1Char('v')));
    const QString block = ts.sandbox.file(QStringLiteral("block"));
    testing_support::writeFile(block, "0\n1\n2\n3\n" + statement.toLatin1() + '\0');
    ASSERT_TRUE(serve(QStringLiteral(R"(
expect_connect timeout=20000
expect LGR timeout=30000
send LGT OP01 "" "" {date} {time}
expect ACK
send DBS 500 3
sleep 150
rawfile "%1"
expect_close timeout=30000
expect_connect timeout=10000
expect LGR 5=3 timeout=10000
send LGT OP01 "" "" {date} {time}
expect ACK
send HLO
expect ACK
send RSD
)")
                          .arg(block)));
    SQLite::Database(dataFile(QStringLiteral("kv_core_client.mdb")).toStdString(), SQLite::OPEN_READWRITE)
        .exec("CREATE TRIGGER refuse_block BEFORE INSERT ON delta_datablock "
              "BEGIN SELECT RAISE(ABORT, 'no room'); END");
    ASSERT_TRUE(launch(nullptr));
    ASSERT_TRUE(waitForEnd());
    expectServerPassed();
    const QString boxes = QString::fromLocal8Bit(console.readAllStandardError());
    EXPECT_TRUE(boxes.contains(QStringLiteral("[prompt] Wendrel Dovrane: ") + shownText(statement) + '\n'));
    EXPECT_LT(boxes.size(), 64 * 1024);
    const QString errors =
        QString::fromLatin1(testing_support::readFile(dataFile(QStringLiteral("kv_client_err.txt"))));
    EXPECT_TRUE(errors.contains(QStringLiteral(", [") + cutForLog(statement) + QStringLiteral("]\r\n")));
    EXPECT_LT(errors.size(), 4096);
    const QStringList log = consoleLog();
    EXPECT_TRUE(
        log.contains(QStringLiteral("ERROR - Function store_delta_blockdata() failed with no room - ") +
                     cutForLog(QStringLiteral("0\n1\n2\n3\n") + statement)
                         .replace(QLatin1Char('\n'), QLatin1String("<LF>"))));
    for (const QString& line : log)
        EXPECT_LT(line.size(), 4096) << line.left(80).toStdString();
}

// A packet as a scenario's "send" line: every field quoted.
QString sendLine(const QString& packet)
{
    QString line = QStringLiteral("send");
    for (const QString& field : packet.split(QLatin1Char('\t')))
        line += QStringLiteral(" \"") + field + QLatin1Char('"');
    return line + QLatin1Char('\n');
}

// Server texts of 100,000 characters where the packets carry names and addresses: the SQL
// Server's address, a message's ids, a delivered file's name refused, and one taken that no file
// can have. Every line they reach in the event log keeps the part a log line keeps.
TEST_F(ConsoleProcess, LongServerTextsLeaveEveryLogLineBounded)
{
    const QString longText(100'000, QLatin1Char('n'));
    msg_record m;
    m.packet_code = QStringLiteral("MSG");
    m.server_id = QStringLiteral("01");
    m.message_id = QStringLiteral("LONGIDS0000000000000000000000ZC01");
    m.message_text = QStringLiteral("A message with long ids");
    m.message_date = QStringLiteral("2026/03/13 10:14:00");
    m.message_from = QStringLiteral("ZC01");
    m.message_to = QStringLiteral("OP01");
    m.message_type = QStringLiteral("01");
    m.message_style = QStringLiteral("1");
    m.brell_id = longText;
    m.asset_id = longText;
    QString message;
    msg_to_packet(m, message);
    // A case opened asks the SQL Server for the worker's account information.
    m.message_id = QStringLiteral("LONGIDS0000000000000000000001ZC01");
    m.message_source_id = QStringLiteral("CASE-L1");
    m.brell_id.clear();
    m.asset_id = QStringLiteral("ZC01");
    m.alert_type = ALERT_RED;
    m.media_type = MEDIA_CASE_OPENED;
    QString caseOpened;
    msg_to_packet(m, caseOpened);
    const QString file = ts.sandbox.file(QStringLiteral("notes.bin"));
    testing_support::writeFile(file, QByteArray(100, 'b'));
    ASSERT_TRUE(run(QStringLiteral("expect_connect timeout=20000\n"
                                   "expect LGR timeout=30000\n"
                                   "send LGT OP01 \"\" \"\" {date} {time} \"SQL Server\" %1 x x\n"
                                   "expect ACK\n")
                        .arg(longText) +
                    sendLine(message) + sendLine(caseOpened) +
                    QStringLiteral("send EXE 1 1 a/%1 d 10 False \"\" 0\n"
                                   "expect SAF\n"
                                   "send EXE 1 1 %1 d 10 False \"\" 0\n"
                                   "send EXE 1 1 notes.bin d {size:%2} False \"\" {crc32:%2}\n"
                                   "expect SSF\n"
                                   "expect ACK\n"
                                   "rawfile \"%2\"\n"
                                   "expect SAK\n"
                                   "expect_close timeout=10000\n"
                                   "expect_connect timeout=10000\n"
                                   "expect LGR timeout=10000\n"
                                   "send RSD\n")
                        .arg(longText, file)));
    expectServerPassed();
    const QStringList log = consoleLog();
    EXPECT_TRUE(log.contains(
        QStringLiteral("process_software_delivery() Source = ") +
        cutForLog(ts.state.appSettings.SysPath + QStringLiteral("Software Delivery/") + longText)));
    for (const QString& line : log)
        EXPECT_LT(line.size(), 4096) << line.left(80).toStdString();
}

// How the server refuses the login, and the reason the console gives.
struct Refusal
{
    const char* answer;
    const char* reason;
};

void PrintTo(const Refusal& refusal, std::ostream* out)
{
    *out << refusal.answer;
}

class RefusedLogin : public ConsoleProcess, public ::testing::WithParamInterface<Refusal>
{
};

// The access-denied window comes up with the reason and waits for the operator; its "Close"
// forgets the remembered password, keeps the user name, and the program ends with status 0.
TEST_P(RefusedLogin, WaitsInTheAccessDeniedWindowWhoseCloseForgetsThePassword)
{
    VirtualDisplay x(ts.sandbox.file(QStringLiteral("xvfb")));
    if (x.exitCode() == 77)
        GTEST_SKIP() << "no Xvfb, trayer or xdotool on this machine";
    ASSERT_EQ(x.exitCode(), 0) << x.failure().toStdString();
    ASSERT_TRUE(start(QStringLiteral("expect_connect timeout=20000\nexpect LGR timeout=30000\n") +
                          QLatin1String(GetParam().answer) + QLatin1Char('\n'),
                      &x));
    // The console's window of the access-denied window's fixed size.
    QString window;
    const ::testing::AssertionResult shown = spinUntilOwn(
        [&] {
            const QString ids = x.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                           QStringLiteral("--pid"), QString::number(console.processId())});
            for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                if (x.windowBox(id).size() == AccessDeniedWindow::kSize)
                    window = id;
            return !window.isEmpty();
        },
        console.processId(), consoleLoginLimitMs());
    ASSERT_TRUE(shown) << consoleLog().join(QLatin1Char('\n')).toStdString();
    const QStringList screen = x.xdotool({QStringLiteral("getdisplaygeometry")}).split(QLatin1Char(' '));
    ASSERT_EQ(screen.size(), 2);
    EXPECT_EQ(x.windowBox(window).center(), QRect(0, 0, screen[0].toInt(), screen[1].toInt()).center())
        << "the window stands in the middle of the screen";
    EXPECT_TRUE(consoleLog().contains(QLatin1String(GetParam().reason)));
    spin(500);
    ASSERT_EQ(console.state(), QProcess::Running) << "ended without the operator";

    // "Close" stands in the middle of the bottom edge.
    const int buttonMiddle = SessionEndWindow::kMargin + SessionEndWindow::kButtonSize.height() / 2;
    x.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
               QString::number(AccessDeniedWindow::kSize.width() / 2),
               QString::number(AccessDeniedWindow::kSize.height() - buttonMiddle)});
    x.xdotool({QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(waitForEnd());
    expectServerPassed();
    EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(console.exitCode(), 0);
    const IniFile ini = settingsFile();
    EXPECT_EQ(ini.value(QStringLiteral("settings"), QStringLiteral("loginpassword")), QString());
    EXPECT_EQ(ini.value(QStringLiteral("settings"), QStringLiteral("loginremember")), QStringLiteral("0"));
    const QString user = ini.value(QStringLiteral("settings"), QStringLiteral("loginusername"));
    EXPECT_EQ(
        modFunctions::decrypt(*ts.state.log, ts.state.appSettings.crypto, modFunctions::hex_to_text(user)),
        QStringLiteral("alice"));
    expectNoPasswordInLog();
}

INSTANTIATE_TEST_SUITE_P(ConsoleProcess, RefusedLogin,
                         ::testing::Values(Refusal{"send LGF", "Invalid Login Credentials"},
                                           Refusal{"send LNP \"  Account suspended \"",
                                                   "Account suspended"}));

// On a display without a window manager, where Qt finds no frame to go by, the login window
// and the connection warning come up in the middle of the screen: the login window as it waits
// for a password that is not remembered, the warning as a remembered login finds nothing
// listening on the server's port.
TEST_F(ConsoleProcess, TheLoginAndWarningWindowsComeUpInTheMiddleOfTheScreen)
{
    VirtualDisplay x(ts.sandbox.file(QStringLiteral("xvfb")));
    if (x.exitCode() == 77)
        GTEST_SKIP() << "no Xvfb, trayer or xdotool on this machine";
    ASSERT_EQ(x.exitCode(), 0) << x.failure().toStdString();
    const QStringList screen = x.xdotool({QStringLiteral("getdisplaygeometry")}).split(QLatin1Char(' '));
    ASSERT_EQ(screen.size(), 2);
    const QPoint middle = QRect(0, 0, screen[0].toInt(), screen[1].toInt()).center();
    const RefusingPort refusing;
    const quint16 deadPort = refusing.port();
    ASSERT_NE(deadPort, 0);
    prepareDataFolder(ts.state, ts.sandbox, deadPort, QStringLiteral("alice"), kPassword);
    const struct
    {
        bool remembered;
        QString title;
    } windows[] = {{false, QStringLiteral("Dovrane Login")}, {true, QStringLiteral("Warning !")}};
    for (const auto& w : windows) {
        SCOPED_TRACE(w.title.toStdString());
        ts.state.appSettings.loginremember = w.remembered;
        cls_settings(ts.state).settings_save();
        ASSERT_TRUE(launch(&x));
        QString id;
        // Nobody answers: the console gives up on its connection and its login by its own waits.
        const ::testing::AssertionResult shown =
            spinUntilOwn([&] { return !(id = x.visibleWindow(w.title)).isEmpty(); }, console.processId(),
                         consoleLoginLimitMs());
        EXPECT_TRUE(shown) << "no window came up\n" << consoleLog().join(QLatin1Char('\n')).toStdString();
        if (shown)
            EXPECT_EQ(x.windowBox(id).center(), middle);
        console.terminate();
        ASSERT_TRUE(waitForEnd());
    }
}

TEST_F(ConsoleProcess, TerminationStoresWhatHasArrivedAndEndsThroughExit)
{
    // Two bursts of messages right behind the login: while the console stores the first, the
    // second waits in the socket and the signal comes.
    QString scenario = QStringLiteral("expect_connect timeout=20000\nexpect LGR timeout=30000\n"
                                      "send LGT OP01 \"\" \"\" {date} {time}\nexpect ACK\n");
    const int kMessages = 200;
    for (int i = 0; i < kMessages; ++i) {
        msg_record m;
        m.packet_code = QStringLiteral("MSG");
        m.server_id = QStringLiteral("01");
        m.message_id = QStringLiteral("TERM%1ZC01").arg(i, 22, 10, QLatin1Char('0'));
        m.message_text = QStringLiteral("Message %1").arg(i);
        m.message_date = QStringLiteral("2026/03/13 10:14:00");
        m.message_from = QStringLiteral("ZC01");
        m.message_to = QStringLiteral("OP01");
        m.message_type = QStringLiteral("01");
        m.message_style = QStringLiteral("1");
        QString packet;
        msg_to_packet(m, packet);
        scenario += QStringLiteral("send");
        for (const QString& field : packet.split(QLatin1Char('\t')))
            scenario += QStringLiteral(" \"") + field + QLatin1Char('"');
        scenario += QLatin1Char('\n');
        if (i == kMessages / 2 - 1)
            scenario += QStringLiteral("sleep 100\n");
    }
    scenario += QStringLiteral("expect_close timeout=20000\n");
    ASSERT_TRUE(start(scenario));
    const auto loginAcknowledged = [this] {
        for (const ScriptedServer::Received& packet : server->received())
            if (packet.packet == "ACK")
                return true;
        return false;
    };
    ASSERT_TRUE(spinUntilOwn(loginAcknowledged, console.processId(), consoleLoginLimitMs()));
    spin(250);
    console.terminate();
    ASSERT_TRUE(waitForEnd());

    EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(console.exitCode(), 0);
    expectServerPassed();
    const QStringList log = consoleLog();
    EXPECT_TRUE(log.contains(QStringLiteral("dovrane ending on SIGTERM")));
    EXPECT_TRUE(log.contains(QStringLiteral("dovrane Terminated")));
    SQLite::Database messages(dataFile(QStringLiteral("kv_message.mdb")).toStdString(),
                              SQLite::OPEN_READONLY);
    EXPECT_EQ(messages.execAndGet("SELECT count(*) FROM inbox WHERE message_id LIKE 'TERM%'").getInt(),
              kMessages);
}

} // namespace
