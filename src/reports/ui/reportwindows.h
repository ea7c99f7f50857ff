#pragma once

#include "console/consoleservices.h"
#include "reports/reportcommands.h"
#include "reports/sendmail.h"
#include "reports/smtpmailer.h"
#include "reports/ui/printersurface.h"
#include "reports/ui/sendmailwindow.h"

struct AppState;
class CaseLists;
class FormTranslator;
class QWidget;

namespace localdb {
class DataAccess;
}

// The console's reports as one piece: the commands on the process-wide printer with its print
// dialog over the console, and the e-mail window (a window of its own, so that it never dies
// with the console before this object).
class ReportWindows final : public ConsoleReports
{
public:
    ReportWindows(AppState& state, localdb::DataAccess& access, CaseLists& lists, ReportConsole& console,
                  FormTranslator* translator, QWidget* owner);

    void print_case() override { m_commands.print_case(); }
    void print_case_of(int tab, const QString& caseId) override { m_commands.print_case_of(tab, caseId); }
    void print_case_list() override { m_commands.print_case_list(); }
    void mnu_onduty_print() override { m_commands.mnu_onduty_print(); }
    void mnu_tpa_print() override { m_commands.mnu_tpa_print(); }
    void show_send_mail() override { m_window.showWindow(); }

    ReportCommands& commands() { return m_commands; }
    frmSendMail& sendMailWindow() { return m_window; }

private:
    QtReportPrinter m_printer;
    ReportCommands m_commands;
    CurlMailer m_mailer;
    SendMail m_mail;
    frmSendMail m_window;
};
