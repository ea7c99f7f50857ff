#include "common/alarmplayer.h"
#include "support/ownclock.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

struct AlarmCall
{
    const char* name;
    QString fileName;
    bool play;
    bool repeat;
    bool terminate;
    QString logText;
    QByteArray fileBytes;
};

QString controlFile(const TestState& t)
{
    return alarm_player::controlFilePath(t.state.appSettings.SysPath);
}

void expectPlayerStarted(const TestState& t, const Launcher::Request& request)
{
    EXPECT_EQ(request.program, t.state.programFolder + QLatin1String("/qdx_dvap27"));
    EXPECT_EQ(request.arguments, QStringList{QLatin1String("/path=") + t.state.appSettings.SysPath});
    EXPECT_EQ(request.workingDirectory, t.state.programFolder);
}

// Lets the event loop turn once: the requests made before go out.
void nextTurn()
{
    QCoreApplication::processEvents();
}

} // namespace

TEST(SetAlarm, EachCallOfTheConsoleWritesTheControlFileAndStartsThePlayer)
{
    const std::vector<AlarmCall> calls = {
        {"stop, terminate false", QString(), false, false, false,
         QStringLiteral("set_alarm() , False, False, False"),
         "[sys]\r\nfilename=\r\nlooping=0\r\nplay=0\r\nterminate=-1\r\n"},
        {"stop, terminate true", QString(), false, false, true,
         QStringLiteral("set_alarm() , False, False, True"),
         "[sys]\r\nfilename=\r\nlooping=0\r\nplay=0\r\nterminate=-1\r\n"},
        {"red alarm, name with blanks", QStringLiteral("/snd/Red Siren.wav"), true, true, false,
         QStringLiteral("set_alarm() /snd/Red Siren.wav, True, True, False"),
         "[sys]\r\nfilename=/snd/Red Siren.wav\r\nlooping=-1\r\nplay=-1\r\nterminate=0\r\n"},
        {"amber alarm, name in the code page", QStringLiteral("/snd/Sir\u00e8ne.mp3"), true, false, false,
         QStringLiteral("set_alarm() /snd/Sir\u00e8ne.mp3, True, False, False"),
         "[sys]\r\nfilename=/snd/Sir\xe8ne.mp3\r\nlooping=0\r\nplay=-1\r\nterminate=0\r\n"},
        {"red alarm switched off", QStringLiteral("/snd/red.wav"), false, true, false,
         QStringLiteral("set_alarm() /snd/red.wav, False, True, False"),
         "[sys]\r\nfilename=/snd/red.wav\r\nlooping=-1\r\nplay=0\r\nterminate=0\r\n"},
    };
    for (const AlarmCall& call : calls) {
        SCOPED_TRACE(call.name);
        TestState t;
        AlarmPlayer player(t.state);
        player.set_alarm(call.fileName, call.play, call.repeat, call.terminate);
        nextTurn();
        EXPECT_EQ(t.logTexts(), QStringList{call.logText});
        EXPECT_EQ(readFile(controlFile(t)), call.fileBytes);
        ASSERT_EQ(t.launcher.requests.size(), 1u);
        expectPlayerStarted(t, t.launcher.requests[0]);
    }
}

// A burst of alerts asks for the alarm once per alert: each request is logged, and those made
// before the event loop turns go out as one write and one start, with the last one's values.
TEST(SetAlarm, RequestsMadeBeforeTheEventLoopTurnsGoOutAsOneWriteAndOneStart)
{
    TestState t;
    AlarmPlayer player(t.state);
    for (int alert = 0; alert < 50; ++alert)
        player.set_alarm(QStringLiteral("/snd/red.wav"), true, true, false);
    player.set_alarm(QStringLiteral("/snd/amber.wav"), true, false, false);
    EXPECT_EQ(t.logTexts().size(), 51);
    EXPECT_EQ(t.logTexts().last(), QStringLiteral("set_alarm() /snd/amber.wav, True, False, False"));
    EXPECT_FALSE(QFile::exists(controlFile(t)));
    EXPECT_TRUE(t.launcher.requests.empty());

    nextTurn();
    EXPECT_EQ(readFile(controlFile(t)),
              QByteArray("[sys]\r\nfilename=/snd/amber.wav\r\nlooping=0\r\nplay=-1\r\nterminate=0\r\n"));
    EXPECT_EQ(t.launcher.requests.size(), 1u);

    // The next turn's request is a write and a start of its own.
    player.set_alarm(QString(), false, false, false);
    nextTurn();
    EXPECT_EQ(readFile(controlFile(t)),
              QByteArray("[sys]\r\nfilename=\r\nlooping=0\r\nplay=0\r\nterminate=-1\r\n"));
    EXPECT_EQ(t.launcher.requests.size(), 2u);
    nextTurn();
    EXPECT_EQ(t.launcher.requests.size(), 2u);
}

// New red cases that keep coming over several turns ask for the same siren turn after turn: the
// player, started on it already, is started again once the gap has passed, with whatever was
// asked last; another request goes out at the next turn as always.
TEST(SetAlarm, TheSameRequestWithinTheGapGoesOutOnceTheGapHasPassed)
{
    const QByteArray siren("[sys]\r\nfilename=/snd/red.wav\r\nlooping=-1\r\nplay=-1\r\nterminate=0\r\n");
    TestState t;
    AlarmPlayer player(t.state);
    player.set_alarm(QStringLiteral("/snd/red.wav"), true, true, false);
    nextTurn();
    ASSERT_EQ(t.launcher.requests.size(), 1u);

    for (int turn = 0; turn < 5; ++turn) {
        t.clock.advanceMs(100);
        player.set_alarm(QStringLiteral("/snd/red.wav"), true, true, false);
        nextTurn();
    }
    EXPECT_EQ(t.launcher.requests.size(), 1u);
    QFile::remove(controlFile(t));
    // The gap runs on the console's own clock: 500 ms of it are left.
    EXPECT_TRUE(waitForOwn([&] { return t.launcher.requests.size() >= 2; },
                           AlarmPlayer::kRepeatGapMs + kLoadSlackMs));
    EXPECT_EQ(t.launcher.requests.size(), 2u);
    EXPECT_EQ(readFile(controlFile(t)), siren);

    // Past the gap the same request goes out at the next turn; another one never waits.
    t.clock.advanceMs(AlarmPlayer::kRepeatGapMs);
    player.set_alarm(QStringLiteral("/snd/red.wav"), true, true, false);
    nextTurn();
    EXPECT_EQ(t.launcher.requests.size(), 3u);
    player.set_alarm(QString(), false, false, false);
    nextTurn();
    EXPECT_EQ(t.launcher.requests.size(), 4u);
    EXPECT_EQ(readFile(controlFile(t)),
              QByteArray("[sys]\r\nfilename=\r\nlooping=0\r\nplay=0\r\nterminate=-1\r\n"));
}

// The tray's exit asks for the stop and ends the program at once: the stop still reaches the
// player.
TEST(SetAlarm, ARequestStillWaitingAsThePlayerGoesIsWritten)
{
    TestState t;
    {
        AlarmPlayer player(t.state);
        player.set_alarm(QStringLiteral("/snd/red.wav"), true, true, false);
        player.set_alarm(QString(), false, false, true);
    }
    EXPECT_EQ(readFile(controlFile(t)),
              QByteArray("[sys]\r\nfilename=\r\nlooping=0\r\nplay=0\r\nterminate=-1\r\n"));
    EXPECT_EQ(t.launcher.requests.size(), 1u);
    nextTurn();
    EXPECT_EQ(t.launcher.requests.size(), 1u);
}

TEST(SetAlarm, NameWithoutAFaithfulFormIsDroppedAndTheSoundingAlarmStays)
{
    for (const QString& name :
         {QStringLiteral("/snd/\u0141\u00f3d\u017a.wav"), QStringLiteral("/snd/a\nb.wav")}) {
        TestState t;
        AlarmPlayer player(t.state);
        player.set_alarm(QStringLiteral("/snd/red.wav"), true, true, false);
        nextTurn();
        const QByteArray before = readFile(controlFile(t));
        player.set_alarm(name, true, false, false);
        nextTurn();
        EXPECT_EQ(readFile(controlFile(t)), before);
        EXPECT_EQ(t.launcher.requests.size(), 1u);
        ASSERT_EQ(t.logTexts().size(), 3);
        EXPECT_TRUE(t.logTexts()[2].startsWith(
            QStringLiteral("set_alarm() error - the sound file name cannot be written to qdx_dvap27.ini: ")));
    }
}

TEST(SetAlarm, UnwritableDataFolderStartsNoPlayer)
{
    TestState t;
    t.state.appSettings.SysPath = t.sandbox.file(QStringLiteral("missing/"));
    AlarmPlayer player(t.state);
    player.set_alarm(QString(), false, false, true);
    nextTurn();
    EXPECT_TRUE(t.launcher.requests.empty());
    ASSERT_EQ(t.logTexts().size(), 2);
    EXPECT_TRUE(t.logTexts()[1].startsWith(QStringLiteral("set_alarm() error - ")));
}

TEST(StartAlarmPlayer, StartsThePlayerOnTheLastRequestWithoutWritingIt)
{
    TestState t;
    start_alarm_player(t.state);
    ASSERT_EQ(t.launcher.requests.size(), 1u);
    expectPlayerStarted(t, t.launcher.requests[0]);
    EXPECT_FALSE(QFile::exists(controlFile(t)));
    EXPECT_TRUE(t.logTexts().isEmpty());
}

TEST(AlarmControlFile, ReadsWhatTheConsoleWritesAndToleratesOtherWriters)
{
    const alarm_player::Request red{QStringLiteral(" /snd/Red Siren.wav"), true, true, false};
    EXPECT_EQ(alarm_player::decodeRequest(*alarm_player::encodeRequest(red)), red);

    const alarm_player::Request other = alarm_player::decodeRequest(
        "[other]\nplay=-1\n[ SYS ]\nPLAY = 1\nLooping=abc\nfilename=x.wav\n[next]\nterminate=-1\n");
    EXPECT_EQ(other, (alarm_player::Request{QStringLiteral("x.wav"), false, true, false}));
    EXPECT_EQ(alarm_player::decodeRequest(QByteArray()), alarm_player::Request{});
}
