/*
 * Checks how a local port is chosen and how the main and the SQL tunnel are launched, awaited and
 * reused, with no real ssh involved. Starting a tunnel picks a port, stores it in the ini file,
 * asks the launcher for the helper and then polls until the helper answers on its marker or a time
 * limit passes. The tests play the helper by listening on that marker, or end the wait by moving
 * the test clock on. Results arrive through the event loop, so a test has to run it before looking
 * at them.
 */
#include "common/sshhelper.h"
#include "common/sshtunnel.h"
#include "settings/inifile.h"
#include "settings/settings.h"
#include "support/ownclock.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// The separator in a tunnel's title, given as a code point so that it does not depend on the
// encoding of the source.
const QString kBar = QString(QChar(0x00A6));
// A wait ends at the poll after what it waits for: a found helper, or its limit on the test's clock.
constexpr int kNextPollMs = mod_ssh::kPollMs + kLoadSlackMs;

// A console state with a helper program in its program folder and the main tunnel set up.
struct TunnelFixture
{
    TunnelFixture()
    {
        // The helper has to exist for a launch to be tried; without this file SSH is disabled
        // instead.
        writeFile(t.state.programFolder + QStringLiteral("/qdx_ssh"), "#!/bin/sh\n");
        // This process stands for the started helper. It is alive, so a wait goes on until the
        // marker answers or the limit passes.
        t.launcher.startedPid = QCoreApplication::applicationPid();
        t.state.login_request.server_ip = QStringLiteral(" 10.1.2.3 ");
        t.state.appSettings.ssh.rport = QStringLiteral("7007 ");
        t.state.appSettings.ssh.password = QStringLiteral("s3cret;pw");
        t.state.appSettings.ssh.enabled = true;
        t.state.wsConn.resize(1);
        t.state.wsConn[0].server_ip = QStringLiteral("10.1.2.3");
    }
    // Loads the file afresh on each call, so it shows what has been written to disk and not what
    // the settings object holds in memory.
    QString iniValue(const QString& key) const
    {
        IniFile ini;
        ini.load(settings.filePath());
        return ini.value(QStringLiteral("ssh"), key);
    }
    // The title under which the helper is looked for: host, remote port, separator, local port. It
    // is right only after configure_ssh() has chosen randomPort, so a test must not ask for it
    // earlier.
    QString mainTitle() const
    {
        return QStringLiteral("10.1.2.3:7007") + kBar + QString::number(t.state.appSettings.ssh.randomPort);
    }

    // The order of these members matters: settings and ssh are built from t.state, and ssh stores
    // its port through settings. Destruction runs the other way, so ssh goes first.
    TestState t;
    cls_settings settings{t.state};
    mod_ssh ssh{t.state, [this](const QString& s, const QString& k, const QString& v) {
                    return settings.write_key(s, k, v);
                }};
};

// Stands in for a running helper: answers on the tunnel's marker.
struct FakeHelper
{
    explicit FakeHelper(const QString& title)
    {
        // A socket file left by a run that crashed would make listen() fail, so it is removed
        // first.
        QLocalServer::removeServer(ssh_helper::markerPath(title));
        EXPECT_TRUE(marker.listen(ssh_helper::markerPath(title)));
    }
    QLocalServer marker;
};

} // namespace

TEST(SshPorts, StoredFreeBusyAndOwnPorts)
{
    TestState t;
    QTcpServer holder;
    // Port 0 lets the system pick a free port, and the open listener keeps that port busy until
    // the test ends.
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    const qint32 busy = holder.serverPort();

    // A stored port of 0 means there is none yet, so a free one is picked without the line about
    // an existing port.
    const qint32 fresh = getPortToUse(*t.log, 0, 0);
    EXPECT_GT(fresh, 0);
    EXPECT_EQ(t.logTexts().last(), QStringLiteral("getPortToUse, use local PORT %1").arg(fresh));

    // Removing the log file leaves only the lines of the next call to compare.
    QFile::remove(t.log->logFilePath());
    EXPECT_EQ(getPortToUse(*t.log, fresh, 0), fresh);
    EXPECT_EQ(t.logTexts(), QStringList({QStringLiteral("getPortToUse, use exising PORT %1").arg(fresh),
                                         QStringLiteral("getPortToUse, use local PORT %1").arg(fresh)}));

    QFile::remove(t.log->logFilePath());
    // The stored port is busy and is not the tunnel's own, the last argument being 0, so another
    // one has to be chosen.
    const qint32 other = getPortToUse(*t.log, busy, 0);
    EXPECT_NE(other, busy);
    EXPECT_EQ(t.logTexts().mid(0, 2),
              QStringList({QStringLiteral("getPortToUse, use exising PORT %1").arg(busy),
                           QStringLiteral("getPortToUse, Existing PORT %1 is in use").arg(busy)}));
    EXPECT_EQ(t.logTexts().last(), QStringLiteral("getPortToUse, use local PORT %1").arg(other));

    QFile::remove(t.log->logFilePath());
    // The last argument is the port the tunnel already uses. Being busy is then what is expected,
    // and the port is kept.
    EXPECT_EQ(getPortToUse(*t.log, busy, busy), busy);
    EXPECT_EQ(t.logTexts().last(), QStringLiteral("getPortToUse, and it was me !"));
}

TEST(SshTunnel, MissingHelperDisablesSshAndSaysSo)
{
    TunnelFixture f;
    QFile::remove(f.t.state.programFolder + QStringLiteral("/qdx_ssh"));
    f.ssh.configure_ssh();
    // Each attempt shows its own message, so two calls make two prompts.
    f.ssh.configure_ssh();
    const QString text = f.t.state.programFolder + QStringLiteral("/qdx_ssh is missing, SSH disabled");
    ASSERT_EQ(f.t.prompt.shown.size(), 2u);
    EXPECT_EQ(f.t.prompt.shown[0].title, QStringLiteral("SSH Failure"));
    EXPECT_EQ(f.t.prompt.shown[0].text, text);
    EXPECT_EQ(f.t.prompt.shown[0].icon, Prompt::Icon::Critical);
    EXPECT_TRUE(f.t.logTexts().contains(text));
    EXPECT_FALSE(f.t.state.appSettings.ssh.enabled);
    EXPECT_EQ(f.t.state.appSettings.ssh.running, 0);
    EXPECT_TRUE(f.t.launcher.requests.empty());

    f.t.state.appSettings.SSH_SQL.ssh_host = QStringLiteral("10.9.9.9");
    f.ssh.configure_ssh_sqlserver();
    ASSERT_EQ(f.t.prompt.shown.size(), 3u);
    // The SQL tunnel's message names the helper without its folder, unlike the main tunnel's.
    EXPECT_EQ(f.t.prompt.shown[2].text, QStringLiteral("qdx_ssh is missing, SSH disabled"));
}

TEST(SshTunnel, LaunchWaitsForTheMarkerThenRedirectsAndIsReused)
{
    TunnelFixture f;
    QSignalSpy finished(&f.ssh, &mod_ssh::mainTunnelFinished);
    f.ssh.configure_ssh();

    const qint32 port = f.t.state.appSettings.ssh.randomPort;
    ASSERT_GT(port, 0);
    // The chosen port is written to the ini file at once, not only when the settings are saved.
    EXPECT_EQ(f.iniValue(QStringLiteral("randomPort")), QString::number(port));
    EXPECT_EQ(f.t.state.login_request.server_port, QString::number(port));
    ASSERT_EQ(f.t.launcher.requests.size(), 1u);
    const Launcher::Request& request = f.t.launcher.requests[0];
    EXPECT_EQ(request.program, f.t.state.programFolder + QStringLiteral("/qdx_ssh"));
    EXPECT_EQ(request.arguments.mid(0, 4),
              QStringList({QStringLiteral("/host=10.1.2.3"), QStringLiteral("/rport=7007"),
                           QStringLiteral("/user=DVClientRun"), QStringLiteral("/lport=%1").arg(port)}));
    // Arguments can be seen in process lists, so the password travels in the helper's environment,
    // whole and with its semicolon.
    EXPECT_FALSE(request.arguments.join(QLatin1Char(' ')).contains(QStringLiteral("s3cret")));
    EXPECT_EQ(request.extraEnvironment.value(QStringLiteral("QDX_SSH_PASSWORD")),
              QStringLiteral("s3cret;pw"));

    // Ticks that come while the helper starts meet the busy flag and find no tunnel yet.
    f.ssh.configure_ssh();
    EXPECT_EQ(f.t.logTexts().last(), QStringLiteral("configure_ssh() BUSY"));
    EXPECT_EQ(f.t.state.appSettings.ssh.running, 0);

    // From here the marker answers and the next poll finds the helper. It cannot be made before
    // configure_ssh(), as its name contains the port chosen there.
    FakeHelper helper(f.mainTitle());
    ASSERT_TRUE(testing_support::waitForOwn(finished, kNextPollMs));
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QStringList texts = f.t.logTexts();
    const QStringList expected{QStringLiteral("configure_ssh()"),
                               QStringLiteral("getPortToUse, use local PORT %1").arg(port),
                               QStringLiteral("configure_ssh() RANDOM PORT = %1").arg(port),
                               f.mainTitle() + QStringLiteral(" not running"),
                               QStringLiteral("launching ") + request.program,
                               QStringLiteral("waiting for ") + f.mainTitle(),
                               QStringLiteral("configure_ssh() BUSY"),
                               f.mainTitle() + QStringLiteral(" is now running, ") + pid};
    // Only the tail is compared, so lines logged before the launch do not matter.
    EXPECT_EQ(texts.mid(texts.size() - expected.size()), expected);
    EXPECT_EQ(f.t.state.appSettings.ssh.running, 1);
    EXPECT_EQ(f.t.state.appSettings.ssh.port_in_use, port);
    // The connection dials the tunnel; the chosen server's row keeps naming the real server.
    EXPECT_EQ(f.t.state.appSettings.ssh.randomPort, port);
    EXPECT_EQ(f.t.state.wsConn[0].server_ip, QStringLiteral("10.1.2.3"));

    // The next attempt finds its own tunnel on the stored port and starts nothing.
    QTcpServer forward;
    // Takes the place of the forward a real helper would hold open. The port is now busy, and it
    // equals port_in_use, which is how it is recognised as the tunnel's own.
    ASSERT_TRUE(forward.listen(QHostAddress::LocalHost, quint16(port)));
    // The title is built from this host, so it has to be the same one for the running helper to be
    // found.
    f.t.state.login_request.server_ip = QStringLiteral("10.1.2.3");
    f.ssh.configure_ssh();
    EXPECT_EQ(f.t.launcher.requests.size(), 1u);
    EXPECT_EQ(f.t.state.appSettings.ssh.running, 1);
    const QStringList again = f.t.logTexts();
    EXPECT_TRUE(again.contains(QStringLiteral("getPortToUse, and it was me !")));
    EXPECT_EQ(again.last(), f.mainTitle() + QStringLiteral(" is running, ") + pid);
}

TEST(SshTunnel, MainWaitEndsAtItsLimitOrWhenTheHelperDies)
{
    TunnelFixture f;
    QSignalSpy finished(&f.ssh, &mod_ssh::mainTunnelFinished);
    f.ssh.configure_ssh();
    ASSERT_TRUE(f.ssh.mainTunnelPending());
    // Several polls pass in real time while the test clock stands still, so the wait must go on:
    // its limit is measured on the state's clock.
    QTest::qWait(3 * mod_ssh::kPollMs);
    EXPECT_TRUE(finished.isEmpty());
    f.t.clock.advanceMs(mod_ssh::kMainWaitMs + 1);
    ASSERT_TRUE(testing_support::waitForOwn(finished, kNextPollMs));
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_EQ(f.t.logTexts().last(), f.mainTitle() + QStringLiteral(" is not running, SSH launch failed, 0"));
    EXPECT_EQ(f.t.state.appSettings.ssh.running, 0);
    EXPECT_EQ(f.t.state.wsConn[0].server_ip, QStringLiteral("10.1.2.3"));

    // A helper that has already ended is not waited for; the busy flag is gone as well.
    f.t.launcher.startedPid = 0x7ffffff0;
    f.ssh.configure_ssh();
    // The first wait is over, so this attempt must start properly instead of being turned away as
    // busy.
    EXPECT_FALSE(f.t.logTexts().contains(QStringLiteral("configure_ssh() BUSY")));
    ASSERT_TRUE(testing_support::waitForOwn(finished, kNextPollMs));
    EXPECT_FALSE(finished.at(1).at(0).toBool());
}

TEST(SshTunnel, ValuesFromTheServerAreCheckedBeforeALaunch)
{
    struct Case
    {
        const char* host;
        const char* rport;
        const char* user;
    };
    // Each case spoils one value and keeps the other two valid: a leading dash that ssh would read
    // as an option, a space inside a value, or 70000, which is above the highest port, 65535.
    const Case cases[] = {{"-oProxyCommand=x", "7007", "DVClientRun"},
                          {"host name", "7007", "DVClientRun"},
                          {"10.1.2.3", "70000", "DVClientRun"},
                          {"10.1.2.3", "7007 -R", "DVClientRun"},
                          {"10.1.2.3", "7007", "-lroot"},
                          {"10.1.2.3", "7007", "a b"}};
    for (const Case& c : cases) {
        // A new fixture for each case, so that no request or pending wait carries over from the
        // one before.
        TunnelFixture f;
        f.t.state.login_request.server_ip = QString::fromLatin1(c.host);
        f.t.state.appSettings.ssh.rport = QString::fromLatin1(c.rport);
        f.t.state.appSettings.ssh.tunnel_user = QString::fromLatin1(c.user);
        f.ssh.configure_ssh();
        EXPECT_TRUE(f.t.launcher.requests.empty()) << c.host << c.rport << c.user;
        // A refused launch must not leave a wait behind, or later attempts would find the tunnel
        // busy.
        EXPECT_FALSE(f.ssh.mainTunnelPending());
        EXPECT_TRUE(f.t.logTexts().contains(
            QStringLiteral("mod_ssh: tunnel host, port or user is not valid, SSH launch refused")));
    }
    for (const char* host : {"10.1.2.3", "::1", "sql-01.example.org", "a"})
        EXPECT_TRUE(ssh_helper::validHost(QString::fromLatin1(host))) << host;
}

TEST(SshTunnel, SqlTunnelLaunchLimitAndReuse)
{
    TunnelFixture f;
    // A reference into the state, so the ports read through it below are those the tunnel code has
    // just set.
    SSH_SQL_record& sql = f.t.state.appSettings.SSH_SQL;
    // With no host set the call only logs. The single launch request counted further down shows
    // that this attempt started nothing.
    f.ssh.configure_ssh_sqlserver();
    EXPECT_EQ(
        f.t.logTexts().last(),
        QStringLiteral(
            "configure_ssh_sqlserver() appSettings.SSH_SQL.ssh_host is EMPTY, cannot launch SSH tunnel"));

    sql.ssh_host = QStringLiteral("10.2.2.2");
    sql.ssh_rport = QStringLiteral("1433");
    sql.ssh_password = QStringLiteral("tunnelpw");
    // The SQL tunnel logs in as the SQL server's user, not as the main tunnel's tunnel_user.
    f.t.state.appSettings.sql_server.uid = QStringLiteral("dvsql");
    QSignalSpy finished(&f.ssh, &mod_ssh::sqlTunnelFinished);
    f.ssh.configure_ssh_sqlserver();
    const qint32 port = sql.randomPort_sql;
    const QString title = QStringLiteral("10.2.2.2:1433") + kBar + QString::number(port);
    EXPECT_EQ(f.iniValue(QStringLiteral("randomPort_sql")), QString::number(port));
    ASSERT_EQ(f.t.launcher.requests.size(), 1u);
    EXPECT_TRUE(f.t.launcher.requests[0].arguments.contains(QStringLiteral("/user=dvsql")));
    EXPECT_EQ(f.t.launcher.requests[0].extraEnvironment.value(QStringLiteral("QDX_SSH_PASSWORD")),
              QStringLiteral("tunnelpw"));

    f.t.clock.advanceMs(mod_ssh::kSqlWaitMs + 1);
    ASSERT_TRUE(testing_support::waitForOwn(finished, kNextPollMs));
    EXPECT_EQ(f.t.logTexts().last(), title + QStringLiteral(" is not running, SSH launch failed, 0"));
    EXPECT_EQ(sql.sql_port_in_use, 0);

    // Launched again, found, then found once more on its own busy port without a new start.
    f.ssh.configure_ssh_sqlserver();
    // Nothing listens on the stored port after the failed launch, so it is chosen again and the
    // title worked out above still fits.
    ASSERT_EQ(sql.randomPort_sql, port);
    FakeHelper helper(title);
    ASSERT_TRUE(testing_support::waitForOwn(finished, kNextPollMs));
    const QString pid = QString::number(QCoreApplication::applicationPid());
    EXPECT_EQ(f.t.logTexts().last(), title + QStringLiteral(" is now running, ") + pid);
    EXPECT_EQ(sql.sql_port_in_use, port);

    QTcpServer forward;
    ASSERT_TRUE(forward.listen(QHostAddress::LocalHost, quint16(port)));
    f.ssh.configure_ssh_sqlserver();
    // Two launches came before this, the one that timed out and the one that was found; reuse adds
    // no third.
    EXPECT_EQ(f.t.launcher.requests.size(), 2u);
    EXPECT_TRUE(f.t.logTexts().contains(QStringLiteral("getPortToUse, and it was me !")));
    EXPECT_EQ(f.t.logTexts().last(), title + QStringLiteral(" is running, ") + pid);
}

TEST(SshTunnel, TunnelUserAndSshPortAreReadOnlySettingsWithDefaults)
{
    TestState t;
    cls_settings settings(t.state);
    settings.settings_load();
    EXPECT_EQ(t.state.appSettings.ssh.tunnel_user, QStringLiteral("DVClientRun"));
    EXPECT_EQ(t.state.appSettings.ssh.ssh_port, 22);
    settings.settings_save();
    // Saving leaves both keys out of the file, so an installation that never set them keeps
    // following the program's defaults.
    EXPECT_FALSE(readFile(settings.filePath()).contains("DVClientRun"));
    EXPECT_FALSE(readFile(settings.filePath()).contains("sshport"));

    settings.write_key(QStringLiteral("ssh"), QStringLiteral("user"), QStringLiteral("siteuser"));
    settings.write_key(QStringLiteral("ssh"), QStringLiteral("sshport"), QStringLiteral("2022"));
    settings.settings_load();
    EXPECT_EQ(t.state.appSettings.ssh.tunnel_user, QStringLiteral("siteuser"));
    EXPECT_EQ(t.state.appSettings.ssh.ssh_port, 2022);
}
