#pragma once

#include "alertserver/scriptedserver.h"
#include "connectiontestkit.h"
#include "support/testsupport.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace benchkit {

// The virtual display, and a relay of it that shows it as it shows on another machine: without
// MIT-SHM, whose shared memory only a client on the display's own machine has, and as far away as
// the relay is set to.
class FarDisplay
{
public:
    FarDisplay();
    // Empty once both are up; why they are not, else.
    const QString& failure() const { return m_failure; }
    const connection_testkit::VirtualDisplay& x() const { return m_x; }
    connection_testkit::DisplayRelay& relay() { return *m_relay; }

private:
    QTemporaryDir m_folder;
    connection_testkit::VirtualDisplay m_x;
    std::unique_ptr<connection_testkit::DisplayRelay> m_relay;
    QString m_failure;
};

// The real console (DV_BIN) with a data folder of its own, logged in to the scripted alerting
// server played here, on an X display, come up with one red case ("OPEN0") on show; then bursts of
// new red cases, each written to it at once when cued. Its alarm player only logs.
class BurstConsole
{
public:
    // The console runs on `display`, the virtual display `x` itself or a relay of it; the prefixes
    // name each burst's cases, in the order they are cued, `cases` a burst.
    BurstConsole(const connection_testkit::VirtualDisplay& x, const QString& display,
                 const QStringList& bursts, int cases);
    // Ends the console, by SIGTERM, or by SIGKILL where that has not ended it.
    ~BurstConsole();
    BurstConsole(const BurstConsole&) = delete;
    BurstConsole& operator=(const BurstConsole&) = delete;

    // Empty once the console is up on its case; why it is not, else.
    const QString& failure() const { return m_failure; }
    // Lets the next burst go.
    void cue();
    // The cases of the burst stored in the message database by now.
    int stored(const QString& prefix) const;
    QProcess& process() { return m_console; }
    // The text part of each line of the console's event log.
    QStringList log() const;

private:
    void start(const connection_testkit::VirtualDisplay& x, const QString& display, const QStringList& bursts,
               int cases);

    testing_support::TestState m_ts;
    std::unique_ptr<ScriptedServer> m_server;
    QProcess m_console;
    int m_cued = 0;
    QString m_failure;
};

} // namespace benchkit
