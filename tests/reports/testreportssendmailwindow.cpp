// The e-mail window of a case report as the operator sees it.
#include "reports/sendmail.h"
#include "reports/smtpmailer.h"
#include "reports/ui/sendmailwindow.h"
#include "reportskit.h"
#include "support/widgetsupport.h"

#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace reports_test;

TEST(SendMailWindow, ShowsTheSelectedCaseReadyToSend)
{
    cases_test::CasesKit kit;
    FakeReportConsole console;
    console.profile = QStringList{"Lone Worker", "0700111222"};
    addCase(kit, "C3", 3, "LW01", "T001", "2026-03-13 08:00:00");
    kit.state.appSettings.selected_case.case_id = "C3";
    CurlMailer mailer{CurlMailer::Timeouts{2000, 3000}};
    SendMail model{kit.state, kit.access, kit.lists, console, mailer};
    frmSendMail window(model, nullptr);
    window.showWindow();
    QApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    testing_support::saveScreenshot(window, "frmSendMail");
}
