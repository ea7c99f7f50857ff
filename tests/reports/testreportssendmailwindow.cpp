// The e-mail window of a case report as the operator sees it, opened as the console opens it.
#include "cases/caselists.h"
#include "reports/ui/reportwindows.h"
#include "reports/ui/sendmailwindow.h"
#include "reportskit.h"
#include "support/ownclock.h"
#include "support/testsupport.h"
#include "support/widgetsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>
#include <memory>

using namespace reports_test;

namespace {

// The name servers that the system's resolver asks.
QStringList nameServers()
{
    QStringList servers;
    for (const QByteArray& line : testing_support::readFile("/etc/resolv.conf").split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() > 1 && words[0] == "nameserver")
            servers << QString::fromLatin1(words[1]);
    }
    return servers;
}

// A name server on 127.0.0.1 that takes every query and never answers. The resolver asks a
// query again only once its wait for the first answer has run out.
class SilentNameServer
{
public:
    bool listen() { return m_socket.bind(QHostAddress::LocalHost, 53); }
    bool asked()
    {
        read();
        return !m_ids.isEmpty();
    }
    bool askedAgain()
    {
        read();
        return m_again;
    }

private:
    void read()
    {
        while (m_socket.hasPendingDatagrams()) {
            const QByteArray query = m_socket.receiveDatagram().data();
            if (query.size() < 2)
                continue;
            const quint16 id = quint16(quint8(query[0]) << 8 | quint8(query[1]));
            m_again = m_again || m_ids.contains(id);
            m_ids.insert(id);
        }
    }
    QUdpSocket m_socket;
    QSet<quint16> m_ids;
    bool m_again = false;
};

struct SendMailWindow : ::testing::Test
{
    cases_test::CasesKit kit;
    FakeReportConsole console;
    std::unique_ptr<ReportWindows> reports;
    // Takes connections and never greets.
    QTcpServer mute;

    SendMailWindow()
    {
        console.profile = QStringList{"Lone Worker", "0700111222"};
        addCase(kit, "C3", 3, "LW01", "T001", "2026-03-13 08:00:00");
        kit.state.appSettings.selected_case.case_id = "C3";
        console.history["C3"] = {{"2026/03/13 09:00:00 ", "SOS"}};
        kit.lists.showTab(CaseLists::White);
        reports =
            std::make_unique<ReportWindows>(kit.state, kit.access, kit.lists, console, nullptr, nullptr);
        EXPECT_TRUE(mute.listen(QHostAddress::LocalHost));
    }
    frmSendMail& window() { return reports->sendMailWindow(); }
    template <class W> W* child(const char* name)
    {
        W* w = window().findChild<W*>(name);
        EXPECT_TRUE(w) << name;
        return w;
    }
    void type(const char* box, const QString& text)
    {
        QWidget* w = child<QWidget>(box);
        w->setFocus();
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_Delete);
        QTest::keyClicks(w, text);
    }
    void click(const char* button) { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }
    // The boxes that a mail needs filled, and Send.
    void send(const QString& host)
    {
        type("txtServer", host);
        type("txtFrom", "desk@corp.test");
        type("txtTo", "a@x.test");
        click("cmdSendMailSend");
    }
    // The status list's lines, one a line.
    std::string status()
    {
        QStringList lines;
        auto* list = child<QListWidget>("lstStatus");
        for (int row = 0; row < list->count(); ++row)
            lines << list->item(row)->text();
        return lines.join('\n').toStdString();
    }
    QString muteHost() const { return QString("127.0.0.1:%1").arg(mute.serverPort()); }
};

TEST_F(SendMailWindow, OpensCentredOnTheScreen)
{
    reports->show_send_mail();
    QApplication::processEvents();
    ASSERT_TRUE(window().isVisible());
    // Its frame is unknown until it shows: a few pixels of slack.
    const QPoint frame = window().frameGeometry().center();
    const QPoint screen = window().screen()->availableGeometry().center();
    EXPECT_NEAR(frame.x(), screen.x(), 4);
    EXPECT_NEAR(frame.y(), screen.y(), 4);
    testing_support::saveScreenshot(window(), "frmSendMail");
}

TEST_F(SendMailWindow, EachAttemptShowsItsReasonAndEachShowingStartsAfresh)
{
    const QString failed = "Your attempt to send mail failed for the following reason(s): ";
    reports->show_send_mail();
    type("txtServer", "mail.test/x");
    type("txtFrom", "desk@corp.test");
    type("txtTo", "a@x.test");
    click("cmdSendMailSend");
    EXPECT_EQ(status(), (failed + "The SMTP host is not a host name with an optional port").toStdString());
    type("txtServer", "mail.test");
    type("txtTo", "not an address");
    click("cmdSendMailSend");
    EXPECT_EQ(status(), (failed + "The recipient 'not an address' is not valid").toStdString());

    // Closed while a mail waits on a server: the next showing is a fresh window, the mail gone.
    type("txtServer", muteHost());
    type("txtTo", "a@x.test");
    click("cmdSendMailSend");
    EXPECT_FALSE(child<QPushButton>("cmdSendMailSend")->isEnabled());
    ASSERT_TRUE(testing_support::waitForOwn([&] { return mute.hasPendingConnections(); }));
    QTcpSocket* waiting = mute.nextPendingConnection();
    click("cmdSendMailCancel");
    EXPECT_FALSE(window().isVisible());
    reports->show_send_mail();
    ASSERT_TRUE(
        testing_support::waitForOwn([&] { return waiting->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(status(), "");
    EXPECT_EQ(child<QLabel>("lblProgress")->text().toStdString(), "Progress  ");
    EXPECT_TRUE(child<QPushButton>("cmdSendMailSend")->isEnabled());
    EXPECT_EQ(child<QLineEdit>("txtServer")->text().toStdString(), muteHost().toStdString());
}

// A failure's reason is read whole inside the list, its lines wrapped at the list's edge.
TEST_F(SendMailWindow, AFailuresReasonWrapsInsideTheStatusList)
{
    reports->show_send_mail();
    send("mail.test/x");
    QApplication::processEvents();
    auto* list = child<QListWidget>("lstStatus");
    ASSERT_EQ(list->count(), 1);
    EXPECT_LE(list->visualItemRect(list->item(0)).right(), list->viewport()->rect().right());
    const QStringList lines = testing_support::drawnTexts(*list->viewport());
    EXPECT_GT(lines.size(), 1);
    EXPECT_EQ(lines.join(' ').simplified(),
              "Your attempt to send mail failed for the following reason(s): The SMTP host is "
              "not a host name with an optional port");
}

TEST_F(SendMailWindow, ExitWithAMailOnItsWayKeepsTheBoxesAndDoesNotWait)
{
    reports->show_send_mail();
    send(muteHost());
    ASSERT_FALSE(child<QPushButton>("cmdSendMailSend")->isEnabled());
    type("txtFromName", "Night Desk");
    ASSERT_TRUE(testing_support::waitForOwn([&] { return mute.hasPendingConnections(); }));
    QElapsedTimer clock;
    clock.start();
    reports.reset();
    const qint64 ms = clock.elapsed();
    testing_support::reportMs("exit_ms", "exit with a mail on its way", ms);
    EXPECT_LT(ms, kWaitingForTheMailMs) << "the exit waited for the mail";
    const QByteArray ini = testing_support::readFile(kit.state.appSettings.SysPath + "email.ini");
    EXPECT_TRUE(ini.contains("fromname=Night Desk")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("smtp=" + muteHost().toLatin1())) << ini.toStdString();
}

// The SMTP host's name goes to a name server that never answers (tests/fixtures/silent_resolver.sh
// points the resolver at this test): the console's exit does not wait for the lookup.
TEST_F(SendMailWindow, ExitDuringANameLookupThatNeverAnswersDoesNotWait)
{
    SilentNameServer dns;
    if (nameServers() != QStringList{"127.0.0.1"} || !dns.listen())
        GTEST_SKIP() << "the resolver does not ask a silent name server of this test's own";
    reports->show_send_mail();
    send("mail.corp.test");
    ASSERT_TRUE(testing_support::waitForOwn([&] { return dns.asked(); }));
    QElapsedTimer clock;
    clock.start();
    reports.reset();
    testing_support::reportMs("exit_ms", "exit during the name lookup", clock.elapsed());
    EXPECT_FALSE(dns.askedAgain()) << "the exit waited for the lookup";
}

} // namespace
