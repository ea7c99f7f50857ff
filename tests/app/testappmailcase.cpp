// "e-Mail Case" as the operator meets it in the program's console: the window speaks for the case
// it was opened on, even after the console has moved on to a new red case.
#include "messages/codes.h"
#include "programconsole.h"
#include "support/ownclock.h"
#include "support/servers.h"

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace cases_test;

namespace {

// The program's console, loaded, with the case logic it shows.
struct MailingConsole : ProgramConsole
{
    MailingConsole() { host.setCases(cases); }
    ~MailingConsole() { host.unload(); }

    // A red case of the lone worker, with one alert of that text.
    void receiveRedCase(const QString& caseId, const QString& worker, const QString& text)
    {
        // One assignment puts the worker in both fields, so the case's asset and the alert's
        // sender can't differ.
        msg_record m = alert(caseId, MEDIA_CASE_OPENED, ALERT_RED);
        m.asset_id = m.message_source_pid = worker;
        m.message_text = text;
        receive(m);
    }
    frmZRVConsole& console() { return *host.window(); }
    void clickEmailCase()
    {
        // An action can't be clicked itself; the toolbar's widget for it takes a real mouse click,
        // as the operator's would.
        auto* toolbar = console().findChild<QToolBar*>("tbrMedia");
        QTest::mouseClick(toolbar->widgetForAction(console().findChild<QAction*>("email")), Qt::LeftButton);
    }
    static QList<QWidget*> mailWindows()
    {
        QList<QWidget*> shown;
        // Hidden windows are passed over, so the list holds just what the operator can see, and
        // its pointers tell whether a window is the same one.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "frmSendMail" && w->isVisible())
                shown << w;
        return shown;
    }
};

void type(QWidget* box, const QString& text)
{
    box->setFocus();
    // Select all and Delete empty the box first; otherwise the typed text would join whatever the
    // window had filled in.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

} // namespace

TEST(AppMailCase, MailsTheCaseItWasOpenedOnAfterANewRedCaseIsSelected)
{
    QTemporaryDir folder;
    testing_support::SmtpServer smtp(folder.path());
    if (!smtp.available())
        GTEST_SKIP() << "aiosmtpd is not available";
    MailingConsole p;
    // The second worker needs a name of its own, since the wait below recognises the new case by
    // it.
    p.k.addUser("LW02", "Second Worker", "07700900002");
    p.receiveRedCase("CASE-M1", "LW01", "First worker fell");
    // With this timer stopped before the console loads, choosing the first case is left to the
    // mouse click below.
    p.cases.lists.tmrClickOpenCase().stop();
    p.host.loadConsole();
    frmZRVConsole& console = p.console();
    console.show();
    console.resize(20820 / 15, 11340 / 15);
    QApplication::processEvents();
    auto* cases = console.findChild<QTableView*>("grid_opencases");
    // visualRect() is in viewport coordinates, so the click goes to the viewport and not to the
    // table.
    QTest::mouseClick(cases->viewport(), Qt::LeftButton, {},
                      cases->visualRect(cases->model()->index(0, 0)).center());
    ASSERT_EQ(p.k.state.appSettings.selected_case.case_id, "CASE-M1");

    p.clickEmailCase();
    ASSERT_EQ(MailingConsole::mailWindows().size(), 1);
    QWidget* mail = MailingConsole::mailWindows()[0];
    const auto subject = [&] { return mail->findChild<QPlainTextEdit*>("txtSubject")->toPlainText(); };
    const QString firstSubject = "ZRV Alert for Lone Worker (0700111222), Case ID CASE-M1";
    EXPECT_EQ(subject().toStdString(), firstSubject.toStdString());

    // The new red case comes up in the console on its own, as the operator watches.
    p.receiveRedCase("CASE-M2", "LW02", "Second worker fell");
    auto* worker = console.findChild<QLineEdit*>("txtProfile_0");
    // Waiting for the second worker's name proves the console has moved on; without it the checks
    // below could pass with CASE-M1 still on show.
    ASSERT_TRUE(testing_support::waitForOwn([&] { return worker->text() == "Second Worker"; }, 10000));
    EXPECT_EQ(p.k.state.appSettings.selected_case.case_id, "CASE-M2");

    // Clicked again, the open window comes forward as it was.
    p.clickEmailCase();
    // Comparing with a list of this one pointer rules out both a second window and a replacement.
    EXPECT_EQ(MailingConsole::mailWindows(), QList<QWidget*>{mail});
    EXPECT_EQ(subject().toStdString(), firstSubject.toStdString());

    type(mail->findChild<QLineEdit*>("txtServer"), QString("127.0.0.1:%1").arg(smtp.port()));
    type(mail->findChild<QLineEdit*>("txtFrom"), "desk@corp.test");
    type(mail->findChild<QPlainTextEdit*>("txtTo"), "duty@corp.test");
    QTest::mouseClick(mail->findChild<QPushButton*>("cmdSendMailSend"), Qt::LeftButton);
    auto* status = mail->findChild<QListWidget*>("lstStatus");
    // A status row alone might come in mid-send, so the button must also be enabled again before
    // the last row is read as the result.
    ASSERT_TRUE(testing_support::waitForOwn(
        [&] { return status->count() > 0 && mail->findChild<QPushButton*>("cmdSendMailSend")->isEnabled(); },
        20000));
    ASSERT_EQ(status->item(status->count() - 1)->text(), "Send Successful!");

    ASSERT_EQ(smtp.mails(), 1);
    const QJsonObject sent = smtp.mail(1);
    // Every Subject header is gathered, so a missing one gives an empty string and a doubled one
    // gives two texts joined by a bar; either fails the comparison.
    QStringList subjects;
    for (const QJsonValue h : sent["headers"].toArray())
        if (h[0].toString() == "Subject")
            subjects << h[1].toString();
    EXPECT_EQ(subjects.join('|').toStdString(), firstSubject.toStdString());
    const std::string body = sent["body"].toString().toStdString();
    EXPECT_TRUE(body.starts_with("ZRV Alert Report for Lone Worker :Lone Worker (LW01) \r\n")) << body;
    EXPECT_NE(body.find("\r\nFirst worker fell\r\n"), std::string::npos) << body;
    // "Second" begins both the other worker's name and that case's alert text, so one search
    // covers both leaks.
    EXPECT_EQ(body.find("Second"), std::string::npos) << body;
}
