// The e-mail window of a case report as the operator sees it, opened as the console opens it.
#include "cases/caselists.h"
#include "reports/ui/reportwindows.h"
#include "reports/ui/sendmailwindow.h"
#include "reportskit.h"
#include "support/testsupport.h"
#include "support/widgetsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>

using namespace reports_test;

namespace {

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
        kit.lists.alertGrid(CaseLists::White)
            .appendRow({"2026/03/13 09:00:00 ", "From: A", "LW01", "", "", "SOS", "35", "C3"});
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
    click("cmdSendMailCancel");
    EXPECT_FALSE(window().isVisible());
    reports->show_send_mail();
    QTest::qWait(300);
    EXPECT_EQ(status(), "");
    EXPECT_EQ(child<QLabel>("lblProgress")->text().toStdString(), "Progress  ");
    EXPECT_TRUE(child<QPushButton>("cmdSendMailSend")->isEnabled());
    EXPECT_EQ(child<QLineEdit>("txtServer")->text().toStdString(), muteHost().toStdString());
}

// A failure's reason is read whole inside the list, its lines wrapped at the list's edge.
TEST_F(SendMailWindow, AFailuresReasonWrapsInsideTheStatusList)
{
    reports->show_send_mail();
    type("txtServer", "mail.test/x");
    type("txtFrom", "desk@corp.test");
    type("txtTo", "a@x.test");
    click("cmdSendMailSend");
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
    type("txtServer", muteHost());
    type("txtFrom", "desk@corp.test");
    type("txtTo", "a@x.test");
    click("cmdSendMailSend");
    ASSERT_FALSE(child<QPushButton>("cmdSendMailSend")->isEnabled());
    type("txtFromName", "Night Desk");
    QTest::qWait(300);
    QElapsedTimer clock;
    clock.start();
    reports.reset();
    EXPECT_LT(clock.elapsed(), 1000);
    const QByteArray ini = testing_support::readFile(kit.state.appSettings.SysPath + "email.ini");
    EXPECT_TRUE(ini.contains("fromname=Night Desk")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("smtp=" + muteHost().toLatin1())) << ini.toStdString();
}

} // namespace
