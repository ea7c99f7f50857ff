// Print List of Cases over 1,000 open red cases of three alerts each, to a PDF file through the
// report commands (the print dialog's choice made in code), against the same text laid out as a
// plain QTextDocument and printed bare to PDF on the same paper, in the same run. The list
// prints one case per turn of the event loop; the loop runs until the job has ended.
#include "benchkit/databases.h"
#include "cases/caselists.h"
#include "cases/casestore.h"
#include "cases/services.h"
#include "common/standalonestate.h"
#include "localdb/dataaccess.h"
#include "localdb/localdatabases.h"
#include "reports/reportcommands.h"
#include "reports/reportconsole.h"
#include "reports/reportdata.h"
#include "reports/ui/printersurface.h"
#include "schema/rules.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <SQLiteCpp/Transaction.h>
#include <cstdio>

namespace {

// Each case adds one grid row, one database row and one page to both prints, so both sides grow
// together with this number.
constexpr int kCases = 1000;
constexpr int kAlerts = 3;
// Only text here: it ends the footer line of the bare pages, and no printer is looked up by it.
const QString kPrinter = QStringLiteral("Print to File (PDF)");

// Pads the number to six digits, so 7 gives CASE000007. The database rows, the grid and the bare
// text all build their ids here and so agree.
QString caseId(int i)
{
    return QStringLiteral("CASE%1").arg(i, 6, 10, QLatin1Char('0'));
}

// The alert's number becomes the minute: alert 2 is at 09:02:00. It stays a valid time only below
// 60 alerts a case.
QString alertDate(int alert)
{
    return QStringLiteral("2026/03/13 09:%1:00").arg(alert, 2, 10, QLatin1Char('0'));
}

// Counts from one in the text although alert counts from zero, so alert 0 reads "alert 1 of case
// ...".
QString alertMessage(int alert, const QString& id)
{
    return QStringLiteral("SOS alarm raised by Lone Worker, alert %1 of case %2, near the loading bay")
        .arg(alert + 1)
        .arg(id);
}

// The console's side: three alerts a case, each with its two icons, and the pictures of an image
// list (the same image every time).
class BenchConsole final : public ReportConsole
{
public:
    BenchConsole()
    {
        // A new QImage has undefined pixels until it is filled. Later returns by value share these
        // pixels rather than copy them.
        m_image = QImage(48, 48, QImage::Format_RGB32);
        m_image.fill(Qt::red);
    }
    void draw_history(const QString& caseId, GridModel& alerts) override
    {
        for (int a = 0; a < kAlerts; ++a) {
            // Eight cells in column order. Columns 3 and 4 have no text because they carry the
            // icon keys set below, which need the row index that appendRow returns.
            const int row = alerts.appendRow({alertDate(a), QStringLiteral("From: A\rTo: B\rAbout: C"),
                                              QStringLiteral("LW01"), QString(), QString(),
                                              alertMessage(a, caseId), QStringLiteral("35"), caseId});
            alerts.setIconKey(row, 3, QStringLiteral("red"));
            alerts.setIconKey(row, 4, QStringLiteral("sos"));
        }
    }
    ReportPicture logo() override { return {QStringLiteral("logo"), m_image}; }
    // Gives back the key it was asked for, so different keys stay distinct although the pixels are
    // the same.
    ReportPicture picture(const QString& key) override { return {key, m_image}; }
    // Index 0 is the name and every other index the phone number, the same values that fill()
    // writes to c_users.
    QString profileText(int index) override
    {
        return index == 0 ? QStringLiteral("Lone Worker") : QStringLiteral("0700111222");
    }
    // This address, the computer name and the domain are repeated by hand in the footer text in
    // main; change them together.
    QString localIP() override { return QStringLiteral("10.1.2.3"); }
    QString computerName() override { return QStringLiteral("DESK7"); }
    QString domainName() override { return QStringLiteral("corp.test"); }

private:
    QImage m_image;
};

class QuietConsole final : public ConsoleHooks
{
};

// Writes each case twice under one id, as an alertcase row and as a grid row. The user and team
// rows go in first, under the LW01 and T001 that the cases refer to.
void fill(LocalDatabases& dbs, CaseLists& lists)
{
    schema::TableWriter(*dbs.db_system(), "c_users")
        .insert({{"public_id", "LW01"}, {"account_name", "Lone Worker"}, {"phone_1", "0700111222"}});
    schema::TableWriter(*dbs.db_system(), "c_teams")
        .insert({{"team_pid", "T001"}, {"team_name", "Night Team"}});
    // One transaction around all the inserts spares SQLite a commit for each row. Leaving before
    // commit() rolls the cases back.
    SQLite::Transaction transaction(*dbs.db_message());
    schema::TableWriter cases(*dbs.db_message(), "alertcase");
    GridModel& grid = lists.caseGrid(CaseLists::RedOpen);
    for (int i = 0; i < kCases; ++i) {
        cases.insert({{"case_id", caseId(i)},
                      {"case_status", 0},
                      {"open_date", "2026-03-13 08:00:00"},
                      {"asset_id", "LW01"},
                      {"zrv_team_id", "T001"},
                      {"operator_id", "OP01"},
                      {"alert_type", 2}});
        grid.appendRow({QStringLiteral("Lone Worker"), QStringLiteral("x"), QStringLiteral("y"), caseId(i)});
    }
    transaction.commit();
}

// The texts one case's page shows, line by line, without positions or pictures.
QStringList caseText(localdb::DataAccess& access, const QString& id, const QString& printedOn)
{
    QStringList lines;
    // The report's own header text is taken apart, lines at CR LF and cells at tabs, so the bare
    // pages carry the same words.
    for (const QString& line : case_report_header(access, id).split(QStringLiteral("\r\n"))) {
        QStringList cells;
        // Takes out the first semicolon of each cell and keeps later ones: "a;b;c" becomes "ab;c".
        for (const QString& cell : line.split(QLatin1Char('\t')))
            cells << QString(cell).replace(cell.indexOf(QLatin1Char(';')), 1, QString());
        lines << cells.join(QLatin1Char('\t'));
    }
    lines << QStringLiteral("Date & Time \tAlert\tType\tMessage");
    // A date has 19 characters, so padding to 20 adds one space before the tab.
    for (int a = 0; a < kAlerts; ++a)
        lines << alertDate(a).leftJustified(20) + QLatin1Char('\t') + alertMessage(a, id);
    lines << QStringLiteral("page 1 of 1") << printedOn;
    return lines;
}

// The cases' texts, a page each, printed by QTextDocument alone.
void printBare(const std::vector<QStringList>& pages, const QString& file)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Landscape);
    // 18 points are a quarter of an inch on each side.
    printer.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Point);
    QTextDocument document;
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(8.25);
    document.setDefaultFont(font);
    QTextCursor cursor(&document);
    QTextBlockFormat sameCase;
    QTextBlockFormat nextCase;
    nextCase.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    // A new QTextDocument already holds one empty block. The first line goes into it; inserting a
    // block first would put a page break before the first case and leave an empty page.
    bool start = true;
    for (const QStringList& page : pages) {
        for (qsizetype i = 0; i < page.size(); ++i) {
            if (!start)
                cursor.insertBlock(i == 0 ? nextCase : sameCase);
            start = false;
            cursor.insertText(page[i]);
        }
    }
    document.print(&printer);
}

// The pages of a PDF file as Qt writes it: one page object each.
qsizetype pdfPages(const QString& file)
{
    QFile pdf(file);
    // The newline in the pattern keeps the page tree's "/Type /Pages" out of the count. A file
    // that can't be opened counts as 0 pages.
    return pdf.open(QIODevice::ReadOnly) ? pdf.readAll().count("/Type /Page\n") : 0;
}

double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when QApplication is constructed, so this has to come first. A
    // value already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    StandaloneState standalone(dir.path());
    AppState& state = standalone.state;
    // The footer text below names this operator.
    state.lUser.account_name = QStringLiteral("Operator One");
    benchkit::makeLocalDatabases(state);
    LocalDatabases dbs(state);
    dbs.db_public_connect();
    localdb::DataAccess access(state, dbs);
    CaseStore store(state, access);
    QuietConsole hooks;
    CaseLists lists(state, access, store, hooks);
    fill(dbs, lists);
    lists.showTab(CaseLists::RedOpen);

    BenchConsole console;
    const QString ourFile = dir.filePath("list.pdf");
    // The callback holds ourFile by reference, so that string must be declared before the printer
    // and outlive it.
    QtReportPrinter printer(report_printer(), [&](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(ourFile);
        return true;
    });
    ReportCommands commands(state, access, lists, console, printer);

    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    // Connected before the job starts, so that its end can't be missed.
    QObject::connect(&commands, &ReportCommands::listPrinted, &loop, &QEventLoop::quit);
    commands.print_case_list();
    // If the job ended inside the call, quit() reached a loop that was not yet running and had no
    // effect; exec() would then wait forever. Hence the check.
    if (commands.printing())
        loop.exec();
    const double ours = msSince(timer);

    // Spelled out by hand from the operator's name and the console's values above, with a fixed
    // time.
    const QString printedOn =
        QStringLiteral("Printed on 2026/03/13 10:00:00 by user Operator One on computer "
                       "DESK7(10.1.2.3) in domain corp.test - Printed on ") +
        kPrinter;
    std::vector<QStringList> pages;
    // The texts are read from the databases before the timer restarts, so the bare time covers
    // only building and printing the document.
    for (int i = 0; i < kCases; ++i)
        pages.push_back(caseText(access, caseId(i), printedOn));
    const QString bareFile = dir.filePath("bare.pdf");
    timer.restart();
    printBare(pages, bareFile);
    const double bare = msSince(timer);

    // The page and byte counts let a reader see whether both files hold comparable output; a
    // missing file shows as 0.
    std::printf("cases %d, alerts %d each; PDF pages: ours %lld, bare %lld; bytes: ours %lld, bare %lld\n",
                kCases, kAlerts, qlonglong(pdfPages(ourFile)), qlonglong(pdfPages(bareFile)),
                QFileInfo(ourFile).size(), QFileInfo(bareFile).size());
    std::printf("reports: %.0f ms; bare: %.0f ms; ratio %.2f\n", ours, bare, ours / bare);
    return 0;
}
