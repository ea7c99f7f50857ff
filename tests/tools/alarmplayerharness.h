#pragma once

#include "common/alarmplayer.h"
#include "playerclock.h"
#include "support/testsupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

void PrintTo(const QString& text, std::ostream* out);

namespace alarm_harness {

// A mono 16-bit wave file holding a sine tone of the given peak (of 32767).
void writeTone(const QString& path, int lengthMs, int hz = 880, int rate = 8000, int peak = 16000);

// Runs qdx_dvap27 processes on a sandboxed data folder and reads their log. Its waits last as long
// as the player they wait for may take by its own clock.
class PlayerFixture : public ::testing::Test
{
protected:
    QString dataFolder() const { return t.state.appSettings.SysPath; }
    QString file(const QString& name) const { return t.sandbox.file(name); }
    void request(const alarm_player::Request& r);
    QProcess* startPlayer(const QProcessEnvironment& extra = logOnly());
    // The same for another data folder (ending in "/"), whose player is a separate one.
    void requestIn(const QString& folder, const alarm_player::Request& r);
    QProcess* startPlayerIn(const QString& folder, const QProcessEnvironment& extra);
    static QProcessEnvironment logOnly();
    // The texts of the player's log, as "<pid>\t<text>" without the time.
    QStringList playerLog() const;
    static QStringList playerLogIn(const QString& folder);
    // The texts logged by one process, in the log of its data folder, without its pid.
    static QStringList logOf(const QProcess* process);
    static qint64 pidOf(const QProcess* process);
    static ::testing::AssertionResult waitForLog(const QProcess* process, const QString& text,
                                                 int limitMs = kPlayerLimitMs);
    // The process ends, with code 0. Its own time from the start of this wait to its end, at most,
    // is then ownMsToEnd().
    static ::testing::AssertionResult ends(QProcess* process, int limitMs = kPlayerLimitMs);
    static qint64 ownMsToEnd(const QProcess* process);
    void TearDown() override;

    testing_support::TestState t;
    std::vector<std::unique_ptr<QProcess>> m_players;
};

} // namespace alarm_harness
