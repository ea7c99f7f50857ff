/*
 * Runs the print commands: one case, a whole list of cases, and the two registers chosen by date
 * range. A list is printed one case per turn of the event loop, with its progress kept in m_list,
 * and the other commands are refused meanwhile. Case reports are drawn into one job that endJob
 * closes. The registers share printRegister, which asks for dates, selects rows, asks for a
 * printer and prints, in that order.
 */
#include "reports/reportcommands.h"

#include "cases/caselists.h"
#include "cases/gridmodel.h"
#include "common/appstate.h"
#include "common/eventlog.h"
#include "common/prompt.h"
#include "console/casecommands.h"
#include "reports/reportconsole.h"
#include "reports/reportdata.h"
#include "reports/zrvprint.h"

#include <QTimer>

#include <exception>

namespace {

const QString kTitle = QStringLiteral("Wendrel Dovrane");

} // namespace

// The list in print: its tab's case list, read again on every turn, and the next row.
struct ReportCommands::ListJob
{
    // Turns null if the grid is destroyed between two turns, which ends the job early.
    QPointer<GridModel> cases;
    QStringList alertTitles;
    int next = 0;
};

ReportCommands::ReportCommands(AppState& state, localdb::DataAccess& access, CaseLists& lists,
                               ReportConsole& console, ReportPrinter& printer, QObject* parent)
    : QObject(parent), m_state(state), m_access(access), m_lists(lists), m_console(console),
      m_printer(printer)
{
}

// Defined here because ListJob must be a complete type where its owner deletes it.
ReportCommands::~ReportCommands() = default;

GridModel* ReportCommands::caseGrid(int tab) const
{
    // The history has grids of its own. A tab that is neither history nor a case tab gives null,
    // which callers take as nothing to print.
    if (tab == CaseLists::History)
        return &m_lists.historyCases();
    if (tab >= 0 && tab < CaseLists::kCaseTabs)
        return &m_lists.caseGrid(tab);
    return nullptr;
}

GridModel* ReportCommands::alertGrid(int tab) const
{
    if (tab == CaseLists::History)
        return &m_lists.historyAlerts();
    if (tab >= 0 && tab < CaseLists::kCaseTabs)
        return &m_lists.alertGrid(tab);
    return nullptr;
}

bool ReportCommands::refuseWhilePrinting(const char* command) const
{
    // Another report would draw on the same surface between two cases, and its endDoc would cut
    // the list's job in two.
    if (!printing())
        return false;
    m_state.log->Writelog(QLatin1String(command) +
                          QStringLiteral("() ignored, a list of cases is being printed"));
    return true;
}

void ReportCommands::print_case()
{
    const int tab = m_lists.currentTab();
    const GridModel* cases = caseGrid(tab);
    if (cases && cases->currentRow() >= 0)
        print_case_of(tab, cases->caseId(cases->currentRow()));
}

void ReportCommands::print_case_of(int tab, const QString& caseId)
{
    if (refuseWhilePrinting("mnu_open_cases_print_Click"))
        return;
    const GridModel* shown = alertGrid(tab);
    // The printer is asked for last, so no dialog appears when there is nothing to print.
    if (!shown || caseId.isEmpty() || !m_printer.choose_printer())
        return;
    // The print dialog kept events running.
    if (m_lists.caseGone(tab, caseId)) {
        tellCaseLeft(m_state, "mnu_open_cases_print_Click", caseId);
        return;
    }
    print_case_report(caseId, shown->titles());
    endJob();
}

void ReportCommands::print_case_list()
{
    if (refuseWhilePrinting("mnu_open_cases_print_list_Click"))
        return;
    const int tab = m_lists.currentTab();
    GridModel* cases = caseGrid(tab);
    GridModel* alerts = alertGrid(tab);
    if (!cases || !alerts || cases->entries() == 0 || !m_printer.choose_printer())
        return;
    m_list = std::make_unique<ListJob>(ListJob{cases, alerts->titles(), 0});
    printNextCase();
}

void ReportCommands::printNextCase()
{
    ListJob& job = *m_list;
    // The row count is read afresh on each turn. Three unchanged cases take four turns, the last
    // one only closing the job.
    if (!job.cases || job.next >= job.cases->entries()) {
        // job refers into m_list and must not be used after this. Resetting before the signal
        // means a slot finds no list job left over.
        m_list.reset();
        endJob();
        emit listPrinted();
        return;
    }
    // Advanced before printing, so a failing case is not tried again. A row without an id is
    // skipped, but the next turn is still queued.
    const QString caseId = job.cases->caseId(job.next++);
    if (!caseId.isEmpty())
        print_case_report(caseId, job.alertTitles);
    // Socket packets and timers run between two cases; the list is read again afterwards.
    QTimer::singleShot(0, this, &ReportCommands::printNextCase);
}

void ReportCommands::print_case_report(const QString& caseId, const QStringList& alertTitles)
{
    // A grid of its own, filled for this case, so the report does not depend on which alerts are
    // on screen.
    GridModel alerts(alertTitles);
    m_console.draw_history(caseId, alerts);
    const QString header = case_report_header(m_access, caseId);
    try {
        cls_zrv_print(m_state, m_console, m_printer.surface()).print_Case(header, alerts);
    } catch (const std::exception& e) {
        // Logged and not passed on, so one failing case does not stop the rest of a list.
        m_state.log->Writelog(QStringLiteral("print_Case() error - ") + QString::fromUtf8(e.what()));
    }
}

void ReportCommands::endJob()
{
    m_printer.surface().endDoc();
    // The surface is used again by later reports, which should not inherit another orientation.
    m_printer.surface().setOrientation(PrintSurface::kPortrait);
}

// select fetches the rows of a date range, and print receives a fresh report object with those
// rows. Both run before this returns, so their lambdas may capture by reference.
template <typename Rows, typename Select, typename Print>
void ReportCommands::printRegister(const char* procedure, Select select, Print print)
{
    // A reference to the shared settings, so the dates and the accepted flag are read after the
    // dialog has closed.
    date_range& range = m_state.appSettings.report_range;
    m_console.askDateRange();
    if (range.accepted) {
        Rows rows;
        try {
            rows = select(range);
        } catch (const std::exception& e) {
            m_state.log->Writelog(QLatin1String(procedure) + QStringLiteral("() error - ") +
                                  QString::fromUtf8(e.what()));
        }
        if (rows.empty()) {
            m_state.prompt->inform(Prompt::Icon::Information, kTitle, QStringLiteral("No events to print"));
        } else if (m_printer.choose_printer()) {
            PrintSurface& surface = m_printer.surface();
            // The places of these reports assume A4 portrait.
            surface.setPaperA4();
            try {
                print(cls_zrv_print(m_state, m_console, surface), rows, range);
                surface.endDoc();
            } catch (const std::exception& e) {
                // A report that breaks off still ends its job, or its pages would run into the
                // next report.
                surface.endDoc();
                const QString error = QString::fromUtf8(e.what());
                m_state.log->Writelog(QLatin1String(procedure) + QStringLiteral("() error - ") + error);
                m_state.prompt->inform(Prompt::Icon::Critical, kTitle,
                                       QStringLiteral("The report is incomplete: ") + error);
            }
        }
    }
    // Cleared after a cancelled dialog too, so that an old acceptance is not taken for a new one.
    range = date_range();
}

void ReportCommands::mnu_onduty_print()
{
    if (refuseWhilePrinting("mnu_onduty_print_Click"))
        return;
    // The row type has to be named, as it cannot be deduced from the lambdas.
    printRegister<std::vector<onduty_row>>(
        "print_onduty_list", [&](const date_range& range) { return select_onduty(m_access, range); },
        [&](cls_zrv_print&& report, const std::vector<onduty_row>& rows, const date_range& range) {
            report.print_OnDuty(rows, range.from.date(), range.to.date(),
                                [&](const QString& id) { return report_mobile(m_access, id); });
        });
}

void ReportCommands::mnu_tpa_print()
{
    if (refuseWhilePrinting("mnu_tpa_print_Click"))
        return;
    printRegister<std::vector<tpa_row>>(
        "print_tpa_list", [&](const date_range& range) { return select_tpa(m_access, range); },
        [&](cls_zrv_print&& report, const std::vector<tpa_row>& rows, const date_range& range) {
            // The selection used the full range, while the report gets only its dates. Phone
            // numbers are looked up through the callback, by id.
            report.print_TPA(rows, range.from.date(), range.to.date(),
                             [&](const QString& id) { return report_mobile(m_access, id); });
        });
}
