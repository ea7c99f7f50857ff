#include "alarmplayerharness.h"
#include "common/launcher.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <gtest/gtest.h>
#include <vector>

using alarm_harness::kPlayerLimitMs;
using alarm_harness::PlayerFixture;
using alarm_harness::waitFor;
using alarm_harness::writeTone;
using testing_support::OwnClock;
using testing_support::writeFile;

TEST_F(PlayerFixture, PlaysRepeatsAndStopsOnTerminateHandedOverByTheNextStart)
{
    const QString red = file(QStringLiteral("red alarm.wav"));
    writeTone(red, 150);
    request({red, true, true, false});
    QProcess* first = startPlayer();
    ASSERT_TRUE(waitFor([&] { return logOf(first).count(QLatin1String("repeat ") + red) >= 2; },
                        "second pass of the sound", pidOf(first)));

    request({QString(), false, false, true});
    QProcess* second = startPlayer();
    EXPECT_TRUE(ends(second));
    EXPECT_TRUE(ends(first));
    EXPECT_EQ(logOf(second), (QStringList{QLatin1String("started for ") + dataFolder(),
                                          QStringLiteral("handed over to the running player")}));
    QStringList tail = logOf(first).mid(logOf(first).lastIndexOf(QLatin1String("repeat ") + red) + 1);
    EXPECT_EQ(tail, (QStringList{QStringLiteral("request handed over by a new player"),
                                 QLatin1String("stop ") + red, QStringLiteral("terminate"),
                                 QStringLiteral("end")}));
}

// Each new red case of a burst asks for the siren again. The running player keeps it sounding
// as it is, and a player that only hands the request over never looks for a sound device: here
// there is no sound server, and the sound library would say so in the log.
TEST_F(PlayerFixture, TheSameRepeatingSirenHandedOverSoundsOnUntouched)
{
    const QString red = file(QStringLiteral("red.wav"));
    writeTone(red, 150);
    request({red, true, true, false});
    QProcess* playing = startPlayer();
    ASSERT_TRUE(waitForLog(playing, QLatin1String("repeat ") + red));

    QProcessEnvironment noServer;
    noServer.insert(QStringLiteral("PULSE_SERVER"), QLatin1String("unix:") + file(QStringLiteral("none")));
    constexpr int kHandOvers = 3;
    for (int n = 0; n < kHandOvers; ++n) {
        QProcess* next = startPlayer(noServer);
        EXPECT_TRUE(ends(next));
        EXPECT_EQ(logOf(next), (QStringList{QLatin1String("started for ") + dataFolder(),
                                            QStringLiteral("handed over to the running player")}));
    }
    const QString handedOver = QStringLiteral("request handed over by a new player");
    EXPECT_TRUE(waitFor([&] { return logOf(playing).count(handedOver) >= kHandOvers; },
                        "hand-over taken by the running player for each start", pidOf(playing)));
    const qsizetype repeats = logOf(playing).count(QLatin1String("repeat ") + red);
    EXPECT_TRUE(waitFor([&] { return logOf(playing).count(QLatin1String("repeat ") + red) > repeats; },
                        "further pass of the siren", pidOf(playing)));
    const QStringList log = logOf(playing);
    EXPECT_EQ(log.count(handedOver), kHandOvers);
    EXPECT_EQ(log.filter(QRegularExpression(QStringLiteral("^(play|stop) "))),
              QStringList{QLatin1String("play ") + red + QLatin1String(", repeating")});

    request({QString(), false, false, true});
    EXPECT_TRUE(ends(startPlayer()));
    EXPECT_TRUE(ends(playing));
}

TEST_F(PlayerFixture, ASoundPlayedOnceEndsThePlayerAtItsEnd)
{
    const QString amber = file(QStringLiteral("amber.wav"));
    writeTone(amber, 400);
    request({amber, false, true, false});
    QElapsedTimer clock;
    clock.start();
    QProcess* player = startPlayer();
    EXPECT_TRUE(ends(player));
    EXPECT_GE(clock.elapsed(), 400);
    EXPECT_EQ(logOf(player).mid(2), (QStringList{QLatin1String("play ") + amber,
                                                 QLatin1String("finished ") + amber, QStringLiteral("end")}));
}

TEST_F(PlayerFixture, ANewRequestReplacesTheSoundOfTheRunningPlayer)
{
    const QString red = file(QStringLiteral("red.wav"));
    const QString amber = file(QStringLiteral("amber.wav"));
    writeTone(red, 200);
    writeTone(amber, 200);
    request({red, true, true, false});
    QProcess* first = startPlayer();
    ASSERT_TRUE(waitForLog(first, QLatin1String("play ") + red + QLatin1String(", repeating")));

    request({amber, false, true, false});
    QProcess* second = startPlayer();
    EXPECT_TRUE(ends(second));
    EXPECT_TRUE(ends(first));
    const QStringList log = logOf(first);
    const qsizetype handOver = log.indexOf(QStringLiteral("request handed over by a new player"));
    ASSERT_GE(handOver, 0);
    EXPECT_EQ(log.mid(handOver + 1),
              (QStringList{QLatin1String("stop ") + red, QLatin1String("play ") + amber,
                           QLatin1String("finished ") + amber, QStringLiteral("end")}));
}

TEST_F(PlayerFixture, TwoStartsAtOnceSoundOneAlarm)
{
    const QString red = file(QStringLiteral("red.wav"));
    writeTone(red, 200);
    request({red, true, true, false});
    QProcess* a = startPlayer();
    QProcess* b = startPlayer();
    const QString handOver = QStringLiteral("handed over to the running player");
    ASSERT_TRUE(waitFor([&] { return logOf(a).contains(handOver) || logOf(b).contains(handOver); },
                        "hand-over from either start to the other", pidOf(a)));
    QProcess* handedOver = logOf(a).contains(handOver) ? a : b;
    QProcess* playing = handedOver == a ? b : a;
    EXPECT_TRUE(ends(handedOver));
    EXPECT_TRUE(logOf(handedOver).filter(QRegularExpression(QStringLiteral("^play "))).isEmpty());
    EXPECT_TRUE(waitForLog(playing, QLatin1String("repeat ") + red));
    EXPECT_EQ(playing->state(), QProcess::Running);

    request({QString(), false, false, false});
    QProcess* stopper = startPlayer();
    EXPECT_TRUE(ends(stopper));
    EXPECT_TRUE(ends(playing));
}

TEST_F(PlayerFixture, AMissingSoundFileIsLoggedAndKeepsTheSoundingAlarm)
{
    const QString missing = file(QStringLiteral("gone.wav"));
    request({missing, false, true, false});
    QProcess* alone = startPlayer();
    EXPECT_TRUE(ends(alone));
    EXPECT_EQ(logOf(alone).mid(2),
              (QStringList{QLatin1String("sound file missing: ") + missing, QStringLiteral("end")}));

    const QString red = file(QStringLiteral("red.wav"));
    writeTone(red, 150);
    request({red, true, true, false});
    QProcess* playing = startPlayer();
    ASSERT_TRUE(waitForLog(playing, QLatin1String("play ") + red + QLatin1String(", repeating")));
    request({missing, false, true, false});
    EXPECT_TRUE(ends(startPlayer()));
    ASSERT_TRUE(waitForLog(playing, QLatin1String("sound file missing: ") + missing));
    const qsizetype repeats = logOf(playing).count(QLatin1String("repeat ") + red);
    EXPECT_TRUE(waitFor([&] { return logOf(playing).count(QLatin1String("repeat ") + red) > repeats; },
                        "further pass of the sounding alarm", pidOf(playing)));
    EXPECT_EQ(playing->state(), QProcess::Running);
}

// At once by the player's own clock, which leaves out what a loaded machine keeps it waiting for a
// processor: a player with nothing to wait for is done in a fraction of a second of its own.
constexpr qint64 kAtOnceMs = 3000;

TEST_F(PlayerFixture, NothingToPlayEndsAtOnce)
{
    // The start-up launch on a stop left by the last run, and on a first run without a file.
    request({QString(), false, false, true});
    QProcess* stopped = startPlayer();
    EXPECT_TRUE(ends(stopped));
    EXPECT_EQ(logOf(stopped).mid(2), (QStringList{QStringLiteral("terminate"), QStringLiteral("end")}));
    EXPECT_LT(ownMsToEnd(stopped), kAtOnceMs);

    QFile::remove(alarm_player::controlFilePath(dataFolder()));
    QProcess* firstRun = startPlayer();
    EXPECT_TRUE(ends(firstRun));
    const QStringList log = logOf(firstRun);
    EXPECT_EQ(log.mid(log.size() - 1), QStringList{QStringLiteral("end")});
    EXPECT_LT(ownMsToEnd(firstRun), kAtOnceMs);
}

namespace {

// Whether the process holds a lock taken with flock.
bool holdsAFlock(qint64 pid)
{
    for (const QByteArray& line : testing_support::readFile(QStringLiteral("/proc/locks")).split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 4 && fields[1] == "FLOCK" && fields[4].toLongLong() == pid)
            return true;
    }
    return false;
}

} // namespace

// A burst of red cases starts the player many times at once, and each start holds the folder's
// lock while it hands its request over. One start held up there, as a busy machine may hold up a
// process, holds up none of the others: they hand over side by side with it, each at once by its
// own clock. Starts that took the lock in turn would wait for it, and then for as long as they
// had chosen to sleep before trying again: here, for all the time a start waits for the lock.
TEST_F(PlayerFixture, AStartHeldUpHoldingTheLockHoldsUpNoOther)
{
    const QString red = file(QStringLiteral("red.wav"));
    writeTone(red, 150);
    request({red, true, true, false});
    QProcess* playing = startPlayer();
    ASSERT_TRUE(waitForLog(playing, QLatin1String("play ") + red + QLatin1String(", repeating")));

    // The held start lets the lock go once all the others have ended, or else after any start has
    // given up waiting for it.
    constexpr qint64 kHoldMs = 2 * player_timing::kLockWaitMs;
    // At once by a start's own clock, for starts that are many at once on a loaded machine: seconds
    // over what they take side by side, and seconds short of their wait for a lock held elsewhere.
    constexpr qint64 kSideBySideMs = player_timing::kLockWaitMs / 2;
    QProcessEnvironment holding = logOnly();
    holding.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(DV_HOLD_LOCK));
    holding.insert(QStringLiteral("DV_HOLD_LOCK_MS"), QString::number(kHoldMs));
    QProcess* held = startPlayer(holding);
    ASSERT_TRUE(waitFor([&] { return holdsAFlock(pidOf(held)); }, "lock taken", pidOf(held)));

    constexpr int kStarts = 10;
    std::vector<QProcess*> starts;
    std::vector<OwnClock> clocks;
    for (int n = 0; n < kStarts; ++n) {
        starts.push_back(startPlayer());
        clocks.emplace_back(pidOf(starts.back()));
    }
    // Every clock is read each time round, so that each stops close to its start's end.
    for (bool allEnded = false; !allEnded;) {
        QThread::msleep(50);
        allEnded = true;
        for (OwnClock& clock : clocks) {
            ASSERT_LE(clock.elapsedMs(), kPlayerLimitMs) << "a start did not end";
            allEnded = allEnded && clock.ended();
        }
    }
    for (int n = 0; n < kStarts; ++n) {
        EXPECT_TRUE(ends(starts[n]));
        EXPECT_EQ(logOf(starts[n]).mid(1), QStringList{QStringLiteral("handed over to the running player")});
        EXPECT_LT(clocks[n].elapsedMs(), kSideBySideMs) << "start " << n << " of " << kStarts;
    }
    // No start is left to wait for the lock: the held one need not sit out its hold.
    ::kill(pid_t(pidOf(held)), SIGUSR1);
    EXPECT_TRUE(ends(held));
    const QString handedOver = QStringLiteral("request handed over by a new player");
    EXPECT_TRUE(waitFor([&] { return logOf(playing).count(handedOver) >= kStarts + 1; },
                        "hand-over taken by the running player for each start", pidOf(playing)));

    request({QString(), false, false, true});
    EXPECT_TRUE(ends(startPlayer()));
    EXPECT_TRUE(ends(playing));
}

TEST_F(PlayerFixture, WithoutASoundDeviceItLogsInsteadAndDoesNotHang)
{
    // No sound server, and none started on demand.
    const QString clientConfig = file(QStringLiteral("client.conf"));
    writeFile(clientConfig, "autospawn = no\n");
    QProcessEnvironment env;
    env.insert(QStringLiteral("PULSE_CLIENTCONFIG"), clientConfig);

    const QString amber = file(QStringLiteral("amber.wav"));
    writeTone(amber, 300);
    request({amber, false, true, false});
    QProcess* player = startPlayer(env);
    EXPECT_TRUE(ends(player));
    const QStringList log = logOf(player);
    EXPECT_TRUE(log.contains(QStringLiteral("no sound device: logging instead of playing")));
    EXPECT_EQ(log.mid(log.size() - 3),
              (QStringList{QLatin1String("play ") + amber, QLatin1String("finished ") + amber,
                           QStringLiteral("end")}));
}

TEST_F(PlayerFixture, ItsLogKeepsOnePreviousGeneration)
{
    const QString log = dataFolder() + QLatin1String("qdx_dvap27.log");
    writeFile(log, QByteArray(1'100'000, 'x'));
    request({QString(), false, false, true});
    EXPECT_TRUE(ends(startPlayer()));
    EXPECT_EQ(QFileInfo(dataFolder() + QLatin1String("qdx_dvap27_prev.log")).size(), 1'100'000);
    EXPECT_LT(QFileInfo(log).size(), 1000);
}

// The program's own launcher, noting whom it starts.
class NotingLauncher final : public Launcher
{
public:
    Start startDetached(const Request& request, qint64* pid) override
    {
        qint64 started = 0;
        const Start start = m_launcher.startDetached(request, &started);
        pids.push_back(started);
        if (pid)
            *pid = started;
        return start;
    }

    std::vector<qint64> pids;

private:
    ProcessLauncher m_launcher;
};

TEST_F(PlayerFixture, TheConsoleStartsThePlayerThroughSetAlarm)
{
    NotingLauncher launcher;
    t.state.launcher = &launcher;
    t.state.programFolder = qEnvironmentVariable("DV_BIN");
    qputenv("QDX_DVAP27_LOG_ONLY", "1");
    const QString red = file(QStringLiteral("red.wav"));
    writeTone(red, 150);

    AlarmPlayer player(t.state);
    player.set_alarm(red, true, true, false);
    player.flush();
    ASSERT_EQ(launcher.pids.size(), 1u);
    const qint64 playing = launcher.pids.front();
    EXPECT_TRUE(waitFor([&] { return !playerLog().filter(QLatin1String("\trepeat ") + red).isEmpty(); },
                        "pass of the sound", playing));
    player.set_alarm(QString(), false, false, false);
    player.flush();
    EXPECT_TRUE(waitFor([&] { return !playerLog().filter(QStringLiteral("\tend")).isEmpty(); },
                        "player's end", playing));
    qunsetenv("QDX_DVAP27_LOG_ONLY");
    // The players run detached: one left over by a failure is stopped by its id.
    for (const qint64 pid : launcher.pids) {
        if (pid > 0 && !waitFor([pid] { return !testing_support::ownMs(pid); }, "exit", pid)) {
            ADD_FAILURE() << "player " << pid << " still running";
            ::kill(pid_t(pid), SIGTERM);
        }
    }

    const QStringList log = playerLog();
    EXPECT_FALSE(log.filter(QLatin1String("\trepeat ") + red).isEmpty());
    EXPECT_EQ(log.filter(QStringLiteral("\thanded over to the running player")).size(), 1);
    EXPECT_EQ(log.filter(QStringLiteral("\tterminate")).size(), 1);
    EXPECT_EQ(log.filter(QStringLiteral("\tend")).size(), 1);
}

// Without a sound server Qt's sound library says so as the player looks for a device: into the
// player's log, beside its own line, not onto the console's terminal.
TEST_F(PlayerFixture, WithoutASoundServerTheSoundLibrarySpeaksIntoTheLog)
{
    QProcessEnvironment noServer;
    noServer.insert(QStringLiteral("PULSE_SERVER"), QLatin1String("unix:") + file(QStringLiteral("none")));
    QProcess* player = startPlayer(noServer);
    EXPECT_TRUE(ends(player));
    EXPECT_EQ(player->readAllStandardError().toStdString(), "");
    const QStringList log = logOf(player);
    EXPECT_TRUE(log.contains(QStringLiteral("PulseAudioService: pa_context_connect() failed")))
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("no sound device: logging instead of playing")));
}
