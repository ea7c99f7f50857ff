// The real console, offscreen, against the scripted alerting server: a prepared data folder
// with one server and a remembered login.
#include "alertserver/scenario.h"
#include "alertserver/scriptedserver.h"
#include "common/appstate.h"
#include "common/cp1252.h"
#include "connectiontestkit.h"
#include "schema/dbmake.h"
#include "settings/crypto.h"
#include "settings/inifile.h"
#include "settings/settings.h"
#include "support/testsupport.h"

#include <QDir>
#include <QProcess>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

using namespace connection_testkit;
using testing_support::TestState;

namespace {

const QString kPassword = QStringLiteral("Secr3t-pw");

class ConsoleProcess : public ::testing::Test
{
protected:
    // Runs the console against a server that plays the scenario; true when the console ended.
    bool run(const QString& scenario)
    {
        QString error;
        const auto steps =
            parseScenario(scenario, ScenarioOptions{QString(), ts.state.appSettings.crypto}, &error);
        EXPECT_TRUE(steps) << error.toStdString();
        if (!steps)
            return false;
        server = std::make_unique<ScriptedServer>(*steps);
        EXPECT_TRUE(server->listen());
        prepareDataFolder(server->port());
        server->start();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("DV_PROMPTS"), QStringLiteral("stderr"));
        console.setProcessEnvironment(env);
        console.start(qEnvironmentVariable("DV_BIN") + QStringLiteral("/dovrane"), QStringList());
        const bool ended = spinUntil([this] { return console.state() == QProcess::NotRunning; }, 30000);
        if (!ended) {
            console.kill();
            console.waitForFinished();
        }
        return ended;
    }

    void prepareDataFolder(quint16 port)
    {
        AppState& state = ts.state;
        state.appSettings.SysPath =
            ts.sandbox.file(QStringLiteral("xdg_data_home/Corvane Systems Data/2.7/Dovrane/"));
        QDir().mkpath(state.appSettings.SysPath);
        const QString core = state.appSettings.SysPath + QStringLiteral("kv_core_client.mdb");
        cls_dbmake(state).dbMake_check_core_database(core);
        SQLite::Database db(core.toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Statement insert(
            db, "INSERT INTO c_servers (server_id, server_name, server_ip, server_port, "
                "server_default, server_mirrored) VALUES ('01', 'Scripted', '127.0.0.1', ?, -1, 0)");
        insert.bind(1, std::to_string(port));
        insert.exec();
        QString user = QStringLiteral("alice"), password = kPassword;
        const crypto_constants& constants = state.appSettings.crypto;
        state.appSettings.loginusername =
            modFunctions::text_to_hex(modFunctions::encrypt(*state.log, constants, user));
        state.appSettings.loginpassword =
            modFunctions::text_to_hex(modFunctions::encrypt(*state.log, constants, password));
        state.appSettings.loginremember = true;
        state.appSettings.loginservername = QStringLiteral("Scripted");
        cls_settings(state).settings_save();
    }

    QStringList consoleLog() const
    {
        const QString text = cp1252::toUnicode(testing_support::readFile(ts.sandbox.file(
            QStringLiteral("xdg_data_home/Corvane Systems Data/2.7/Application Event Logs/dovrane.log"))));
        QStringList texts;
        for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            texts << line.section(QLatin1Char('\t'), 1);
        return texts;
    }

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
expect LGR 1=alice 2=Secr3t-pw 3=1 4=2.7.1017 5=0 6=0 fields=7 timeout=10000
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

TEST_F(ConsoleProcess, FailedLoginEndsAndForgetsThePassword)
{
    ASSERT_TRUE(run(QStringLiteral("expect_connect timeout=20000\nexpect LGR timeout=10000\nsend LGF\n")));
    expectServerPassed();
    EXPECT_EQ(console.exitCode(), 0);
    const IniFile ini = settingsFile();
    EXPECT_EQ(ini.value(QStringLiteral("settings"), QStringLiteral("loginpassword")), QString());
    const QString user = ini.value(QStringLiteral("settings"), QStringLiteral("loginusername"));
    EXPECT_EQ(
        modFunctions::decrypt(*ts.state.log, ts.state.appSettings.crypto, modFunctions::hex_to_text(user)),
        QStringLiteral("alice"));
    EXPECT_TRUE(consoleLog().contains(QStringLiteral("Invalid Login Credentials")));
    expectNoPasswordInLog();
}

TEST_F(ConsoleProcess, LoginNotPermittedEndsWithItsReason)
{
    ASSERT_TRUE(run(QStringLiteral("expect_connect timeout=20000\nexpect LGR timeout=10000\n"
                                   "send LNP \"  Account suspended \"\n")));
    expectServerPassed();
    EXPECT_EQ(console.exitCode(), 0);
    const QString prompts = QString::fromLocal8Bit(console.readAllStandardError());
    EXPECT_TRUE(prompts.contains(QStringLiteral("Account suspended"))) << prompts.toStdString();
}

} // namespace
