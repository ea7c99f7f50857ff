/*
 * Tests the case dialogs as real widgets: content goes in through CaseDialogs, clicks and keys
 * drive the panel, and the lines that CaseDialogActions queues are parsed back from
 * msgStackOutbox[0]. One fixture opens the dialogs directly and catches message boxes with a
 * prompt of its own; the other loads a console window and reaches the properties through its
 * toolbar. Two tests add a host window logged in to a loopback server, so that queued lines leave
 * on real ticks. An open dialog holds a share of k.state.CS, which has to be given back however it
 * is closed.
 */
#include "cases/caseskit.h"
#include "common/eventlog.h"
#include "common/shownpart.h"
#include "connection/hostwindow.h"
#include "connection/serversocket.h"
#include "connectiontestkit.h"
#include "console/casecommands.h"
#include "console/caseproperties.h"
#include "console/caseselection.h"
#include "console/ui/casepropertiesdialog.h"
#include "messages/codes.h"
#include "quietconsole.h"
#include "selectionkit.h"
#include "support/widgetsupport.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>
#include <utility>

using namespace cases_test;

namespace {

// sendEvent delivers before it returns, so the event can live on the stack and its effect can be
// checked on the next line, without waiting for a window manager to move the focus.
void send(QWidget* to, QEvent::Type type)
{
    QEvent event(type);
    QCoreApplication::sendEvent(to, &event);
}

// Answers Ok and notes whether the dialog was still above the others while its box was up.
class BoxWatcher final : public Prompt
{
public:
    Answer askWithDefault(Icon icon, const QString& title, const QString& text, Buttons, Answer) override
    {
        shown << text;
        icons.push_back(icon);
        titles << title;
        // The pointer is optional: while it is null the box is still recorded, but no dialog is
        // looked at. A test that sets it must clear it before a box could come up after the dialog
        // has gone.
        if (dialog)
            topMostUnderBox.push_back(dialog->topMost());
        return Answer::Ok;
    }
    frmZRVcaseProperties* dialog = nullptr;
    QStringList shown;
    QStringList titles;
    std::vector<Icon> icons;
    std::vector<bool> topMostUnderBox;
};

class CaseDialogTest : public ::testing::Test
{
protected:
    CaseDialogTest()
    {
        k.useServer("01");
        k.state.default_msg_type.message_type = "01";
        k.state.default_msg_type.message_type_text = "Normal";
        // The dialogs' boxes go to this prompt and not to the kit's scripted one, so the tests of
        // this fixture look in boxes.shown for them.
        k.state.prompt = &boxes;
        k.receive(alert("CASE-R1", MEDIA_CASE_OPENED, ALERT_RED));
        k.receive(alert("CASE-A1", MEDIA_CASE_OPENED, ALERT_AMBER));
        k.state.msgStackOutbox[0].clear();
        k.state.appSettings.selected_case.case_id = "CASE-R1";
        k.state.grid_loading = false;
    }
    ~CaseDialogTest() override
    {
        // Dialogs that a failed or finished test left open are deleted here, while the kit and the
        // actions they work with still exist; the members are destroyed after this body.
        for (frmZRVcaseProperties* d : openDialogs())
            delete d;
    }
    static std::vector<frmZRVcaseProperties*> openDialogs()
    {
        std::vector<frmZRVcaseProperties*> found;
        // A dialog counts while it is visible, so one that has closed but is not yet deleted is
        // left out. Qt promises no order for this list, so a test with two dialogs tells them
        // apart by their titles.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<frmZRVcaseProperties*>(w); d && d->isVisible())
                found.push_back(d);
        return found;
    }
    static CaseDialogContent closePanel(const QString& caseId)
    {
        CaseDialogContent c;
        c.panel = CaseDialogContent::Panel::Close;
        c.caption = "Close Case";
        c.caseId = caseId;
        c.pictureKey = "red";
        c.assetName = "Lone Worker";
        return c;
    }
    static CaseDialogContent replyPanel(const QString& caseId, const QString& picture)
    {
        CaseDialogContent c;
        c.panel = CaseDialogContent::Panel::Reply;
        c.caption = "Reply";
        c.caseId = caseId;
        c.pictureKey = picture;
        return c;
    }
    template <typename T> static T* child(QWidget* dialog, const char* name)
    {
        // A missing child is reported with its name, which says more than the crash that would
        // follow. The null pointer is still returned, because a function with a result cannot use
        // ASSERT_TRUE.
        T* found = dialog->findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    std::vector<msg_record> queued() const
    {
        std::vector<msg_record> lines;
        for (const QString& line : k.state.msgStackOutbox[0])
            lines.push_back(parse_message_line(line));
        return lines;
    }

    CasesKit k;
    BoxWatcher boxes;
    CaseDialogActions actions{k.state, k.access, k.cases.actions, k.lists};
    CaseDialogs dialogs{k.state, actions};
};

// Follows one close from start to end: an empty reason is refused with a box, a blank one disables
// the button, and a proper one queues two lines and closes the dialog. The lines are requests to
// the server, so neither the selected case nor the database may change here.
TEST_F(CaseDialogTest, ConfirmSendsTheReasonThenTheCloseAndKeepsTheCaseOnShow)
{
    std::vector<bool> finished;
    dialogs.openClose(closePanel("CASE-R1"), [&](bool confirmed) { finished.push_back(confirmed); });
    ASSERT_EQ(openDialogs().size(), 1u);
    frmZRVcaseProperties* d = openDialogs()[0];
    boxes.dialog = d;
    EXPECT_EQ(d->windowTitle(), "Close Case");
    EXPECT_EQ(d->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(k.state.CS.isSet());
    EXPECT_TRUE(child<QWidget>(d, "pbClose")->isVisible());
    EXPECT_FALSE(child<QWidget>(d, "pbReply")->isVisible());
    EXPECT_FALSE(child<QWidget>(d, "pbproperties")->isVisible());
    auto* reason = child<QPlainTextEdit>(d, "txtClosure");
    auto* counter = child<QLabel>(d, "Label2");
    auto* confirm = child<QPushButton>(d, "cmdConfirm");
    EXPECT_EQ(counter->text(), "0 of 120");

    send(d, QEvent::WindowActivate);
    EXPECT_TRUE(d->topMost());
    // Confirm is enabled at first; an empty reason is asked for, with the dialog below the box.
    confirm->click();
    EXPECT_EQ(boxes.shown, QStringList{"You must enter a valid reason for closing this case"});
    EXPECT_EQ(boxes.titles, QStringList{"Wendrel Dovrane"});
    // The dialog was above the others before the click and is again after it, yet not while the
    // box was up. Otherwise it could cover the box that waits for an answer.
    EXPECT_EQ(boxes.topMostUnderBox, std::vector<bool>{false});
    EXPECT_TRUE(d->topMost());
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(queued().empty());

    QTest::keyClicks(reason, "   ");
    EXPECT_FALSE(confirm->isEnabled()) << "blanks only";
    reason->clear();
    QTest::keyClicks(reason, "abc");
    EXPECT_EQ(counter->text(), "3 of 120");
    // Text set in one go passes the same limit as typed text: 130 characters are cut to 120, and
    // the counter then reads "120 of 120".
    reason->setPlainText(QString(130, 'x'));
    EXPECT_EQ(reason->toPlainText().size(), 120);
    EXPECT_EQ(counter->text(), "120 of 120");
    reason->setPlainText(" Called back, all well ");
    // The text has 23 characters with its outer blanks and 21 without them; the counter shows the
    // trimmed length.
    EXPECT_EQ(counter->text(), "21 of 120");

    send(d, QEvent::WindowDeactivate);
    EXPECT_FALSE(d->topMost()) << "not above other programs once it lost the focus";
    confirm->click();
    const std::vector<msg_record> sent = queued();
    ASSERT_EQ(sent.size(), 2u);
    const msg_record& reasonLine = sent[0];
    const msg_record& closeLine = sent[1];
    EXPECT_EQ(reasonLine.media_type, MEDIA_CASE_CLOSE_REASON);
    // The name and a colon are followed by the reason as typed, so the blank after the colon and
    // the one at the end are the operator's own. Trimming applies to the counter but not to the
    // text sent.
    EXPECT_EQ(reasonLine.message_text, "Operator One: Called back, all well ");
    EXPECT_EQ(closeLine.media_type, MEDIA_CASE_CLOSED);
    EXPECT_EQ(closeLine.message_text, "Operator One has closed case:CASE-R1, for Lone Worker");
    // The two lines share sender, receiver, case and status and differ in media type, text and
    // message id. A field that was filled for one of them and not for the other fails here.
    for (const msg_record& m : sent) {
        EXPECT_EQ(m.packet_code, "MSG");
        EXPECT_EQ(m.server_id, "01");
        EXPECT_EQ(m.message_from, "OP01");
        EXPECT_EQ(m.message_from_name, "Operator One");
        EXPECT_EQ(m.message_to, "ZC01");
        EXPECT_EQ(m.message_to_name, "Alert Centre");
        EXPECT_EQ(m.message_type, "01");
        EXPECT_EQ(m.message_type_text, "Normal");
        EXPECT_EQ(m.message_source_id, "CASE-R1");
        EXPECT_EQ(m.message_source_pid, "LW01");
        EXPECT_EQ(m.message_status, STATUS_PENDING);
        EXPECT_FALSE(m.message_response);
        EXPECT_EQ(m.message_style, "7");
        EXPECT_EQ(m.message_mobile_address, "");
        EXPECT_EQ(m.brell_id, "ZC01");
        EXPECT_EQ(m.asset_id, "LW01");
        EXPECT_EQ(m.wemb_id, "OP01");
        EXPECT_EQ(m.zrv_team_id, "T001");
        EXPECT_EQ(m.zrv_server_id, "ZC01");
        EXPECT_EQ(m.alert_type, ALERT_RED);
        EXPECT_TRUE(m.broadcast_response);
        EXPECT_EQ(m.rt_status, 1);
        EXPECT_EQ(m.message_id.size(), 30);
    }
    EXPECT_NE(reasonLine.message_id, closeLine.message_id);
    // The case is on show until the server's close comes back.
    EXPECT_EQ(k.state.appSettings.selected_case.case_id, "CASE-R1");
    EXPECT_FALSE(k.state.grid_loading);
    EXPECT_FALSE(k.state.case_action_busy);
    EXPECT_FALSE(k.state.skip_outbox_write);
    // One entry means that the callback ran once, and with true. The owner of the dialog learns
    // from this value whether the close went ahead.
    EXPECT_EQ(finished, std::vector<bool>{true});
    EXPECT_FALSE(k.state.CS.isSet());
    EXPECT_TRUE(openDialogs().empty());
    // Nothing changes locally until the server's answer.
    EXPECT_EQ(k.value(k.message(), "SELECT case_status FROM alertcase WHERE case_id = 'CASE-R1'"), "0");
}

TEST_F(CaseDialogTest, CancelSendsNothingAndReportsNoConfirmation)
{
    std::vector<bool> finished;
    dialogs.openClose(closePanel("CASE-R1"), [&](bool confirmed) { finished.push_back(confirmed); });
    child<QPushButton>(openDialogs()[0], "cmdCancel")->click();
    EXPECT_EQ(finished, std::vector<bool>{false});
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(k.state.appSettings.selected_case.case_id, "CASE-R1");
    EXPECT_FALSE(k.state.CS.isSet());
}

// Messages keep coming while the close dialog is up: Confirm closes the case the dialog was opened
// for, whatever is on show by then, and nothing once the server has closed that case.
TEST_F(CaseDialogTest, ConfirmClosesTheCaseItWasOpenedForUnlessTheServerHasClosedIt)
{
    // The round in which the server closes the case stands last because it leaves CASE-R1 closed
    // for whatever comes after it. The two before it leave the case open, so they can share the
    // fixture's data.
    const struct
    {
        const char* what;
        msg_record during;
        bool sent;
    } cases[] = {
        {"a new red case comes on show", alert("CASE-R9", MEDIA_CASE_OPENED, ALERT_RED), true},
        {"the server gives it to someone", alert("CASE-R1", MEDIA_TAKE_OWNERSHIP, ALERT_RED), true},
        {"the server closes it", alert("CASE-R1", MEDIA_CASE_CLOSED, ALERT_RED), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        k.state.msgStackOutbox[0].clear();
        std::vector<bool> finished;
        dialogs.openClose(closePanel("CASE-R1"), [&](bool confirmed) { finished.push_back(confirmed); });
        ASSERT_EQ(openDialogs().size(), 1u);
        frmZRVcaseProperties* d = openDialogs()[0];
        QTest::keyClicks(child<QPlainTextEdit>(d, "txtClosure"), "All well");
        k.receive(c.during);
        // Cleared after the message has been handled and before Confirm, so that the lines counted
        // below come from the click alone.
        k.state.msgStackOutbox[0].clear();
        child<QPushButton>(d, "cmdConfirm")->click();
        std::vector<std::pair<QString, qint16>> sent;
        for (const msg_record& m : queued())
            sent.emplace_back(m.message_source_id, m.media_type);
        using Sent = std::vector<std::pair<QString, qint16>>;
        const Sent closing{{"CASE-R1", MEDIA_CASE_CLOSE_REASON}, {"CASE-R1", MEDIA_CASE_CLOSED}};
        EXPECT_EQ(sent, c.sent ? closing : Sent());
        // For a case the server has already closed the callback gets false even though Confirm was
        // clicked, so the caller sees the same result as after Cancel.
        EXPECT_EQ(finished, std::vector<bool>{c.sent});
        EXPECT_TRUE(openDialogs().empty());
        EXPECT_TRUE(boxes.shown.isEmpty()) << "nothing is said of a case that has gone";
        EXPECT_FALSE(k.state.CS.isSet());
    }
}

TEST_F(CaseDialogTest, TwoOpenersTwoDialogsEachWithItsPanelCaseAndShareOfCS)
{
    const std::optional<CaseDialogContent> properties = actions.read_case_properties("CASE-A1");
    ASSERT_TRUE(properties);
    dialogs.openModeless(*properties);
    dialogs.openModeless(replyPanel("CASE-R1", "red"));
    std::vector<frmZRVcaseProperties*> open = openDialogs();
    ASSERT_EQ(open.size(), 2u);
    // The titles decide which dialog is which, and the second then follows by elimination.
    frmZRVcaseProperties* props = open[0]->windowTitle() == "Properties" ? open[0] : open[1];
    frmZRVcaseProperties* reply = props == open[0] ? open[1] : open[0];
    EXPECT_EQ(reply->windowTitle(), "Reply");
    EXPECT_EQ(child<QLabel>(props, "lblCaseID")->text(), "CASE-A1");
    EXPECT_EQ(child<QLabel>(reply, "lblCaseID")->text(), "CASE-R1");
    EXPECT_EQ(child<QLabel>(props, "pbalertType")->property("pictureKey").toString(), "amber");
    EXPECT_EQ(child<QLabel>(reply, "pbalertType")->property("pictureKey").toString(), "red");
    EXPECT_TRUE(child<QWidget>(props, "pbproperties")->isVisible());
    EXPECT_FALSE(child<QWidget>(props, "pbReply")->isVisible());
    EXPECT_TRUE(child<QWidget>(reply, "pbReply")->isVisible());
    EXPECT_FALSE(child<QWidget>(reply, "pbproperties")->isVisible());
    EXPECT_FALSE(child<QWidget>(reply, "pbClose")->isVisible());
    EXPECT_EQ(child<QLineEdit>(props, "txtAssetName")->text(), "Lone Worker");
    EXPECT_EQ(child<QLineEdit>(props, "txtStatus")->text(), "Open ");
    // Each dialog adds its own holder, so CS stays set until both have gone. With a plain flag the
    // first dialog to close would release it for the other.
    EXPECT_EQ(k.state.CS.holders(), 2);

    testing_support::saveScreenshot(*props, "frmZRVcaseProperties_properties");
    QTest::keyClicks(child<QPlainTextEdit>(reply, "txtReply"), "Lone worker called back");
    testing_support::saveScreenshot(*reply, "frmZRVcaseProperties_reply");

    // The first opened closes first: the other dialog still holds CS.
    child<QPushButton>(props, "cmdExit")->click();
    EXPECT_TRUE(k.state.CS.isSet());
    child<QPushButton>(reply, "cmdReplySend")->click();
    EXPECT_FALSE(k.state.CS.isSet());
    ASSERT_EQ(queued().size(), 1u);
    // The reply goes out for CASE-R1, the case of its own dialog, although the properties dialog
    // opened before it was about CASE-A1.
    EXPECT_EQ(queued()[0].media_type, MEDIA_CASE_REPLY);
    EXPECT_EQ(queued()[0].message_source_id, "CASE-R1");
    EXPECT_EQ(queued()[0].message_text, "Operator One:Lone worker called back");
    EXPECT_FALSE(k.state.skip_outbox_write);

    // Opened in the other order and closed in the other order too.
    dialogs.openClose(closePanel("CASE-R1"), [](bool) {});
    dialogs.openModeless(replyPanel("CASE-A1", "amber"));
    open = openDialogs();
    ASSERT_EQ(open.size(), 2u);
    frmZRVcaseProperties* closing = open[0]->windowTitle() == "Close Case" ? open[0] : open[1];
    testing_support::saveScreenshot(*closing, "frmZRVcaseProperties_close");
    child<QPushButton>(closing, "cmdCancel")->click();
    EXPECT_TRUE(k.state.CS.isSet());
    // Closing the window itself, without any of the panel's buttons, must give back the share of
    // CS as well.
    openDialogs()[0]->close();
    EXPECT_FALSE(k.state.CS.isSet());
}

// The case id of an operator message comes as the server sent it, of any length: the reply
// dialog, and the box and the log line of a reply that cannot be sent, show a bounded part of it.
TEST_F(CaseDialogTest, ALongCaseIdShowsItsShownPart)
{
    // The id is far longer than a view shows and belongs to no case of the fixture, so this one
    // reply covers both the shortened display and the refusal to send.
    const QString caseId(100'000, QLatin1Char('c'));
    dialogs.openModeless(replyPanel(caseId, "red"));
    ASSERT_EQ(openDialogs().size(), 1u);
    frmZRVcaseProperties* d = openDialogs()[0];
    EXPECT_EQ(child<QLabel>(d, "lblCaseID")->text(), shownText(caseId));

    QTest::keyClicks(child<QPlainTextEdit>(d, "txtReply"), "Calling back");
    child<QPushButton>(d, "cmdReplySend")->click();
    const QString why = QStringLiteral("no connection or user answers for it");
    EXPECT_EQ(boxes.shown,
              QStringList{"The action on case " + shownText(caseId) + " could not be sent: " + why + "."});
    // The log line has its own cut, cutForLog, where the label and the box use shownText. The
    // reason has to be the same in the box and in the log.
    EXPECT_TRUE(k.t.logTexts().contains("send_case_action() case " + cutForLog(caseId) +
                                        ", media type 78 not sent - " + why));
}

TEST_F(CaseDialogTest, ReplyOnAClosedCaseIsANoteAndABlankReplyIsRefused)
{
    // replyPanel carries no status, so it is the status stored in alertcase that turns the reply
    // into a closed-case note. While the case is open, the same button sends MEDIA_CASE_REPLY.
    k.message().exec("UPDATE alertcase SET case_status = 1 WHERE case_id = 'CASE-A1'");
    dialogs.openModeless(replyPanel("CASE-A1", "amber"));
    frmZRVcaseProperties* d = openDialogs()[0];
    boxes.dialog = d;
    send(d, QEvent::WindowActivate);
    child<QPushButton>(d, "cmdReplySend")->click();
    EXPECT_EQ(boxes.shown, QStringList{"Message cannot be blank !"});
    EXPECT_EQ(boxes.icons, std::vector<Prompt::Icon>{Prompt::Icon::Information});
    EXPECT_EQ(boxes.topMostUnderBox, std::vector<bool>{false});
    EXPECT_TRUE(queued().empty());
    // The next click closes the dialog, so the watcher must no longer hold a pointer to it.
    boxes.dialog = nullptr;

    QTest::keyClicks(child<QPlainTextEdit>(d, "txtReply"), "Noted");
    child<QPushButton>(d, "cmdReplySend")->click();
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_EQ(queued()[0].media_type, MEDIA_CASE_CLOSED_NOTE);
    EXPECT_EQ(queued()[0].message_text, "Operator One:Noted");
}

// The host window on its own timers, logged in to a loopback server as the operator.
struct LoggedInHost
{
    // The host is built from the socket and the recorder, so both must be declared above it; being
    // last, it is also the first to be destroyed. The port, the names and the login have to be in
    // place before Form_Load. A login that does not come through leaves loggedIn false, which the
    // tests check before going on.
    explicit LoggedInHost(AppState& state) : host(state, socket, recorder.services())
    {
        peer.loginAnswer = "LGT\tOP01";
        recorder.servers = {connection_testkit::localServer(peer.port())};
        recorder.accountNames["OP01"] = "Operator One";
        state.login_request.user_name = "operator";
        state.login_request.password = "pw";
        host.Form_Load();
        loggedIn = connection_testkit::spinUntil([&] { return state.wsConn[0].LOGIN_STATE == LOGIN_OK; });
    }
    connection_testkit::LoopbackPeer peer;
    connection_testkit::RecordingServices recorder;
    TcpServerSocket tcp;
    connection_testkit::WatchedSocket socket{tcp};
    HostWindow host;
    bool loggedIn = false;
};

// The lines of a close leave one a tick apart, even behind another action's line that is due and
// when a tick is slow to reach its line (a loaded machine): the host window on its own timers,
// against a loopback server, with the operator's commands from the real dialogs.
TEST_F(CaseDialogTest, TheLinesOfACloseLeaveATickApart)
{
    LoggedInHost link(k.state);
    ASSERT_TRUE(link.loggedIn);
    connection_testkit::RecordingServices& recorder = link.recorder;
    connection_testkit::WatchedSocket& socket = link.socket;
    recorder.sqlLinkClosed = true;

    for (const bool behindReply : {false, true}) {
        SCOPED_TRACE(behindReply ? "behind a reply" : "alone");
        socket.sent.clear();
        if (behindReply) {
            dialogs.openModeless(replyPanel("CASE-R1", "red"));
            frmZRVcaseProperties* reply = openDialogs()[0];
            QTest::keyClicks(child<QPlainTextEdit>(reply, "txtReply"), "On my way");
            QTest::mouseClick(child<QPushButton>(reply, "cmdReplySend"), Qt::LeftButton);
            reply->close();
            ASSERT_TRUE(openDialogs().empty());
        }
        dialogs.openClose(closePanel("CASE-R1"), [](bool) {});
        frmZRVcaseProperties* close = openDialogs()[0];
        QTest::keyClicks(child<QPlainTextEdit>(close, "txtClosure"), "All well");
        QTest::mouseClick(child<QPushButton>(close, "cmdConfirm"), Qt::LeftButton);
        // One line for the reply, if there is one, and two for the close. The count is taken
        // before the event loop is run again by spinUntil, so the lines are still waiting in the
        // outbox.
        const std::size_t lines = behindReply ? 3 : 2;
        ASSERT_EQ(k.state.msgStackOutbox[0].size(), lines);
        bool slowed = false;
        recorder.onSqlConnect = [&slowed] {
            // std::exchange returns the old value, false on the first call and true afterwards, so
            // each round has one tick held up by 200 ms. If the next line were timed from when the
            // late tick was due, the two would leave too close together.
            if (!std::exchange(slowed, true))
                QThread::msleep(200);
        };
        ASSERT_TRUE(
            connection_testkit::spinUntil([&] { return k.state.msgStackOutbox[0].isEmpty(); }, 10000));
        QList<int> media;
        // The last byte of each packet is taken off before parsing, because it is not part of the
        // message line.
        for (const auto& sent : socket.sent)
            media << parse_message_line(QString::fromLatin1(sent.bytes.chopped(1))).media_type;
        // The reply was queued first and must leave first, which gives reply, reason, close in the
        // second round. The reason goes ahead of the close in both.
        const QList<int> expected = {MEDIA_CASE_CLOSE_REASON, MEDIA_CASE_CLOSED};
        EXPECT_EQ(media, behindReply ? QList<int>{MEDIA_CASE_REPLY} + expected : expected);
        // Starts at 1 because each line is compared with the one before it: three lines have two
        // gaps. Each gap may fall 5 ms short of a tick to allow for timer inaccuracy.
        for (std::size_t i = 1; i < socket.sent.size(); ++i)
            EXPECT_GE(socket.sent[i].ms - socket.sent[i - 1].ms, HostWindow::kTickMs - 5) << "line " << i;
    }
}

// A box that stays up while the event loop runs, until the server has the close's two lines or
// 10 s have passed.
class BoxLeftUp final : public Prompt
{
public:
    Answer askWithDefault(Icon, const QString& title, const QString&, Buttons, Answer) override
    {
        titles << title;
        // This runs the event loop from inside the prompt, so the host window's timers go on while
        // the box counts as open. The title is noted first, which lets a waiting test see that the
        // box came up. The result is false if the close had not arrived within 10 s.
        sentWhileUp = connection_testkit::spinUntil([this] { return closeSent(); }, 10000);
        return Answer::Ok;
    }
    bool closeSent() const
    {
        // Looks through what the server has received and not through the outbox, so a line that
        // was taken from the queue but did not arrive does not count.
        for (const QString& packet : peer->packets(0))
            if (parse_message_line(packet).media_type == MEDIA_CASE_CLOSED)
                return true;
        return false;
    }
    connection_testkit::LoopbackPeer* peer = nullptr;
    QStringList titles;
    bool sentWhileUp = false;
};

// With the event log unwritable, Confirm clicked as the console's event loop delivers it: the
// log's box comes after the close, and its lines reach the server while the box is still up.
TEST_F(CaseDialogTest, AnUnwritableLogHoldsNoCloseBack)
{
    LoggedInHost link(k.state);
    ASSERT_TRUE(link.loggedIn);

    dialogs.openClose(closePanel("CASE-R1"), [](bool) {});
    frmZRVcaseProperties* close = openDialogs()[0];
    QTest::keyClicks(child<QPlainTextEdit>(close, "txtClosure"), "All well");
    BoxLeftUp box;
    box.peer = &link.peer;
    k.state.prompt = &box;
    // The log path leads through an ordinary file as if it were a folder, so no log file can be
    // opened under it, whatever rights the user running the tests has.
    const QString notAFolder = k.t.sandbox.file("not-a-folder");
    testing_support::writeFile(notAFolder, "x");
    k.state.appSettings.LogPath = notAFolder + "/";

    // The click is made from a timer inside a running loop, so that anything the dialog puts off
    // until control returns to the event loop is handled as in the program. A click made directly
    // from the test body would have no loop around it.
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        QTest::mouseClick(child<QPushButton>(close, "cmdConfirm"), Qt::LeftButton);
        loop.quit();
    });
    loop.exec();
    // The box waits in a loop of its own within this call, so by the time spinUntil returns,
    // askWithDefault has finished and sentWhileUp has its final value.
    ASSERT_TRUE(connection_testkit::spinUntil([&] { return !box.titles.isEmpty(); }));
    EXPECT_EQ(box.titles, QStringList{"Writelog"});
    EXPECT_TRUE(box.sentWhileUp) << link.peer.packets(0).join('\n').toStdString();
}

// "Case Properties" on the console's toolbar, connected as the program connects it.
class PropertiesFromTheToolbar : public ::testing::Test
{
protected:
    // The load makes the first case current, and the selection puts it on show; it follows what
    // arrives after.
    void load()
    {
        k.lists.tmrClickOpenCase().stop();
        window.Form_Load();
        console_test::followHandler(k, selection);
        // This is the link between the window and the commands: the toolbar emits a key, and
        // toolbarCommand gets it unchanged. Connected after the load, so keys emitted during the
        // load would not reach the commands.
        QObject::connect(&window, &frmZRVConsole::caseCommandRequested, &window,
                         [this](const QString& key) { commands.toolbarCommand(key); });
        window.show();
        QApplication::processEvents();
    }
    void clickProperties()
    {
        auto* bar = window.findChild<QToolBar*>("tbrMain");
        // Clicks the button that the toolbar made for the action, and not the action itself, so a
        // button that is hidden or disabled makes the test fail.
        QTest::mouseClick(bar->widgetForAction(window.findChild<QAction*>("case_props")), Qt::LeftButton);
    }
    frmZRVcaseProperties* openDialog()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<frmZRVcaseProperties*>(w); d && d->isVisible())
                return d;
        return nullptr;
    }
    QString box(frmZRVcaseProperties* d, const char* name) { return d->findChild<QLineEdit*>(name)->text(); }

    CasesKit k;
    console_test::QuietConsoleServices quiet;
    // The order of the members matters from here on: the window takes its services from quiet, and
    // the selection and the dialogs take the window, so each has to be built before the next.
    frmZRVConsole window{k.state, quiet.of(k)};
    CaseSelection selection{k.state, k.access, k.lists, k.responders, k.calls, k.console, window};
    CaseDialogActions actions{k.state, k.access, k.cases.actions, k.lists};
    CaseDialogs dialogs{k.state, actions, &window};
    CaseCommands commands{
        k.state,
        {k.lists, k.cases.actions, actions, dialogs, quiet.reports, quiet.telephony, k.calls, [](int) {}}};
};

// The peer's case id shows as it came, never as markup; a case that cannot be read is not a case
// that is missing, and the operator is told which it is.
TEST_F(PropertiesFromTheToolbar, ShowTheCaseIdAsItCameOrSayTheCaseCannotBeRead)
{
    const QString caseId = "<i>CASE</i>-R1";
    k.receive(alert(caseId, MEDIA_CASE_OPENED, ALERT_RED));
    load();
    clickProperties();
    frmZRVcaseProperties* d = openDialog();
    ASSERT_TRUE(d);
    // Compares the text as drawn and not the label's text property, which would hold the same
    // string even if the tags were taken as markup and <i> came out as italics.
    EXPECT_EQ(testing_support::drawnTexts(*d->findChild<QLabel*>("lblCaseID")), QStringList{caseId});
    QTest::mouseClick(d->findChild<QPushButton*>("cmdExit"), Qt::LeftButton);
    EXPECT_TRUE(k.t.prompt.shown.empty());

    // Renaming the table makes the query itself fail, which is different from a query that finds
    // no row. The operator gets a critical box for this, and the log gets SQLite's own message.
    k.message().exec("ALTER TABLE alertcase RENAME TO alertcase_aside");
    clickProperties();
    EXPECT_EQ(openDialog(), nullptr);
    ASSERT_EQ(k.t.prompt.shown.size(), 1u);
    EXPECT_EQ(k.t.prompt.shown[0].text, "Case Details could not be read, " + caseId);
    EXPECT_EQ(k.t.prompt.shown[0].icon, Prompt::Icon::Critical);
    EXPECT_TRUE(k.t.logTexts().contains("mnu_case_properties_Click() error - no such table: alertcase"));
}

// A closing comment longer than a view shows (it carries the closer's name as the server sent it)
// shows its first part and how much was left out.
TEST_F(PropertiesFromTheToolbar, ALongClosingCommentShowsItsShownPart)
{
    k.receive(alert("CASE-R1", MEDIA_CASE_OPENED, ALERT_RED));
    load();
    // The 24 characters in front of the name take the comment over the limit of kShownChars, so
    // shownText has to leave some of it out.
    const QString comment = "Case has been closed by " + QString(ShownPart::kShownChars, 'c');
    SQLite::Statement update(k.message(), "UPDATE alertcase SET close_comment = ?");
    update.bind(1, comment.toStdString());
    update.exec();
    clickProperties();
    frmZRVcaseProperties* d = openDialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->findChild<QPlainTextEdit*>("txtComment")->toPlainText(), shownText(comment));
}

// The dates show as stored, whatever the time zone makes of them: here at a midnight that the
// clocks skip and in an hour that the spring clock change skips.
TEST_F(PropertiesFromTheToolbar, ShowStoredDatesAsTheyAreInEveryTimeZone)
{
    k.receive(alert("CASE-R1", MEDIA_CASE_OPENED, ALERT_RED));
    load();
    // London goes from 01:00 to 02:00 on 29 March 2026 and Havana from 00:00 to 01:00 on 8 March,
    // so the opening times of the first two rows do not exist there as local times. The third zone
    // has no clock change: 00:00 to 01:20 on the next day is 25 hours 20 minutes, shown as 1 day,
    // 1 hour and 20 minutes.
    const struct
    {
        const char* zone;
        const char* opened;
        const char* closed;
        const char* duration;
    } zones[] = {
        {"Europe/London", "2026-03-29 01:30:00", "2026-03-29 01:45:00", "0 Day(s) 00 Hours 15 Min(s)"},
        {"America/Havana", "2026-03-08 00:00:00", "2026-03-08 00:20:00", "0 Day(s) 00 Hours 20 Min(s)"},
        {"Asia/Kolkata", "2026-03-08 00:00:00", "2026-03-09 01:20:00", "1 Day(s) 01 Hours 20 Min(s)"},
    };
    for (const auto& z : zones) {
        SCOPED_TRACE(z.zone);
        // The zone holds for the rest of this round, so the click that reads the dates and the
        // checks on what is shown run under it.
        testing_support::ScopedTimeZone zone(z.zone);
        // There is a single case in the database, so the update needs no WHERE. The dates are read
        // again at each click, which is why the dialog has to be closed at the end of the round.
        k.message().exec(
            QStringLiteral("UPDATE alertcase SET case_status = 1, open_date = '%1', close_date = '%2'")
                .arg(z.opened, z.closed)
                .toStdString());
        clickProperties();
        frmZRVcaseProperties* d = openDialog();
        ASSERT_TRUE(d);
        EXPECT_EQ(box(d, "txtOpened"), QString(z.opened).replace('-', '/'));
        EXPECT_EQ(box(d, "txtStatus"), "Closed " + QString(z.closed).replace('-', '/'));
        EXPECT_EQ(box(d, "txtAlertDuration"), z.duration);
        QTest::mouseClick(d->findChild<QPushButton*>("cmdExit"), Qt::LeftButton);
    }
}

} // namespace
