#include "app/consolehost.h"
#include "app/liveaudio.h"
#include "cases/caseskit.h"
#include "cases/casesubsystem.h"
#include "connection/remotecommands.h"
#include "messages/codes.h"
#include "messages/msgrecord.h"
#include "messenger/hostmessenger.h"

#include <gtest/gtest.h>

using namespace cases_test;

// A map alert of an open red case reaches the console's map box: its first link opens in the
// browser as it travels, and what is not opened says why in the log and is not logged as launched.
TEST(AppMapLaunch, FirstLinkOfAMapAlertOpensEncodedOrIsRefusedInTheLog)
{
    CasesKit k;
    LiveAudio audio(k.state, k.access);
    RemoteCommands commands(k.state, k.dbs);
    HostMessenger messenger(k.state, k.access, commands, {});
    ConsoleHost console(k.state, k.access, k.alarm, audio, messenger);
    CaseSubsystem cases{k.state, k.access, {k.alarm, audio, console, k.sqlLink}};
    const auto receive = [&](const msg_record& m) {
        QString line;
        msg_to_packet(m, line);
        cases.handler.store_message(0, line);
    };
    k.state.appSettings.launchmapstobrowser = true;
    receive(alert("CASE-G1", MEDIA_CASE_OPENED, ALERT_RED));

    const struct
    {
        const char* text;
        QString opened; // empty: nothing is handed to the desktop
        QString link;
        QString refusal;
    } cases_[] = {
        {"Map https://maps.example/?q=1%20Main%20St,%20Leeds now",
         "https://maps.example/?q=1%20Main%20St,%20Leeds",
         "https://maps.example/?q=1%20Main%20St,%20Leeds",
         {}},
        {"Map www.maps.example/q?1", "http://www.maps.example/q?1", "www.maps.example/q?1", {}},
        {"file C:\\tools\\run.exe",
         {},
         "C:\\tools\\run.exe",
         "richClick() refused C:\\tools\\run.exe - a file opens only on the operator's click"},
        {"javascript:alert(1)", {}, "", "richClick() refused  - no link"},
    };
    for (const auto& c : cases_) {
        SCOPED_TRACE(c.text);
        k.t.launcher.requests.clear();
        msg_record map = alert("CASE-G1", MEDIA_MAP, ALERT_RED);
        map.message_text = QString::fromLatin1(c.text);
        receive(map);
        if (c.opened.isEmpty()) {
            EXPECT_TRUE(k.t.launcher.requests.empty());
            EXPECT_TRUE(k.t.logTexts().contains(c.refusal));
            EXPECT_EQ(k.t.logTexts().last(), "store_message() Map link refused CASE-G1, " + c.link);
        } else {
            ASSERT_EQ(k.t.launcher.requests.size(), 1u);
            EXPECT_EQ(k.t.launcher.requests[0].arguments, QStringList{c.opened});
            EXPECT_EQ(k.t.logTexts().last(), "store_message() Launch Map to Browser CASE-G1, " + c.link);
        }
    }
}
