#pragma once

#include "alertserver/scriptedserver.h"
#include "app/sqlservices.h"
#include "common/clock.h"
#include "common/launcher.h"
#include "common/sshtunnel.h"
#include "connection/connectiontestkit.h"
#include "connection/hostwindow.h"
#include "protocol/packets.h"
#include "settings/settings.h"
#include "support/testsupport.h"
#include "sync/remotedirectory.h"
#include "sync/syncfixture.h"

#include <QString>

#include <functional>
#include <gtest/gtest.h>
#include <memory>

inline const QString kOperatorPassword = QStringLiteral("op pw 1");
inline const QString kRole = QStringLiteral("dvlink");
inline const QString kSqlPassword = QStringLiteral("link;pw}3");

// Rows of the ten remote tables, in the order of remote_directory::tables().
inline constexpr int kRows[] = {3, 2, 2, 3, 2, 2, 4, 3, 5, 6};

// What the sqlite3 shell answers on a local file.
QString sqliteShell(const QString& file, const QString& sql);

// Creates and fills the ten remote tables through run (table, statement); false on a failure.
bool fillDirectory(remote_directory::Dialect dialect,
                   const std::function<bool(const QString&, const QString&)>& run);

// A packet as a scenario's "send" line: every field quoted.
QString sendLine(const QString& packet);

// The mapping of the "SQL Server" the server names to the driver of the test, the local files,
// the SQL link, the SSH tunnels and the host window, put together as the program does, with
// the real clock and the host window's own 250 ms tick.
class SqlLinkTest : public ::testing::Test
{
protected:
    SqlLinkTest();
    void TearDown() override;

    // driver: what "SQL Server" maps to.
    void wire(const QString& driver);
    // The scripted server, listening; the login request and the server list point at it.
    bool serve(const QString& scenario);
    void startHost();
    bool scenarioPassed();
    QString scrambled(QString text) const;
    packets::LoginAnswer answer(const QString& sqlServer) const;

    // Hands configure_ssh to the tunnel code as the program's system control does.
    struct TunnelControl : SystemControl
    {
        mod_ssh* ssh = nullptr;
        void configure_ssh() override { ssh->configure_ssh(); }
    };

    SystemClock m_clock;
    ProcessLauncher m_launcher;
    testing_support::TestState ts;
    connection_testkit::RecordingServices recorder;
    TunnelControl system;
    std::unique_ptr<SyncBench> bench;
    std::unique_ptr<cls_settings> settings;
    std::unique_ptr<mod_ssh> ssh;
    std::unique_ptr<SqlServices> sqlServices;
    std::unique_ptr<ScriptedServer> server;
    TcpServerSocket socket;
    std::unique_ptr<HostWindow> host;
};
