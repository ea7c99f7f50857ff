#include "console/messageview.h"
#include "console/richtextbox.h"
#include "messages/codes.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace testing_support;
using Player = MessageViewDecision::Player;
using Outcome = MessageViewDecision::Outcome;

namespace {

msg_record message(qint16 media, const QString& text)
{
    msg_record m;
    m.media_type = media;
    m.message_text = text;
    m.message_source_id = QStringLiteral("CASE-1");
    return m;
}

} // namespace

TEST(ConsoleMessageView, MediaTableOfBothPaths)
{
    struct Expect
    {
        Player player;
        bool stop;
        bool openMedia;
    };
    struct Case
    {
        qint16 media;
        Expect alertRow;
        Expect casePath;
    };
    const Expect keep{Player::Keep, false, false};
    const Expect hide{Player::Hide, false, false};
    const Expect audio{Player::ShowStopped, false, true};
    const Expect opens{Player::Hide, true, true};
    const Case cases[] = {
        {MEDIA_PLAIN, keep, hide},
        {MEDIA_AUDIO, audio, audio},
        {MEDIA_INTERNET, opens, opens},
        {MEDIA_IMAGE, opens, opens},
        {MEDIA_MAP, opens, opens},
        {MEDIA_MAP_ONLINE, opens, opens},
        {MEDIA_MAP_OFFLINE, opens, opens},
        {MEDIA_MAP_OFFLINE_2, opens, hide},
        {MEDIA_MAP_OFFLINE_5, opens, hide},
        {MEDIA_LIVEAUDIO_FEED, hide, hide},
        {MEDIA_CASE_OPENED, hide, hide},
        {MEDIA_SOS, hide, hide},
        {999, hide, hide},
    };
    const QString text = QStringLiteral("Listen www.audio.example/a.wav or Https://b.example/x");
    for (const Case& c : cases) {
        const msg_record m = message(c.media, text);
        const MessageViewDecision row = show_alert_message(3, m);
        const MessageViewDecision shown = show_case_message(1, m);
        for (const auto& [d, e, path] :
             {std::tuple{row, c.alertRow, "alert row"}, std::tuple{shown, c.casePath, "case"}}) {
            SCOPED_TRACE(testing::Message() << "media " << c.media << ", " << path);
            EXPECT_EQ(d.outcome, Outcome::Show);
            EXPECT_EQ(d.player, e.player);
            EXPECT_EQ(d.stopPlayer, e.stop);
            EXPECT_EQ(d.enableOpenMedia, e.openMedia);
            EXPECT_EQ(d.content, cls_richtext::richHighLightURLS(text));
            // The player gets the first link (the "Https://" pattern comes first) only for audio.
            EXPECT_EQ(d.playerLink,
                      e.player == Player::ShowStopped ? QStringLiteral("Https://b.example/x") : QString());
        }
        EXPECT_TRUE(row.relayoutDetails);
        EXPECT_FALSE(row.closePlayerIfPlaying);
        EXPECT_FALSE(row.loadLiveCall);
        EXPECT_FALSE(shown.relayoutDetails);
        EXPECT_TRUE(shown.closePlayerIfPlaying);
        EXPECT_EQ(shown.loadLiveCall, c.media == MEDIA_LIVEAUDIO_FEED);
    }
}

TEST(ConsoleMessageView, HeaderRowAndEmptyText)
{
    const msg_record m = message(MEDIA_IMAGE, QString());
    EXPECT_EQ(show_alert_message(0, m), MessageViewDecision{});
    EXPECT_EQ(show_case_message(0, m).outcome, Outcome::ClearMessage);
    const MessageViewDecision empty = show_case_message(1, m);
    EXPECT_EQ(empty.outcome, Outcome::Show);
    EXPECT_TRUE(empty.content.spans.empty());
}

TEST(ConsoleMessageView, PlayerGetsTheFirstLinkAsWritten)
{
    // Which link comes first decides what the player is given; the player refuses what is not a
    // web address itself, and logs it.
    struct Case
    {
        const char* text;
        const char* link;
    };
    const Case cases[] = {
        {"Recording \\\\srv\\share\\alarm.wav", "\\\\srv\\share\\alarm.wav"},
        {"Recording C:\\sounds\\x.wav", "C:\\sounds\\x.wav"},
        {"No link at all", ""},
        {"Recording www.rec.example/s.mp3 or http://later.example/t.mp3", "http://later.example/t.mp3"},
    };
    for (const Case& c : cases) {
        const MessageViewDecision d = show_alert_message(1, message(MEDIA_AUDIO, QString::fromUtf8(c.text)));
        EXPECT_EQ(d.player, Player::ShowStopped) << c.text;
        EXPECT_EQ(d.playerLink, QString::fromUtf8(c.link)) << c.text;
    }
}

TEST(ConsoleMessageView, MarkupInTheMessageStaysText)
{
    TestState t;
    const QString text =
        QStringLiteral("<b>SOS</b> <img src=\"http://evil.example/x.png\"> at www.map.example/p");
    const MessageViewDecision d = show_case_message(1, message(MEDIA_MAP, text));
    EXPECT_EQ(d.content.text, text);
    // "http://" inside the markup is the first web pattern found.
    EXPECT_EQ(d.content.links.first(), QLatin1String("http://evil.example/x.png\">"));
    EXPECT_EQ(d.content.links.url_links[1].url, QLatin1String("www.map.example/p"));
    RichTextBox box(t.state);
    box.show(d.content);
    EXPECT_EQ(box.openFirstLink(), cls_richtext::kNothingOpened);
    EXPECT_TRUE(t.launcher.requests.empty());
}

TEST(ConsoleMessageView, OpenMediaOpensTheFirstLink)
{
    TestState t;
    RichTextBox box(t.state);
    // An image alert without a link enables "Open Media", which then opens nothing.
    MessageViewDecision d = show_alert_message(1, message(MEDIA_IMAGE, QStringLiteral("Photo taken")));
    ASSERT_TRUE(d.enableOpenMedia);
    box.show(d.content);
    EXPECT_EQ(box.openFirstLink(), cls_richtext::kNothingOpened);
    EXPECT_TRUE(t.launcher.requests.empty());

    d = show_alert_message(1,
                           message(MEDIA_MAP, QStringLiteral("Map www.a.example/1 and Https://b.example/2")));
    box.show(d.content);
    EXPECT_EQ(box.openFirstLink(), cls_richtext::kOpenedByDesktop);
    ASSERT_EQ(t.launcher.requests.size(), 1u);
    EXPECT_EQ(t.launcher.requests[0].arguments, QStringList{"https://b.example/2"});
}
