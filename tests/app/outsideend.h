#pragma once

// The real console on a virtual display of the tests' own, against the scripted alerting server,
// ended from outside while a burst of new red cases that it has read, or that the server has written
// to it, waits to be stored. The protocol acknowledges no alert, so the server never sends one
// again: whatever the console did not store is lost for good.
#include "alertserver/scenario.h"
#include "alertserver/scriptedserver.h"
#include "connectiontestkit.h"
#include "redburst.h"

#include <QProcess>
#include <QRegularExpression>

#include <SQLiteCpp/SQLiteCpp.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>

namespace outside_end {

using namespace connection_testkit;

class OutsideEnd : public ::testing::Test
{
protected:
    ~OutsideEnd() override
    {
        for (const auto& [name, was] : m_environmentWas) {
            if (was)
                qputenv(name.constData(), *was);
            else
                qunsetenv(name.constData());
        }
    }

    // The login of one run of the console, answered; a run that finds the burst's open cases checks
    // each of them before it answers.
    static QString login(int ackTimeoutMs = 5000)
    {
        return QStringLiteral("expect_connect timeout=20000\nexpect LGR timeout=30000\n"
                              "send LGT OP01 \"\" \"\" {date} {time}\nexpect ACK timeout=%1\n")
            .arg(ackTimeoutMs);
    }

    // The display, the server playing the scenario, where `{burst}` stands for the burst's file, of
    // `alerts` new red cases "GONE0" on, and
    // `{first}` for a file of firstCases more new red cases, "OPEN0" on; then the console, on the display or
    // on what `onDisplay` makes of it (a relay of the tests' own), with `environment` added, once it has
    // logged in. `before` readies the console's process before it starts.
    void start(const QString& scenario, const QProcessEnvironment& environment = {},
               const std::function<QString(const VirtualDisplay&)>& onDisplay = {},
               const std::function<void(QProcess&)>& before = {})
    {
        display = std::make_unique<VirtualDisplay>(ts.sandbox.file(QStringLiteral("xvfb")));
        if (display->exitCode() == 77)
            GTEST_SKIP() << "no Xvfb, trayer or xdotool on this machine";
        ASSERT_EQ(display->exitCode(), 0) << display->failure().toStdString();
        const QString burst = ts.sandbox.file(QStringLiteral("burst.bin"));
        testing_support::writeFile(burst, cases_test::newRedCases(QStringLiteral("GONE"), 0, alerts));
        const QString first = ts.sandbox.file(QStringLiteral("first.bin"));
        testing_support::writeFile(first, cases_test::newRedCases(QStringLiteral("OPEN"), 0, firstCases));
        QString error;
        const auto steps = parseScenario(QString(scenario)
                                             .replace(QStringLiteral("{burst}"), burst)
                                             .replace(QStringLiteral("{first}"), first),
                                         ScenarioOptions{QString(), ts.state.appSettings.crypto}, &error);
        ASSERT_TRUE(steps) << error.toStdString();
        server = std::make_unique<ScriptedServer>(*steps);
        ASSERT_TRUE(server->listen());
        prepareDataFolder(ts.state, ts.sandbox, server->port(), QStringLiteral("alice"),
                          QStringLiteral("pw"));
        addCaseParties(ts.state);
        server->start();
        setForTheConsole(QStringLiteral("QDX_DVAP27_LOG_ONLY"), QStringLiteral("1"));
        for (const QString& name : environment.keys())
            setForTheConsole(name, environment.value(name));
        const QString shownOn = onDisplay ? onDisplay(*display) : display->display();
        ASSERT_FALSE(shownOn.isEmpty());
        if (before)
            before(console);
        ASSERT_TRUE(startConsole(console, shownOn, server.get()));
        ASSERT_TRUE(testing_support::spinUntilOwn([this] { return loggedIn(1); }, console.processId(),
                                                  consoleLoginLimitMs()))
            << log().toStdString();
    }

    bool loggedIn(int run) const
    {
        for (const ScriptedServer::Received& packet : server->received())
            if (packet.connection == run && packet.packet == "ACK")
                return true;
        return false;
    }

    // The console has come up on the last of the first cases.
    bool showsTheFirstCases()
    {
        const QString loaded =
            QStringLiteral("get_case_alerts() Case OPEN%1 loaded successfully").arg(firstCases - 1);
        return testing_support::spinUntilOwn(
            [&] {
                return !display->visibleWindow(QStringLiteral("Wendrel Dovrane - Version")).isEmpty() &&
                       consoleLogTexts(ts.sandbox).contains(loaded);
            },
            console.processId(), testing_support::kProgramStepMs);
    }

    // The console has ended by itself; every alert of the burst is stored, and the event log says
    // why the console ended and how many it stored on its way out: those it created cases for after
    // the end began.
    void expectEndedStoringTheBurst(const QString& why)
    {
        const ::testing::AssertionResult ended =
            testing_support::spinUntilFinishedOwn(console, testing_support::kProgramStepMs);
        if (!ended)
            console.kill();
        ASSERT_TRUE(ended) << log().toStdString();
        EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(count("SELECT count(*) FROM alertcase WHERE case_id LIKE 'GONE%'"), alerts);
        EXPECT_EQ(count("SELECT count(*) FROM inbox WHERE message_source_id LIKE 'GONE%'"), alerts);
        const QStringList lines = consoleLogTexts(ts.sandbox);
        const qsizetype ending = lines.indexOf(why);
        ASSERT_GE(ending, 0) << log().toStdString();
        const QRegularExpression storedLine(
            QStringLiteral("^dovrane stored (\\d+) received messages on its way out$"));
        const qsizetype stored = lines.indexOf(storedLine, ending);
        ASSERT_GT(stored, ending) << log().toStdString();
        EXPECT_EQ(storedLine.match(lines[stored]).captured(1).toInt(),
                  lines.mid(ending, stored - ending).filter(QStringLiteral("Case Created GONE")).size());
        EXPECT_GT(lines.indexOf(QStringLiteral("dovrane Terminated"), ending), stored);
    }

    int count(const char* sql) const
    {
        SQLite::Database messages(
            (ts.state.appSettings.SysPath + QStringLiteral("kv_message.mdb")).toStdString(),
            SQLite::OPEN_READONLY);
        return messages.execAndGet(sql).getInt();
    }

    QString log() const { return consoleLogTexts(ts.sandbox).join(QLatin1Char('\n')); }

    // The console inherits the tests' environment; each test's own additions go with it.
    void setForTheConsole(const QString& name, const QString& value)
    {
        const QByteArray key = name.toLocal8Bit();
        if (!m_environmentWas.contains(key))
            m_environmentWas[key] = qEnvironmentVariableIsSet(key.constData())
                                        ? std::optional(qgetenv(key.constData()))
                                        : std::nullopt;
        qputenv(key.constData(), value.toLocal8Bit());
    }

    // New red cases in the burst, and before it.
    int alerts = 1000;
    int firstCases = 1;
    testing_support::TestState ts;
    std::unique_ptr<VirtualDisplay> display;
    std::unique_ptr<ScriptedServer> server;
    QProcess console;

private:
    std::map<QByteArray, std::optional<QByteArray>> m_environmentWas;
};

} // namespace outside_end
