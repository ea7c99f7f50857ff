#include "app/liveaudio.h"
#include "cases/caseskit.h"
#include "cases/casesubsystem.h"
#include "messages/codes.h"
#include "messages/msgrecord.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace cases_test;

// The message handler's live-audio feeds reach the real register, with the caller looked up in
// the users table, and Play for the selected case reaches the stream.
TEST(AppLiveAudio, FeedsOfTheHandlerReachTheRegisterAndPlayTheStream)
{
    CasesKit k;
    LiveAudio audio(k.state, k.access);
    CaseSubsystem cases{k.state, k.access, {k.alarm, audio, k.console, k.sqlLink}};
    msg_record feed = alert("CASE-L1", MEDIA_LIVEAUDIO_FEED, ALERT_RED);
    feed.message_text =
        QStringList{"1", "127.0.0.2", "127.0.0.1", "", "CASE-L1", "LW01", "8000,16,1", ""}.join(QChar(31));
    QString line;
    msg_to_packet(feed, line);

    k.state.appSettings.selected_case.case_id = "CASE-L1";
    cases.handler.store_message(0, line);
    EXPECT_TRUE(k.state.msgStackWAR.isEmpty());
    ASSERT_EQ(audio.calls().count(), 1);
    EXPECT_EQ(audio.calls().mediaRow(0).value(1), "LW01");
    // The handler pressed Play for the case on screen: the call has no port.
    EXPECT_TRUE(k.t.logTexts().contains("cmdPlay() CALL INVALID HOST 127.0.0.2, PORT "));
    EXPECT_EQ(k.state.LW_LIVECALL.case_id, "CASE-L1");

    feed.message_text = QStringList{"0", "", "", "", "CASE-L1"}.join(QChar(31));
    msg_to_packet(feed, line);
    cases.handler.store_message(0, line);
    EXPECT_EQ(audio.calls().count(), 0);
    // ... and Stop for the end of its call.
    EXPECT_TRUE(k.state.LW_LIVECALL.case_id.isEmpty());
}

// A huge announcement, whole or malformed, adds a few short lines to the log: its text is cut after
// 1 KiB with its length, as the wave format's is.
TEST(AppLiveAudio, AHugeAnnouncementIsLoggedCut)
{
    CasesKit k;
    LiveAudio audio(k.state, k.access);
    CaseSubsystem cases{k.state, k.access, {k.alarm, audio, k.console, k.sqlLink}};
    const QString huge(240 * 1024, QLatin1Char('x'));
    const QString whole =
        QStringList{"1", "127.0.0.2", "127.0.0.1", "5004", "CASE-L1", "LW01", huge, ""}.join(QChar(31));
    for (const QString& text : {whole, huge}) {
        msg_record feed = alert("CASE-L1", MEDIA_LIVEAUDIO_FEED, ALERT_RED);
        feed.message_text = text;
        QString line;
        msg_to_packet(feed, line);
        const qint64 sizeBefore = QFileInfo(k.t.log->logFilePath()).size();
        const qsizetype from = k.t.logTexts().size();

        cases.handler.store_message(0, line);

        EXPECT_LT(QFileInfo(k.t.log->logFilePath()).size() - sizeBefore, 16 * 1024);
        EXPECT_TRUE(
            k.t.logTexts().mid(from).contains(QStringLiteral("MEDIA_LIVEAUDIO_FEED => ") + text.left(1024) +
                                              QStringLiteral("... (%1 characters)<=").arg(text.size())));
    }
    EXPECT_EQ(audio.calls().count(), 1);
}
