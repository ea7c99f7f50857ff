#pragma once

#include "console/consoleservices.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

struct AppState;
class CaseLists;
class GridModel;
class ReportConsole;
class ReportPrinter;

namespace localdb {
class DataAccess;
}

// The console's report commands: the case report, the list of a tab's cases, and the on-duty
// and timed-alert reports of a range of days.
class ReportCommands final : public QObject, public ConsoleReports
{
    Q_OBJECT

public:
    ReportCommands(AppState& state, localdb::DataAccess& access, CaseLists& lists, ReportConsole& console,
                   ReportPrinter& printer, QObject* parent = nullptr);
    ~ReportCommands() override;

    // Print Case: the selected case of the shown tab, read before the print dialog. The report
    // lists the case's own alerts, drawn afresh after the dialog: the console may show another
    // case by then. A case of an open list that the server has closed meanwhile is not printed.
    void print_case() override;
    void print_case_of(int tab, const QString& caseId) override;
    // Print List of Cases: every case of the shown tab, one print job, one case per turn of the
    // event loop.
    void print_case_list() override;
    void mnu_onduty_print() override;
    void mnu_tpa_print() override;

    // A list is being printed.
    bool printing() const { return m_list != nullptr; }

signals:
    // The list's print job has ended.
    void listPrinted();

private:
    struct ListJob;
    GridModel* caseGrid(int tab) const;
    GridModel* alertGrid(int tab) const;
    bool refuseWhilePrinting(const char* command) const;
    // The case's own alerts, drawn afresh from what is stored, under its header.
    void print_case_report(const QString& caseId, const QStringList& alertTitles);
    void printNextCase();
    void endJob();
    template <typename Rows, typename Select, typename Print>
    void printRegister(const char* procedure, Select select, Print print);

    AppState& m_state;
    localdb::DataAccess& m_access;
    CaseLists& m_lists;
    ReportConsole& m_console;
    ReportPrinter& m_printer;
    std::unique_ptr<ListJob> m_list;
};
