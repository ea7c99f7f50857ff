// The address book, the mobile contacts, the messaging tray icon and the contacts import end to
// end: each pick opens the host window's shared composer, the operator types and sends, and the
// real host window's tick carries the message to an alerting server on loopback.
#include "alertserver/scenario.h"
#include "alertserver/scriptedserver.h"
#include "composerkit.h"
#include "connection/hostwindow.h"
#include "connection/remotecommands.h"
#include "connection/serversocket.h"
#include "connectiontestkit.h"
#include "localdb/gridlayouts.h"
#include "messenger/addressbook.h"
#include "messenger/composeentries.h"
#include "messenger/contactsimport.h"
#include "messenger/hostmessenger.h"
#include "messenger/ui/frmsystray.h"
#include "messenger/ui/newmessagewindow.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using connection_testkit::spinUntil;
using messenger_test::ComposerKit;
using List = AddressBook::List;

namespace {

// Checks the form of a message ID: 26 upper-case hex digits and then the operator's ID, 30
// characters in all.
const QRegularExpression kId("^[0-9A-F]{26}OP01$");
// Checks only the layout of the date, not whether month or hour are in range.
const QRegularExpression kDate("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d$");

// What a message line must say beyond the fields every message of the operator shares.
struct Expected
{
    // The recipient's user ID, or GW01 when the message goes to a mobile number.
    QString to;
    QString toName;
    QString style;
    // A single space for a user, and the number as typed for a mobile recipient.
    QString mobileAddress;
    // Compared with both wemb_id and asset_id; empty for a mobile recipient.
    QString wembId;
};

// The operator logged on to a scripted server that expects one message; the address book and
// the composer are the host window's own.
class PeripherySession : public ::testing::Test
{
protected:
    PeripherySession()
    {
        kit.addUser("U001", "Client One", "07111111111", 1, false);
        kit.addMobileContact("Ann Mobile", "07700900123");
        kit.state.lUser.external_sms = true;
        kit.state.login_request.user_name = "operator";
        kit.state.login_request.password = "pw";
        kit.state.servers[0].server_id = "01";
        // The name expected as message_from_name: the scripted login reply gives the operator the
        // ID OP01.
        recorder.accountNames["OP01"] = "Operator One";
        messenger.setup_grid_titles();
    }

    // Brings up the server, then the host window, and returns only once the login has succeeded. A
    // failed assertion here makes gtest skip the test body.
    void SetUp() override
    {
        QString error;
        // The script fixes the order of packets: connection, login request, login reply for OP01,
        // acknowledgement, then the one message. Another order makes the outcome fail.
        auto steps = parseScenario(
            QStringList({"expect_connect", "expect LGR", "send LGT OP01 \"\" \"\" {date} {time}",
                         "expect ACK", "expect MSG", "sleep 100"})
                .join('\n'),
            ScenarioOptions{}, &error);
        ASSERT_TRUE(steps) << error.toStdString();
        server = std::make_unique<ScriptedServer>(std::move(*steps));
        connection_testkit::useTestClock(*server);
        ASSERT_TRUE(server->listen());
        server->start();
        // The port is known only once the server listens, so the entry for the host window is
        // built after that.
        server_record entry = connection_testkit::localServer(server->port());
        entry.server_id = "01";
        recorder.servers = {entry};
        // Emptied so that the wsConn[0] read below is the connection the host window sets up in
        // Form_Load.
        kit.state.wsConn.clear();
        HostServices services = recorder.services();
        // Puts the real messenger into the recorded services, so messages sent from the composer
        // travel through the host window's tick.
        services.messenger = &messenger;
        host = std::make_unique<HostWindow>(kit.state, socket, services, false);
        host->Form_Load();
        ASSERT_TRUE(tickUntil([&] { return kit.state.wsConn[0].LOGIN_STATE == LOGIN_OK; }));
    }

    // A test that stops early can leave a composer visible. This body runs before the members are
    // destroyed, so the window goes while the objects it was opened from still exist; deleting
    // null does nothing.
    ~PeripherySession() override { delete openComposer(); }

    // Each round first lets events run until the condition holds or the short wait ends, then
    // moves the test clock on by one tick and calls the timer by hand. The number of rounds is
    // bounded, so a condition that never comes true ends in false and not in a hang.
    bool tickUntil(const std::function<bool()>& condition, int maxTicks = 400)
    {
        for (int i = 0; i < maxTicks; ++i) {
            if (spinUntil(condition, 20))
                return true;
            kit.k.t.clock.advanceMs(HostWindow::kTickMs);
            host->tmrSystem_Timer();
        }
        // Looks once more, because the last tick may have made the condition true.
        return condition();
    }

    static frmNewMessage* openComposer()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<frmNewMessage*>(widget); window && window->isVisible())
                return window;
        return nullptr;
    }

    // In the open composer: types the recipients into the To box and leaves it for the message
    // box, which resolves it; types the message and presses Send. Returns the To box
    // as resolved.
    QString typeAndSend(const QString& recipients, const QString& text)
    {
        frmNewMessage* window = openComposer();
        if (!window) {
            // The ASSERT macros return without a value, so they cannot be used in a function that
            // returns a QString.
            ADD_FAILURE() << "no composer is open";
            return {};
        }
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        auto* to = window->findChild<QPlainTextEdit*>("msgDetail_0");
        auto* message = window->findChild<QPlainTextEdit*>("msgDetail_2");
        // A pick's name only reaches the To box: leaving the box is what checks it.
        to->setFocus();
        // Empty recipients type nothing, which keeps the text a pick has already placed in the
        // box.
        QTest::keyClicks(to, recipients);
        message->setFocus();
        // Read after the focus has moved, when the names are resolved, and before Send closes the
        // window.
        const QString resolved = to->toPlainText();
        QTest::keyClicks(message, text);
        auto* send = window->findChild<QPushButton*>("cmdSend");
        EXPECT_TRUE(send->isEnabled()) << "To box: " << resolved.toStdString();
        QTest::mouseClick(send, Qt::LeftButton);
        EXPECT_FALSE(window->isVisible());
        return resolved;
    }

    // The one message the server received, checked field by field.
    void expectSent(const QString& text, const Expected& e)
    {
        // Finishing and passing are separate: the wait ends on failure too, and the next line then
        // reports the server's own message.
        ASSERT_TRUE(tickUntil([&] { return server->outcome().finished; }));
        ASSERT_TRUE(server->outcome().passed) << server->outcome().message.toStdString();
        std::vector<msg_record> sent;
        // The login request and the acknowledgement are received as well; only message packets are
        // parsed.
        for (const ScriptedServer::Received& r : server->received())
            if (r.packet.startsWith("MSG\t"))
                sent.push_back(parse_message_line(QString::fromLatin1(r.packet)));
        // Has to be fatal, since the next line takes the first element.
        ASSERT_EQ(sent.size(), 1u);
        const msg_record& m = sent[0];
        EXPECT_TRUE(m.parse_ok) << m.parse_error.toStdString();
        EXPECT_EQ(m.packet_code, "MSG");
        EXPECT_EQ(m.server_id, "01");
        EXPECT_TRUE(kId.match(m.message_id).hasMatch()) << m.message_id.toStdString();
        EXPECT_TRUE(kDate.match(m.message_date).hasMatch()) << m.message_date.toStdString();
        EXPECT_EQ(m.message_text, text);
        EXPECT_EQ(m.message_from, "OP01");
        EXPECT_EQ(m.message_from_name, "Operator One");
        EXPECT_EQ(m.message_type, "01");
        EXPECT_EQ(m.message_type_text, "Normal");
        EXPECT_EQ(m.message_source_id, m.message_id) << "a new message opens its own conversation";
        EXPECT_EQ(m.message_source_pid, "OP01");
        EXPECT_EQ(m.message_status, 2);
        EXPECT_TRUE(m.message_response);
        EXPECT_EQ(m.alert_type, 0);
        EXPECT_EQ(m.message_to, e.to);
        EXPECT_EQ(m.message_to_name, e.toName);
        EXPECT_EQ(m.message_style, e.style);
        EXPECT_EQ(m.message_mobile_address, e.mobileAddress);
        EXPECT_EQ(m.wemb_id, e.wembId);
        EXPECT_EQ(m.asset_id, e.wembId);
        // The message has left the outbox and will not be sent again by a later tick.
        EXPECT_TRUE(kit.state.msgStackOutbox[0].isEmpty());
    }

    // The order matters: later members are built from earlier ones and are destroyed first, so the
    // host window goes before its socket, the server and the messenger.
    ComposerKit kit;
    RemoteCommands commands{kit.state, kit.k.dbs};
    HostMessenger messenger{kit.state, kit.k.access, commands, {}};
    NewMessageWindows windows{kit.state, kit.k.access, kit.records, kit.k.store, messenger};
    ComposeEntries entries{kit.state, kit.k.access, kit.records, messenger, windows};
    AddressBook book{kit.state, kit.k.access, kit.records, messenger, entries};
    connection_testkit::RecordingServices recorder;
    TcpServerSocket socket;
    std::unique_ptr<ScriptedServer> server;
    std::unique_ptr<HostWindow> host;
};

TEST_F(PeripherySession, AUsersGridDoubleClickSendsToThatUser)
{
    // The two placeholders take the values 1 and 2, so the grid holds only users of those profile
    // types.
    localdb::GridLoad load{
        "c_users", "users", " WHERE profile_type = ? OR profile_type = ? ", "ORDER BY account_name", {1, 2},
        true,      400};
    localdb::db_sys_load_grid(kit.k.access, load, book.grid(List::users));
    // Row 0 holds the titles, so row 1 is the first user.
    book.grid(List::users).currentRow = 1;
    book.grid(List::users).currentColumn = 0;

    book.grid_DblClick(List::users);
    // The double click has already put "Client One;" into the To box, so no recipient is typed.
    EXPECT_EQ(typeAndSend({}, "Are you safe?"), "Client One;");
    // The message is addressed by the user's ID, with the name carried beside it.
    expectSent("Are you safe?", {"U001", "Client One", "1", " ", "U001"});
}

TEST_F(PeripherySession, AMobileContactDoubleClickThenItsNumberTyped)
{
    localdb::db_load_grid(kit.k.access, {"c_users_mobile", "mobile_users", {}, {}, {}, true, 0},
                          book.grid(List::mobile));
    book.grid(List::mobile).currentRow = 1;
    book.grid(List::mobile).currentColumn = 0;

    book.grid_DblClick(List::mobile);
    // The pick is remembered in the state, but the To box stays empty, so the number still has to
    // be typed.
    EXPECT_TRUE(kit.state.mobile_recipient.valid);
    EXPECT_EQ(kit.state.mobile_recipient.name, "Ann Mobile");
    // The pick names no recipient: the composer's recipients are what its To box holds.
    EXPECT_EQ(typeAndSend("07700900123", " Gate 3 "), "07700900123");
    // The spaces around the text survive. A number typed without brackets stays a bare number, so
    // the name field holds the number and not "Ann Mobile".
    expectSent(" Gate 3 ", {"GW01", "07700900123", "2", "07700900123", ""});
}

TEST_F(PeripherySession, TheTraysNewMessageWithATypedRecipient)
{
    SysTrayHost trayHost;
    // The tray's callback leads to the same entry point as the application's, so the shared
    // composer opens.
    FrmSysTray tray(kit.state, kit.k.access, trayHost, [this] { entries.tray_new_message(); });
    tray.Form_Load();
    // Queued before the click, because the test's popup menu answers with this choice as soon as
    // it is shown.
    kit.k.t.popupMenu.choices = {FrmSysTray::mNew_message};

    tray.mouseMessage(systray::kRightButtonUp);
    ASSERT_EQ(kit.k.t.popupMenu.shown.size(), 1u);
    EXPECT_EQ(kit.k.t.popupMenu.shown[0].menuName, "mPopupMenu");
    EXPECT_EQ(typeAndSend("Client One", "Call the office"), "Client One");
    expectSent("Call the office", {"U001", "Client One", "1", " ", "U001"});
}

TEST_F(PeripherySession, AnImportedContactsNumberResolvesToItsName)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("contacts.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Tab-separated with a title row; the user ID column is empty. The number is stored with +44,
    // and its last nine digits, 700900456, equal those of 07700900456 typed below.
    file.write("Name\tNumber\tUser ID\tMMN\tFolder\n"
               "Bea Imported\t+447700900456\t\tFalse\tSite crew\n");
    // Closing writes out the buffered text before the importer opens the file by name.
    file.close();
    const ContactsImportResult imported =
        cls_contactsimport(kit.k.access, book.tree(List::mobile)).importContacts(file.fileName());
    ASSERT_EQ(imported.stored, 1) << imported.notes.join('\n').toStdString();

    entries.mnu_file_new_message_Click();
    // Typed without the country prefix: the last nine digits find the contact.
    EXPECT_EQ(typeAndSend("07700900456(x)", "Meet at the gate"), "07700900456(Bea Imported)");
    // The number goes out as it was typed, not in the imported +44 form, while the name comes from
    // the contact and replaces the "x" in brackets.
    expectSent("Meet at the gate", {"GW01", "Bea Imported", "2", "07700900456", ""});
}

} // namespace
