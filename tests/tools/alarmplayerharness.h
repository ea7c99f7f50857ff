#pragma once

#include "common/alarmplayer.h"
#include "qdx_dvap27/playertiming.h"
#include "support/testsupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

void PrintTo(const QString& text, std::ostream* out);

namespace alarm_harness {

// A player's work on the way to anything the tests wait for: starting the program, loading the
// sound library, decoding a sound, a few passes of the tests' short sounds. A fraction of a second
// of a processor's time in all.
inline constexpr int kPlayerWorkMs = 5000;
// How much of its own time a player may take to reach anything the tests wait for: its own waits
// on the way (to start, to decode its sound, to end) and its work.
inline constexpr int kPlayerLimitMs =
    player_timing::kStartLimitMs + player_timing::kDecodeStallMs + player_timing::kEndLimitMs + kPlayerWorkMs;

// A process's own time since it started: its age less the longest that any of its threads has
// waited for a processor, which nothing the process does or sets bounds and a loaded machine
// stretches to seconds. Nothing once the process has ended.
std::optional<qint64> ownMs(qint64 pid);

// The own time a process takes from now, read whenever elapsedMs() is asked. Once the process has
// ended it keeps what the process had at most: its time at the last reading and all the time
// between that reading and the one that found it ended.
class OwnClock
{
public:
    explicit OwnClock(qint64 pid);
    qint64 elapsedMs();
    // The process had ended at the last reading.
    bool ended() const { return m_final.has_value(); }

private:
    qint64 m_pid;
    qint64 m_from;
    qint64 m_last = 0;
    QElapsedTimer m_sinceStart;
    QElapsedTimer m_sinceReading;
    std::optional<qint64> m_final;
};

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
    // Waits until done() holds, for up to limitMs of the own time of the player with that pid; a
    // failure names what was awaited.
    static ::testing::AssertionResult waitFor(const std::function<bool()>& done, const std::string& what,
                                              qint64 player, int limitMs = kPlayerLimitMs);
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
