#include "common/soundcheck.h"
#include "console/tonewebserver.h"
#include "console/ui/mediaplayer.h"
#include "support/nullsink.h"
#include "support/ownclock.h"
#include "support/testsupport.h"

#include <QFile>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using testing_support::NullSink;
using testing_support::TestState;
using State = MediaPlayerWidget::PlayState;

namespace {

// The state of a player whose sound check is the program's own, beside the tests.
struct PlayerState : TestState
{
    PlayerState() { state.programFolder = qEnvironmentVariable("DV_BIN"); }
};

// A player with an output device to play on: a sound server of the test's own with a null sink.
class PlayerWithOutput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString missing = NullSink::missingTool();
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is not installed";
        ASSERT_TRUE(sink.start(t.sandbox.file(QStringLiteral("pa.log"))))
            << "the sound server did not come up";
    }

    PlayerState t;
    NullSink sink;
};

// No sound server answers this process, nor the programs it starts, while this lives, whatever
// the machine runs.
class NoSoundServer
{
public:
    explicit NoSoundServer(const testing_support::Sandbox& box) : m_saved(qgetenv("PULSE_SERVER"))
    {
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(box.file(QStringLiteral("none"))));
    }
    ~NoSoundServer()
    {
        if (m_saved.isNull())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", m_saved);
    }
    NoSoundServer(const NoSoundServer&) = delete;
    NoSoundServer& operator=(const NoSoundServer&) = delete;

private:
    const QByteArray m_saved;
};

} // namespace

TEST(MediaPlayer, TakesWebAddressesOnly)
{
    PlayerState t;
    MediaPlayerWidget player(t.state);
    struct Case
    {
        const char* link;
        const char* source;
    };
    const Case cases[] = {
        {"https://rec.example.invalid/a.wav", "https://rec.example.invalid/a.wav"},
        {"Http://rec.example.invalid/a.wav", "http://rec.example.invalid/a.wav"},
        {"www.rec.example.invalid/a.wav", "http://www.rec.example.invalid/a.wav"},
        {"file:///tmp/a.wav", ""},
        {"ftp://rec.example.invalid/a.wav", ""},
        {"sounds/a.wav", ""},
        {"/tmp/a.wav", ""},
        {"\\\\srv\\share\\a.wav", ""},
        {"C:\\sounds\\a.wav", ""},
        {"http:///a.wav", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // A refused link also lets go of what was loaded before.
        player.setSource(QStringLiteral("https://before.example.invalid/b.wav"));
        const bool taken = player.setSource(QString::fromUtf8(c.link));
        EXPECT_EQ(player.source(), QUrl(QString::fromUtf8(c.source)));
        EXPECT_EQ(taken, !player.source().isEmpty());
        EXPECT_EQ(player.playState(), taken ? State::Stopped : State::Undefined);
        if (!taken) {
            player.play();
            EXPECT_EQ(player.playState(), State::Undefined);
        }
    }
    const QStringList refusals = t.logTexts().filter("wmp refused");
    EXPECT_EQ(refusals.size(), 7);
    EXPECT_EQ(refusals.first(), "wmp refused file:///tmp/a.wav - only http and https addresses play");

    // Nothing to refuse; a password in a refused link stays out of the log.
    player.setSource(QString());
    player.setSource(QStringLiteral("ftp://op:s3cret@rec.example.invalid/a.wav"));
    const QStringList lines = t.logTexts().filter("wmp refused");
    EXPECT_EQ(lines.size(), 8);
    EXPECT_EQ(lines.last(),
              "wmp refused ftp://op@rec.example.invalid/a.wav - only http and https addresses play");
    EXPECT_FALSE(t.logTexts().join('\n').contains("s3cret"));
}

TEST_F(PlayerWithOutput, PlaysPausesStopsAndClosesOverHttp)
{
    ToneWebServer server;
    MediaPlayerWidget player(t.state);
    auto* playPause = player.findChild<QToolButton*>("wmpPlayPause");
    auto* time = player.findChild<QLabel*>("wmpTime");
    EXPECT_EQ(player.playState(), State::Undefined);
    EXPECT_FALSE(playPause->isEnabled()) << "nothing to play";

    ASSERT_TRUE(player.setSource(server.url().toString()));
    EXPECT_EQ(player.playState(), State::Stopped);
    playPause->click();
    EXPECT_TRUE(testing_support::waitForOwn([&] { return player.playState() == State::Playing; }, 5000));
    // The tone really arrives and plays, on the output device: the position moves on.
    EXPECT_TRUE(testing_support::waitForOwn([&] { return !time->text().startsWith("0:00 / 0:00"); }, 5000))
        << time->text().toStdString();
    EXPECT_TRUE(testing_support::waitForOwn([&] { return sink.streamSeen(); }));
    EXPECT_EQ(server.requests().value(0), "GET /tone.wav HTTP/1.1");

    playPause->click();
    EXPECT_EQ(player.playState(), State::Paused);
    player.stop();
    EXPECT_EQ(player.playState(), State::Stopped);
    EXPECT_EQ(player.source(), server.url());
    player.close();
    EXPECT_EQ(player.playState(), State::Undefined);
    EXPECT_TRUE(player.source().isEmpty());
    EXPECT_TRUE(t.logTexts().filter("wmp").isEmpty());
}

TEST_F(PlayerWithOutput, PlaybackErrorIsLoggedOnceWithItsLink)
{
    ToneWebServer server;
    MediaPlayerWidget player(t.state);
    const QUrl missing = server.url(QStringLiteral("/missing.wav"));
    player.setSource(missing.toString());
    player.play();
    EXPECT_TRUE(
        testing_support::waitForOwn([&] { return !t.logTexts().filter("wmp error").isEmpty(); }, 5000));
    QTest::qWait(200);
    const QStringList errors = t.logTexts().filter("wmp error");
    ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
    EXPECT_TRUE(errors.first().endsWith(" - " + missing.toString())) << errors.first().toStdString();
    EXPECT_NE(player.playState(), State::Playing);

    // The player is still usable afterwards.
    ASSERT_TRUE(player.setSource(server.url().toString()));
    player.play();
    EXPECT_TRUE(testing_support::waitForOwn([&] { return player.playState() == State::Playing; }, 5000));
}

// A sound check that loads and then waits in the output, as one does on a sound system whose
// client is stuck on a lock: the player says it is opening the sound, takes a Stop meanwhile,
// and says "No sound" once the check has run out of time, with one line in the event log.
TEST(MediaPlayer, SaysNoSoundWhereTheSoundCheckGetsNoOutput)
{
    TestState t;
    const QString check = t.state.programFolder + QStringLiteral("/dovrane_soundcheck");
    testing_support::writeFile(check, "#!/bin/sh\necho loaded\nexec sleep 600\n");
    QFile::setPermissions(check, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    MediaPlayerWidget player(t.state);
    auto* playPause = player.findChild<QToolButton*>("wmpPlayPause");
    auto* stop = player.findChild<QToolButton*>("wmpStop");
    auto* notice = player.findChild<QLabel*>("wmpNotice");
    ASSERT_TRUE(notice);
    const QString link = QStringLiteral("https://rec.example.invalid/n/7.wav");
    ASSERT_TRUE(player.setSource(link));

    playPause->click();
    EXPECT_EQ(notice->text(), "Opening sound");
    EXPECT_FALSE(notice->isHidden());
    EXPECT_TRUE(stop->isEnabled()) << "the wait can be stopped";
    EXPECT_EQ(player.playState(), State::Stopped);
    stop->click();
    EXPECT_TRUE(notice->isHidden());
    EXPECT_FALSE(stop->isEnabled());

    playPause->click();
    EXPECT_TRUE(testing_support::waitForOwn([&] { return notice->text() == "No sound"; },
                                            SoundOutputCheck::kLoadMs + SoundOutputCheck::kOpenMs +
                                                testing_support::kLoadSlackMs));
    EXPECT_FALSE(notice->isHidden());
    EXPECT_EQ(t.logTexts().filter("wmp"),
              QStringList{"wmp no sound - the sound output did not open within 3 s - " + link});
    EXPECT_EQ(player.playState(), State::Stopped);
    EXPECT_TRUE(playPause->isEnabled()) << "the operator may try again";
    EXPECT_FALSE(stop->isEnabled());

    // The next recording starts without the notice.
    ASSERT_TRUE(player.setSource(QStringLiteral("https://rec.example.invalid/n/8.wav")));
    EXPECT_TRUE(notice->isHidden());
}

// Without an output device the sound library would play into nothing, its time running on in
// silence: the player says "No sound" instead, and the event log says why.
TEST(MediaPlayer, SaysNoSoundWithoutAnOutputDevice)
{
    PlayerState t;
    const NoSoundServer noServer(t.sandbox);
    ToneWebServer server;
    MediaPlayerWidget player(t.state);
    player.show();
    auto* playPause = player.findChild<QToolButton*>("wmpPlayPause");
    auto* notice = player.findChild<QLabel*>("wmpNotice");
    auto* time = player.findChild<QLabel*>("wmpTime");
    ASSERT_TRUE(player.setSource(server.url().toString()));

    QTest::mouseClick(playPause, Qt::LeftButton);
    EXPECT_EQ(notice->text(), "Opening sound");
    EXPECT_TRUE(testing_support::waitForOwn([&] { return notice->text() == "No sound"; },
                                            SoundOutputCheck::kLoadMs + SoundOutputCheck::kOpenMs +
                                                testing_support::kLoadSlackMs));
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(t.logTexts().filter("wmp").join('\n').toStdString(),
              "wmp no sound - the sound system has no output device - " +
                  server.url().toString().toStdString());
    EXPECT_EQ(player.playState(), State::Stopped);
    EXPECT_EQ(time->text().toStdString(), "0:00 / 0:00");
    EXPECT_TRUE(server.requests().isEmpty()) << "nothing was fetched to play";
}
