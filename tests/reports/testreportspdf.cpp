/*
 * Prints through Qt's printer into a PDF and reads the file back with pdftotext and pdfinfo, so
 * that page counts, paper size and text placement are checked on finished output. The fixture's
 * callback stands in for the print dialog: it points the printer at a file in a temporary
 * directory and answers with confirm. The tests add data, run a print command and then read the
 * PDF; after a list has been started they have to wait for listPrinted first.
 */
#include "cases/caselists.h"
#include "reports/reportcommands.h"
#include "reports/ui/printersurface.h"
#include "reportskit.h"
#include "schema/rules.h"
#include "support/ownclock.h"

#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace reports_test;

namespace {

// A tool that gives no output counts as empty text, so pdfPages then returns -1 and the tests fail
// on their page counts.
QString run(const QString& program, const QStringList& arguments)
{
    return QString::fromUtf8(testing_support::outputOf(program, arguments).value_or(QByteArray()));
}

struct PdfReports : ::testing::Test
{
    cases_test::CasesKit kit;
    FakeReportConsole console;
    QTemporaryDir dir;
    QString pdf = dir.filePath("report.pdf");
    bool confirm = true;
    // The callback reads pdf and confirm when it is called, so a test can still change confirm
    // after the fixture is built.
    QtReportPrinter printer{report_printer(), [this](QPrinter& p) {
                                p.setOutputFormat(QPrinter::PdfFormat);
                                p.setOutputFileName(pdf);
                                return confirm;
                            }};
    ReportCommands commands{kit.state, kit.access, kit.lists, console, printer};

    PdfReports()
    {
        addTeam(kit, "T001", "Night Team");
        kit.lists.showTab(CaseLists::RedOpen);
    }
    // Puts the case in three places: a database row for the header, a row in the list's grid from
    // which it is chosen, and the console's history for its alerts, one a minute from 09:00:00.
    void addListedCase(const QString& id, int alerts)
    {
        addCase(kit, id, 0, "LW01", "T001", "2026-03-13 08:00:00");
        kit.lists.caseGrid(CaseLists::RedOpen).appendRow({"Lone Worker", "x", "y", id});
        for (int i = 0; i < alerts; ++i)
            console.history[id].append({QString("2026/03/13 09:%1:00").arg(i, 2, 10, QLatin1Char('0')),
                                        QString("Alert number %1 of case %2").arg(i + 1).arg(id)});
    }
    // Brings the case on show first, as the current row with its alerts in the grid, and then
    // prints it.
    void printCase(const QString& id)
    {
        GridModel& cases = kit.lists.caseGrid(CaseLists::RedOpen);
        cases.setCurrentRow(cases.findCase(id));
        GridModel& alerts = kit.lists.alertGrid(CaseLists::RedOpen);
        alerts.clearRows();
        console.draw_history(id, alerts);
        commands.print_case();
    }
    QStringList pages() const
    {
        // pdftotext ends a page with a form feed, so the split leaves an empty part after the last
        // page, which is dropped.
        QStringList out = run("pdftotext", {"-layout", pdf, "-"}).split(QLatin1Char('\f'));
        if (!out.isEmpty() && out.last().trimmed().isEmpty())
            out.removeLast();
        return out;
    }
    int pdfPages() const
    {
        const QRegularExpressionMatch m = QRegularExpression("Pages:\\s+(\\d+)").match(run("pdfinfo", {pdf}));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    // Words whose box leaves the page.
    QStringList wordsOffThePage() const
    {
        const QString html = run("pdftotext", {"-bbox", pdf, "-"});
        QStringList off;
        double width = 0, height = 0;
        // Matches either a page tag, in captures 1 and 2, or a word with its box, in 3 to 7. A
        // page's tag comes before its words, so width and height hold for the words that follow.
        static const QRegularExpression tag(
            "<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">|<word xMin=\"([\\d.-]+)\" yMin=\"([\\d.-]+)\" "
            "xMax=\"([\\d.-]+)\" yMax=\"([\\d.-]+)\">([^<]*)</word>");
        for (auto it = tag.globalMatch(html); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (!m.captured(1).isEmpty()) {
                width = m.captured(1).toDouble();
                height = m.captured(2).toDouble();
            } else if (m.captured(3).toDouble() < 0 || m.captured(4).toDouble() < 0 ||
                       m.captured(5).toDouble() > width || m.captured(6).toDouble() > height) {
                off << m.captured(7);
            }
        }
        return off;
    }
};

// The loose blanks around the domain allow for an empty domain and for the spacing of pdftotext's
// layout mode.
const QRegularExpression
    kFooter("Printed on \\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d by user .* on computer "
            ".*\\(.*\\) in domain\\s*.*?\\s*- Printed on");

TEST_F(PdfReports, CasePagesOfElevenRows)
{
    for (const auto& [alerts, count] : std::vector<std::pair<int, int>>{{11, 1}, {12, 2}, {22, 2}}) {
        const QString id = QString("C%1").arg(alerts);
        addListedCase(id, alerts);
        // Without this, a print that wrote nothing would be checked against the file of the run
        // before.
        QFile::remove(pdf);
        printCase(id);
        ASSERT_EQ(pdfPages(), count) << alerts;
        const QStringList texts = pages();
        ASSERT_EQ(texts.size(), count) << alerts;
        for (int n = 1; n <= count; ++n) {
            const QString& page = texts[n - 1];
            EXPECT_TRUE(page.contains("Date & Time")) << alerts << " page " << n;
            EXPECT_TRUE(page.contains(QString("page %1 of %2").arg(n).arg(count))) << page.toStdString();
            EXPECT_TRUE(kFooter.match(page).hasMatch()) << page.toStdString();
        }
        EXPECT_TRUE(texts.last().contains(QString("Alert number %1 of case %2").arg(alerts).arg(id)));
        EXPECT_TRUE(wordsOffThePage().isEmpty()) << wordsOffThePage().join(' ').toStdString();
        EXPECT_EQ(report_printer().pageLayout().orientation(), QPageLayout::Portrait);
    }
}

TEST_F(PdfReports, ListOfTwoCases)
{
    addListedCase("CA", 5);
    addListedCase("CB", 2);
    QSignalSpy done(&commands, &ReportCommands::listPrinted);
    commands.print_case_list();
    ASSERT_TRUE(testing_support::waitForOwn(done, 10000));
    const QStringList texts = pages();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].contains("Case Number : CA"));
    EXPECT_TRUE(texts[1].contains("Case Number : CB"));
    EXPECT_TRUE(texts[1].contains("page 1 of 1"));
}

TEST_F(PdfReports, CancelWritesNothing)
{
    addListedCase("C1", 1);
    confirm = false;
    printCase("C1");
    commands.print_case_list();
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(PdfReports, RegisterReportOnA4Portrait)
{
    schema::TableWriter rows(kit.message(), "tpa");
    // An entry with its message of 100 characters takes three body lines, so 60 entries give 180:
    // 49 + 50 + 50 + 31 on four pages.
    for (int i = 0; i < 60; ++i) {
        const auto r = rows.insert({{"loneworker_id", "LW01"},
                                    {"case_id", QString("C%1").arg(i)},
                                    {"loneworker_name", "Lone Worker"},
                                    {"tpa_minutes", 45},
                                    {"tpa_opened", "2026-03-11 10:00:00"},
                                    {"tpa_expiry", "2026-03-11 10:45:00"},
                                    {"message", QString(100, 'n')}});
        ASSERT_TRUE(r.written);
    }
    // Answers the report's request for a date range. Both ends are midnight of 11 March, yet the
    // entries opened at 10:00 that day have to be printed.
    console.onRange = [this] {
        kit.state.appSettings.report_range = {QDateTime(QDate(2026, 3, 11), QTime()),
                                              QDateTime(QDate(2026, 3, 11), QTime()), true};
    };
    commands.mnu_tpa_print();
    // 180 body lines: 49, then 50 a page.
    EXPECT_EQ(pdfPages(), 4);
    const QStringList texts = pages();
    ASSERT_EQ(texts.size(), 4);
    EXPECT_TRUE(texts[3].contains(" page 4"));
    EXPECT_TRUE(kFooter.match(texts[3]).hasMatch());
    EXPECT_TRUE(run("pdfinfo", {pdf}).contains("(A4)")) << run("pdfinfo", {pdf}).toStdString();
    EXPECT_TRUE(wordsOffThePage().isEmpty()) << wordsOffThePage().join(' ').toStdString();
}

} // namespace
