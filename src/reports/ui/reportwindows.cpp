/*
 * Wires the report printer, commands, mail model and mail window together; the window is declared
 * last, so its destructor can still reach the model.
 */
#include "reports/ui/reportwindows.h"

ReportWindows::ReportWindows(AppState& state, localdb::DataAccess& access, CaseLists& lists,
                             ReportConsole& console, FormTranslator* translator, QWidget* owner)
    : m_printer(report_printer(), QtReportPrinter::printDialog(owner)),
      m_commands(state, access, lists, console, m_printer), m_mail(state, access, lists, console, m_mailer),
      m_window(m_mail, translator, nullptr)
{
}
