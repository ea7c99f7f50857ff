#pragma once

#include "app/appservices.h"
#include "common/alarmplayer.h"
#include "common/clock.h"
#include "connectiontestkit.h"
#include "startup/startup.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>
#include <memory>

class frmZRVConsole;

// The whole console, offscreen in this process, over a data folder that demoseed points at the
// bundled server playing a scenario, logged in with any name and password as a newcomer does.
class DemoConsole : public ::testing::Test
{
protected:
    DemoConsole();
    ~DemoConsole() override;

    // The demonstration scenario unless another is given; its pauses, the heartbeat's 30 s among
    // them, go a hundred times faster.
    void logIn(const QString& scenario = connection_testkit::demoScenarioPath());
    // The console once it is up with a case in its unmanaged red list; null when it is not up
    // within a minute.
    frmZRVConsole* consoleWithARedCase();
    // What the alarm player was last asked.
    alarm_player::Request alarm() const;
    // What it was last asked once asked to play, within a step: the console writes its request a
    // turn of the event loop after the alert that sounds it.
    alarm_player::Request alarmOnceSounded() const;

    template <typename Window> static Window* shownWindow()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<Window*>(w); window && window->isVisible())
                return window;
        return nullptr;
    }
    // A column of one of the console's grids, as the grid shows it.
    static QStringList gridColumn(const frmZRVConsole& console, const char* grid, int column);
    // The case ids in the console's unmanaged red list.
    static QStringList openRedCases(const frmZRVConsole& console);

    testing_support::TestState t;
    SystemClock clock;
    std::unique_ptr<connection_testkit::DemoServer> server;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<ClientStartup> startup;
    QElapsedTimer sinceLogin;
};
