// The media panel's status lines as the operator sees them, drawn by the program's own
// telephony: Play without a call, then a red case's live stream opened by a click on the case,
// and a SIP call whose announced STUN server looks like markup.
#include "app/liveaudio.h"
#include "app/siptelephony.h"
#include "cases/caseskit.h"
#include "cases/casesubsystem.h"
#include "common/shownpart.h"
#include "console/caseselection.h"
#include "console/quietconsole.h"
#include "console/selectionkit.h"
#include "console/ui/consolewindow.h"
#include "messages/codes.h"
#include "support/ownclock.h"
#include "support/widgetsupport.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The label shows its whole box inside the panel, under no other control that is showing.
void expectShown(QWidget& panel, const char* name, const QString& text)
{
    SCOPED_TRACE(name);
    auto* label = panel.findChild<QLabel*>(QLatin1String(name));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text().toStdString(), text.toStdString());
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(panel.contentsRect().contains(label->geometry()));
    for (QWidget* other : panel.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other != label && other->isVisible()) {
            EXPECT_FALSE(other->geometry().intersects(label->geometry()))
                << other->objectName().toStdString();
        }
    }
}

// The console with the program's own telephony drawing its media panel; the window's own
// telephony calls stay out, so no SIP engine starts.
class AppMediaPanel : public ::testing::Test
{
protected:
    AppMediaPanel()
    {
        console_test::followHandler(k, selection);
        QObject::connect(&window, &frmZRVConsole::caseRowEntered, &selection, &CaseSelection::caseRowChosen);
        telephony.attach(window, nullptr, {});
    }
    ~AppMediaPanel() override { live.stop_audio_stream(); }

    void receive(const msg_record& m)
    {
        QString line;
        msg_to_packet(m, line);
        cases.handler.store_message(0, line);
        k.sliceHandled();
    }
    QWidget* load()
    {
        cases.lists.tmrClickOpenCase().stop();
        window.Form_Load();
        window.show();
        window.resize(20820 / 15, 11340 / 15);
        QApplication::processEvents();
        return window.findChild<QWidget*>("frMediaPanel");
    }

    cases_test::CasesKit k;
    LiveAudio live{k.state, k.access};
    CaseSubsystem cases{k.state, k.access, {k.alarm, live, k.console, k.sqlLink}};
    SipTelephony telephony{k.state, live};
    console_test::QuietConsoleServices quiet;
    frmZRVConsole window{k.state, quiet.of(k, cases.lists, quiet.telephony)};
    CaseSelection selection{k.state, k.access, cases.lists, cases.responders, live, k.console, window};
};

} // namespace

TEST_F(AppMediaPanel, StatusLinesShowTheLiveCall)
{
    msg_record voice = cases_test::alert("CASE-R1", MEDIA_AUDIO, ALERT_RED);
    voice.message_text = "Voice note https://rec.example.test/n/7.wav from the site - www.example.test/r/7";
    receive(voice);
    QWidget* panel = load();
    ASSERT_TRUE(panel && panel->isVisible());

    QTest::mouseClick(panel->findChild<QPushButton*>("cmdPlay"), Qt::LeftButton);
    expectShown(*panel, "lblAudioStream", "No Open Call");

    QTcpServer device;
    ASSERT_TRUE(device.listen(QHostAddress::LocalHost));
    const QString port = QString::number(device.serverPort());
    msg_record feed = cases_test::alert("CASE-R1", MEDIA_LIVEAUDIO_FEED, ALERT_RED);
    feed.message_text =
        QStringList{"1", "127.0.0.1", "", port, "CASE-R1", "LW01", "8000,16,1", ""}.join(QChar(31));
    receive(feed);

    // The operator opens the case; its live stream starts.
    QTableView* cases0 = window.findChild<QTableView*>("grid_opencases");
    QTest::mouseClick(cases0->viewport(), Qt::LeftButton, {},
                      cases0->visualRect(cases0->model()->index(0, 1)).center());
    // The feed itself started the stream of the case on show and the click started it again:
    // every connection the device takes gets audio, and the panel shows the one that stays.
    ASSERT_TRUE(testing_support::waitForOwn(
        [&] {
            while (QTcpSocket* peer = device.nextPendingConnection())
                peer->write(QByteArray(5000, 'x'));
            return panel->findChild<QLabel*>("lblbuffering")->text().startsWith("Buffering");
        },
        5000));

    expectShown(*panel, "lblAudioStream", "Connected to 127.0.0.1:" + port);
    expectShown(*panel, "lblFormat", "PCM 8.000 kHz, 16 Bit, Mono");
    expectShown(*panel, "lblbuffering", panel->findChild<QLabel*>("lblbuffering")->text());
    EXPECT_TRUE(panel->findChild<QPushButton*>("cmdTerminateLiveCall")->isVisible());
    testing_support::saveScreenshot(window, "frmZRVConsole_audio");
}

// The STUN server of a SIP call is the announcing server's text: once the call is connected, the
// panel's lines and their tooltips show it as it stands, never as markup.
TEST_F(AppMediaPanel, PeerTextShowsAsItStands)
{
    QWidget* panel = load();
    const QString stun = "<b>x</b><img src=y>";
    k.state.LW_LIVECALL.c_type = 3;
    k.state.LW_LIVECALL.stun_server = stun;
    live.phone().SipPhone_OnEstablishedConnection("OP01", "10.1.1.5:5062", 12, 0);
    ASSERT_EQ(panel->findChild<QLabel*>("lblFormat")->text(), "SIP Call, connected, " + stun);

    for (const char* name : {"lblAudioStream", "lblFormat"}) {
        SCOPED_TRACE(name);
        auto* label = panel->findChild<QLabel*>(QLatin1String(name));
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(testing_support::tooltipShows(label->toolTip()).toStdString(), label->text().toStdString());
    }
}

// A STUN server's name longer than a view shows: the line and its tooltip show its first part and
// how much was left out.
TEST_F(AppMediaPanel, ALongPeerTextShowsItsShownPart)
{
    QWidget* panel = load();
    k.state.LW_LIVECALL.c_type = 3;
    k.state.LW_LIVECALL.stun_server = QString(ShownPart::kShownChars, 's');
    live.phone().SipPhone_OnEstablishedConnection("OP01", "10.1.1.5:5062", 12, 0);
    auto* label = panel->findChild<QLabel*>("lblFormat");
    const QString shown = shownText("SIP Call, connected, " + k.state.LW_LIVECALL.stun_server);
    EXPECT_EQ(label->text(), shown);
    EXPECT_EQ(testing_support::tooltipShows(label->toolTip()), shown);
}
