#include "console/tonewebserver.h"
#include "console/ui/mediaplayer.h"
#include "support/ownclock.h"
#include "support/testsupport.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using testing_support::TestState;
using State = MediaPlayerWidget::PlayState;

TEST(MediaPlayer, TakesWebAddressesOnly)
{
    TestState t;
    MediaPlayerWidget player(t.log.get());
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

TEST(MediaPlayer, PlaysPausesStopsAndClosesOverHttp)
{
    TestState t;
    ToneWebServer server;
    MediaPlayerWidget player(t.log.get());
    auto* playPause = player.findChild<QToolButton*>("wmpPlayPause");
    auto* time = player.findChild<QLabel*>("wmpTime");
    EXPECT_EQ(player.playState(), State::Undefined);
    EXPECT_FALSE(playPause->isEnabled()) << "nothing to play";

    ASSERT_TRUE(player.setSource(server.url().toString()));
    EXPECT_EQ(player.playState(), State::Stopped);
    playPause->click();
    EXPECT_TRUE(testing_support::waitForOwn([&] { return player.playState() == State::Playing; }, 5000));
    // The tone really arrives and plays: the position moves on.
    EXPECT_TRUE(testing_support::waitForOwn([&] { return !time->text().startsWith("0:00 / 0:00"); }, 5000))
        << time->text().toStdString();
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

TEST(MediaPlayer, PlaybackErrorIsLoggedOnceWithItsLink)
{
    TestState t;
    ToneWebServer server;
    MediaPlayerWidget player(t.log.get());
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
