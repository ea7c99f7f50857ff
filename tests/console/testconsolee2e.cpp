// The console as an operator meets it: the real program on a virtual X display with a system
// tray, logged in to the scripted alerting server and driven with xdotool. A red case arrives, the
// hidden console comes up, the operator takes the case, the server's echo makes it managed, the
// operator closes it with a reason and the server's close ends it; the operator texts and locates
// from the case's details, and the small pop-up stands in for the console where chosen.
#include "connection/supervisor.h"
#include "console/consoleondisplay.h"
#include "schema/rules.h"

#include <QElapsedTimer>
#include <QRegularExpression>

using namespace console_on_display;

namespace {

const QString kReason = QStringLiteral("Worker safe, false alarm");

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
