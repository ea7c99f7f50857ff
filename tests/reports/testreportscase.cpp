/*
 * Checks what a case report prints: the header text built from the database, where each piece
 * lands on the page, how alert rows fill pages, the footers, and the commands that print one case
 * or a whole list. Test data goes into the kit's database and grids and into a fake console; the
 * code under test then draws onto a recording surface, whose drawn items are searched by text,
 * page and kind. The surface keeps what was drawn, so tests that compare several runs clear it
 * between them. A list is printed from the event loop, so its test waits for a signal.
 */
#include "cases/caselists.h"
#include "reports/mailreport.h"
#include "reports/reportcommands.h"
#include "reports/reportdata.h"
#include "reports/zrvprint.h"
#include "reportskit.h"
#include "support/ownclock.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <functional>
#include <gtest/gtest.h>

using namespace reports_test;

namespace {

// The footer is expected to print this time, and the durations of open cases agree with it:
// 08:00:00 to 10:15:07 is 02 Hours 15 Min(s), the seconds dropped.
const QString kNow = QStringLiteral("2026/03/13 10:15:07");

struct CaseReport : ::testing::Test
{
    // The order of the members matters: commands takes the kit, the console and the printer, and
    // surface refers into printer, so those are built first.
    cases_test::CasesKit kit;
    FakeReportConsole console;
    RecordingPrinter printer;
    RecordingSurface& surface = printer.printer;
    ReportCommands commands{kit.state, kit.access, kit.lists, console, printer};
    GridModel alerts{QStringList{"Date", "From", "ID", "A", "T", "Message", "Media", "Case"}};

    void SetUp() override
    {
        addTeam(kit, "T001", "  Night Team  ");
        addCase(kit, "C1", 3, "LW01", "T001", "2026-03-13 08:00:00");
        kit.addUser("OW01", "Owner Person");
    }
    // Prints case C1 with alertRows rows added to the grid: alert 1 at 09:00:00, alert 2 at
    // 09:01:00 and so on. Rows already there stay, so a second call needs clearRows first.
    void printCase(int alertRows)
    {
        for (int i = 0; i < alertRows; ++i)
            addAlertRow(alerts, QString("2026/03/13 09:%1:00").arg(i, 2, 10, QLatin1Char('0')),
                        QString("alert %1").arg(i + 1));
        cls_zrv_print(kit.state, console, surface).print_Case(case_report_header(kit.access, "C1"), alerts);
        surface.endDoc();
    }
    // Lists page footers as sheet:text. The sheet is the surface's and the text the report's, so
    // the second case of a list gives 2:page 1 of 1. Footers that begin with a blank, such as '
    // page 12', are not matched.
    QStringList pageTexts() const
    {
        QStringList out;
        for (const Drawn& d : surface.texts())
            if (d.text.startsWith("page "))
                out << QString("%1:%2").arg(d.page).arg(d.text);
        return out;
    }
};

// In the header string a ';' parts a label from its value, a TAB ends a value and CR LF starts the
// second line. print_Case turns these marks into colour and position, so they are compared
// exactly, blanks included.
TEST_F(CaseReport, HeaderTextsForEachStatus)
{
    // The owner is the account behind the case's take-ownership message.
    kit.message().exec("INSERT INTO inbox (message_id, message_from, message_source_id, media_type, "
                       "message_date, asset_id, message_text) VALUES ('m1', 'OW01', 'C1', '7', "
                       "'2026-03-13 08:30:00', 'OW01', 'x')");
    addCase(kit, "C0", 0, "LW01", "T001", "2026-03-12 09:14:00");
    addCase(kit, "CX", 1, "NOPE", "T404", "2026-03-13 08:00:00", "2026-03-13 09:00:00");
    // The closing message is at 09:30 while close_date is 09:00, so the two can be told apart: the
    // header shows 09:00:00 as Closed but counts 01 Hours 30 Min(s) from 08:00.
    kit.message().exec("INSERT INTO inbox (message_id, message_from, message_source_id, media_type, "
                       "message_date, asset_id, message_text) VALUES ('m2', 'OW01', 'CX', '9', "
                       "'2026-03-13 09:30:00', 'OW01', 'x')");
    struct Case
    {
        QString id;
        QString header;
    };
    const Case cases[] = {
        {"C1",
         "ZRV Alert Report for Asset : ;Lone Worker (LW01) \tCase Number : ;C1\tTeam : ;Night Team (T001) "
         "\tStatus : ; Open/Managed\r\nOpened : ;2026/03/13 08:00:00\tCurrenly Being Managed By :;Owner "
         "Person \tCase Duration :;0 Day(s) 02 Hours 15 Min(s)"},
        {"C0",
         "ZRV Alert Report for Asset : ;Lone Worker (LW01) \tCase Number : ;C0\tTeam : ;Night Team (T001) "
         "\tStatus : ; Open/UnManaged\r\nOpened : ;2026/03/12 09:14:00\tCurrenly Being Managed By :; - "
         "\tCase Duration :;1 Day(s) 01 Hours 01 Min(s)"},
        // A lone worker and a team that are not found leave their values empty; the duration
        // runs to the closing message.
        {"CX", "ZRV Alert Report for Asset : ; () \tCase Number : ;CX\tTeam : ; () \tStatus : ; Closed\r\n"
               "Opened : ;2026/03/13 08:00:00\tClosed :; 2026/03/13 09:00:00\tCase Duration :;0 Day(s) 01 "
               "Hours 30 Min(s)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(case_report_header(kit.access, c.id).toStdString(), c.header.toStdString())
            << c.id.toStdString();
}

// The printed and the mailed report show a case's dates as stored, and the time between them,
// also at a midnight or in an hour that the clocks skip.
TEST_F(CaseReport, StoredDatesPrintAsTheyAreInEveryTimeZone)
{
    // This is the closing message of C1. The loop moves its date along with close_date, since the
    // duration runs to the message.
    kit.message().exec("INSERT INTO inbox (message_id, message_from, message_source_id, media_type, "
                       "message_date, asset_id, message_text) VALUES ('m9', 'OW01', 'C1', '9', "
                       "'2026-03-13 09:30:00', 'OW01', 'x')");
    // The mail body throws on an empty alert grid, so one row has to be there.
    addAlertRow(alerts, "2026/03/13 09:00:00", "held");
    // Havana skips 00:00 to 01:00 on 8 March, so the stored 00:00 and 02:00 are one hour apart,
    // not two. Santiago skips the same hour on 6 September. In London both times fall in the
    // skipped hour and still differ by 15 minutes. Tokyo skips nothing: 01:30 to 03:00 is 01 Hours
    // 30 Min(s).
    const struct
    {
        const char* zone;
        QString opened;
        QString closed;
        QString duration;
    } zones[] = {
        {"America/Havana", "2026-03-08 00:00:00", "2026-03-08 02:00:00", "0 Day(s) 01 Hours 00 Min(s)"},
        {"America/Santiago", "2026-09-05 23:30:00", "2026-09-06 00:30:00", "0 Day(s) 01 Hours 00 Min(s)"},
        {"Europe/London", "2026-03-29 01:30:00", "2026-03-29 01:45:00", "0 Day(s) 00 Hours 15 Min(s)"},
        {"Asia/Tokyo", "2026-03-29 01:30:00", "2026-03-29 03:00:00", "0 Day(s) 01 Hours 30 Min(s)"},
    };
    for (const auto& z : zones) {
        SCOPED_TRACE(z.zone);
        testing_support::ScopedTimeZone zone(z.zone);
        kit.message().exec(
            QString("UPDATE alertcase SET case_status = 1, open_date = '%1', close_date = '%2'")
                .arg(z.opened, z.closed)
                .toStdString());
        kit.message().exec(QString("UPDATE inbox SET message_date = '%1' WHERE message_id = 'm9'")
                               .arg(z.closed)
                               .toStdString());
        const QString opened = QString(z.opened).replace('-', '/');
        const QString closed = QString(z.closed).replace('-', '/');
        EXPECT_EQ(case_report_header(kit.access, "C1").section("\r\n", 1),
                  "Opened : ;" + opened + "\tClosed :; " + closed + "\tCase Duration :;" + z.duration);
        // Counted from 0, the body's lines are title, blank, mobile number, team, status, opened,
        // closed and duration, so 5 to 7 are the two dates and the duration.
        EXPECT_EQ(alert_report_mail_body(kit.access, "C1", alerts).section("\r\n", 5, 7),
                  "Opened :" + opened + "\r\nClosed :" + closed + "\r\nCase Duration :" + z.duration);
    }
}

TEST_F(CaseReport, HeaderAndRowPlaces)
{
    printCase(1);
    ASSERT_EQ(surface.drawn.front().kind, Drawn::Picture);
    EXPECT_EQ(surface.drawn.front().text, "logo");
    EXPECT_EQ(surface.drawn.front().y, 100);

    const Drawn* label = surface.find("ZRV Alert Report for Asset : ");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->x, 1005);
    EXPECT_TRUE(label->bold);
    EXPECT_EQ(label->colour, QColor(Qt::black));
    const Drawn* value = surface.find("Lone Worker (LW01) ");
    ASSERT_TRUE(value);
    EXPECT_FALSE(value->bold);
    EXPECT_EQ(value->colour, QColor(0, 0, 255));
    // Each value ends in a TAB: the next label starts at the next multiple of 720.
    const double afterValue = value->x + 100 * value->text.size();
    // A value that ended at 5805 would give floor(8.06) + 1 = 9 and so 6480. One that ended
    // exactly on a stop, at 5760, would still move on a whole stop, to 6480 as well.
    EXPECT_EQ(surface.find("Case Number : ")->x, (std::floor(afterValue / 720) + 1) * 720);
    EXPECT_EQ(surface.find("Status : ")->y, 100);
    EXPECT_EQ(surface.find(" Open/Managed")->colour, QColor(0, 0, 255));
    EXPECT_EQ(surface.find("Opened : ")->x, 1005);
    EXPECT_EQ(surface.find("Opened : ")->y, 400);

    const double titles = 400 + 425 + 20;
    for (const auto& [text, x] : std::vector<std::pair<QString, double>>{
             {"Date & Time ", 0}, {"Alert", 2200}, {"Type", 3300}, {"Message", 4400}}) {
        const Drawn* t = surface.find(text);
        ASSERT_TRUE(t) << text.toStdString();
        EXPECT_EQ(t->x, x);
        EXPECT_EQ(t->y, titles);
        EXPECT_TRUE(t->bold);
    }
    // The line height at font size 8.25 is 198, so the first row lies at 845 + 198 + 50 + 50 =
    // 1143.
    const double lh = 8.25 * 24;
    const double rowY = titles + lh + 50 + 50;
    const Drawn* date = surface.find("2026/03/13 09:00:00 ");
    ASSERT_TRUE(date);
    EXPECT_EQ(date->x, 0);
    EXPECT_EQ(date->y, rowY);
    EXPECT_FALSE(date->bold);
    std::vector<Drawn> pictures;
    for (const Drawn& d : surface.drawn)
        if (d.kind == Drawn::Picture && d.text != "logo")
            pictures.push_back(d);
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].text, "red");
    EXPECT_EQ(pictures[0].x, 2200);
    EXPECT_EQ(pictures[1].text, "sos");
    EXPECT_EQ(pictures[1].x, 3300);
    EXPECT_EQ(pictures[1].y, rowY);
    const Drawn* message = surface.find("alert 1 ");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->x, 4400);
    EXPECT_EQ(message->y, rowY);
    // The footer follows the one row: its rule is at 10301.
    const Drawn* footer = surface.find("page 1 of 1");
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->y, 10301 + 75);
}

// The page count is the rows divided by eleven, rounded up, and at least one: 0 rows still give a
// page, 12 spill onto a second, and 22 fill two without an empty third.
TEST_F(CaseReport, ElevenRowsToAPage)
{
    struct Case
    {
        int rows;
        QStringList pages;
    };
    const Case cases[] = {
        {0, {"1:page 1 of 1"}},
        {11, {"1:page 1 of 1"}},
        {12, {"1:page 1 of 2", "2:page 2 of 2"}},
        {22, {"1:page 1 of 2", "2:page 2 of 2"}},
    };
    for (const Case& c : cases) {
        // The surface and the grid outlast a run; without this the sheets and rows of earlier runs
        // would be counted again.
        surface.drawn.clear();
        surface.pages = 0;
        alerts.clearRows();
        printCase(c.rows);
        EXPECT_EQ(pageTexts(), c.pages) << c.rows;
        EXPECT_EQ(surface.pages, c.pages.size()) << c.rows;
        // Every page has its header.
        int headers = 0;
        for (const Drawn& d : surface.texts())
            headers += d.text == "Date & Time ";
        EXPECT_EQ(headers, c.pages.size()) << c.rows;
    }
    EXPECT_EQ(surface.texts(2).back().text.left(11), "Printed on ");
}

// The step from row to row is 594 for three lines plus 225, so 819. Eleven rows from 1143 end at
// 10152, above the footer's rule at 10301; a twelfth would run past it.
TEST_F(CaseReport, RowsTakeThreeLinesAndTheirGaps)
{
    printCase(2);
    const Drawn* first = surface.find("2026/03/13 09:00:00 ");
    const Drawn* second = surface.find("2026/03/13 09:01:00 ");
    ASSERT_TRUE(first && second);
    EXPECT_DOUBLE_EQ(second->y - first->y, 3 * 8.25 * 24 + 225);
}

// A line holds 90 characters, counting the blank that pack_message puts after a word. An empty
// text counts as one empty word and gives that blank alone.
TEST(CaseMessage, PacksIntoTwoLines)
{
    const QString w89(89, 'a');
    const QString link = "http://" + QString(113, 'x');
    struct Case
    {
        QString text;
        std::array<QString, 2> lines;
    };
    // The link has 120 characters and is cut into 89 and 31. In the last entry the first piece
    // does not fit behind 'see ' and fills the second line, so the other piece and the last word
    // are lost.
    const Case cases[] = {
        {"short message", {"short message ", ""}},
        {"", {" ", ""}},
        // Words that do not fit after the second line are left out.
        {w89 + " b c", {w89 + " ", "b c "}},
        {w89 + " " + w89 + " " + w89, {w89 + " ", w89 + " "}},
        // A word too long for a line is cut into pieces packed like words.
        {link, {link.left(89) + " ", link.mid(89) + " "}},
        {"see " + link + " now", {"see ", link.left(89) + " "}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cls_zrv_print::pack_message(c.text), c.lines) << c.text.toStdString();
}

TEST_F(CaseReport, FooterTextsAndFont)
{
    surface.setOrientation(PrintSurface::kLandscape);
    cls_zrv_print report(kit.state, console, surface);
    report.print_footer(12, 15);
    report.print_onduty_footer(12);
    console.domain.clear();
    report.print_tpa_footer(3);
    surface.endDoc();

    // Each footer ends its page, and the job ends with no sheet after the last.
    EXPECT_EQ(surface.pages, 3);
    EXPECT_EQ(surface.jobs, 1);
    const QString line =
        "Printed on " + kNow + " by user Operator One on computer DESK7(10.1.2.3) in domain ";
    const std::vector<Drawn> texts = surface.texts();
    // Each footer draws two texts, the page number and then the print line: 0 and 1 come from
    // print_footer, 2 and 3 from print_onduty_footer, 4 and 5 from print_tpa_footer.
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[0].text, "page 12 of 15");
    EXPECT_EQ(texts[0].x, 16838 / 2 - 750);
    EXPECT_EQ(texts[0].y, 10301 + 75);
    EXPECT_TRUE(texts[0].bold);
    EXPECT_EQ(texts[1].text, line + "corp.test - Printed on Recorder");
    EXPECT_EQ(texts[1].x, 0);
    // Counted down from the first rule: the page text is at 10376, its line takes 198, the second
    // rule is at 10649 and this line at 10724.
    EXPECT_EQ(texts[1].y, 10301 + 75 + 8.25 * 24 + 75 + 75);
    EXPECT_TRUE(texts[1].italic);
    EXPECT_FALSE(texts[1].bold);
    EXPECT_EQ(texts[1].size, 6);
    EXPECT_EQ(texts[2].text, " page 12");
    EXPECT_EQ(texts[2].y, 15000 + 75);
    // The font size that was 8.25 comes back as 8.
    EXPECT_EQ(texts[2].size, 8);
    EXPECT_EQ(texts[5].text, line + " - Printed on Recorder");
    EXPECT_EQ(surface.currentX(), 0);
    EXPECT_EQ(surface.currentY(), 0);
    std::vector<Drawn> rules;
    for (const Drawn& d : surface.drawn)
        if (d.kind == Drawn::Line && d.page == 1)
            rules.push_back(d);
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].y, 10301);
    EXPECT_EQ(rules[1].y, 10301 + 75 + 8.25 * 24 + 75);
}

TEST_F(CaseReport, PrintCaseTakesTheSelectedCaseOfTheTab)
{
    GridModel& cases = kit.lists.caseGrid(CaseLists::RedManaged);
    cases.appendRow({"Lone Worker", "x", "y", "C1"});
    cases.setCurrentRow(0);
    // The alert is given through the console's history alone; the test leaves the tab's alert grid
    // empty.
    console.history["C1"].append({QString("2026/03/13 09:00:00"), QString("held")});
    kit.lists.showTab(CaseLists::RedManaged);

    printer.confirm = false;
    commands.print_case();
    EXPECT_EQ(printer.dialogs, 1);
    EXPECT_TRUE(surface.drawn.empty());

    printer.confirm = true;
    commands.print_case();
    EXPECT_TRUE(surface.find("held "));
    EXPECT_TRUE(surface.find("C1"));
    EXPECT_EQ(surface.jobs, 1);
    EXPECT_EQ(surface.orientation(), PrintSurface::kPortrait);

    // Tab 4 and the header row print nothing and ask nothing.
    kit.lists.showTab(CaseLists::OperatorMessages);
    commands.print_case();
    commands.print_case_list();
    // The test gives the Amber grid no rows, so neither command has a case to take.
    kit.lists.showTab(CaseLists::Amber);
    commands.print_case();
    commands.print_case_list();
    EXPECT_EQ(printer.dialogs, 2);
}

// The print dialog keeps events running: the report is of the case on show when Print Case was
// chosen, with that case's own alerts, and of nothing once the server has closed it.
TEST_F(CaseReport, PrintCasePrintsTheCaseOnShowWhenItWasChosen)
{
    addCase(kit, "C2", 0, "LW01", "T001", "2026-03-13 09:00:00");
    console.history["C1"].append({QString("2026/03/13 09:00:00"), QString("first")});
    console.history["C2"].append({QString("2026/03/13 09:30:00"), QString("second")});
    GridModel& cases = kit.lists.caseGrid(CaseLists::RedOpen);
    GridModel& shownAlerts = kit.lists.alertGrid(CaseLists::RedOpen);
    // The function in during runs while the dialog is open, through onChoose. C1 in row 0 is the
    // case chosen; the first run moves the grids on to C2, the second removes C1's row.
    const struct
    {
        const char* what;
        std::function<void()> during;
        bool printed;
    } runs[] = {
        {"another case comes on show",
         [&] {
             cases.setCurrentRow(1);
             shownAlerts.clearRows();
             addAlertRow(shownAlerts, "2026/03/13 09:30:00", "second");
         },
         true},
        {"the server closes it", [&] { cases.removeDataRow(0); }, false},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        cases.clearRows();
        cases.appendRow({"Lone Worker", "x", "y", "C1"});
        cases.appendRow({"Lone Worker", "x", "y", "C2"});
        cases.setCurrentRow(0);
        shownAlerts.clearRows();
        addAlertRow(shownAlerts, "2026/03/13 09:00:00", "first");
        surface.drawn.clear();
        surface.jobs = 0;
        printer.onChoose = run.during;
        commands.print_case();
        // The answer to the dialog is the same in both runs, so it is the removal of the case that
        // stops the second job.
        EXPECT_EQ(surface.jobs, run.printed ? 1 : 0);
        EXPECT_EQ(bool(surface.find("C1")), run.printed);
        EXPECT_EQ(bool(surface.find("first ")), run.printed);
        EXPECT_FALSE(surface.find("C2"));
        EXPECT_FALSE(surface.find("second "));
    }
}

TEST_F(CaseReport, PrintListPrintsEachCaseFromItsOwnModel)
{
    addCase(kit, "C2", 0, "LW01", "T001", "2026-03-13 09:00:00");
    GridModel& cases = kit.lists.caseGrid(CaseLists::RedOpen);
    cases.appendRow({"Lone Worker", "x", "y", "C1"});
    cases.appendRow({"Lone Worker", "x", "y", "C2"});
    // C2 is the case on show while the list starts with C1; the checks at the end want this
    // selection unchanged.
    cases.setCurrentRow(1);
    kit.state.appSettings.selected_case.case_id = "C2";
    for (int i = 0; i < 5; ++i)
        console.history["C1"].append({QString("2026/03/13 09:00:00"), QString("first %1").arg(i)});
    console.history["C2"].append({QString("2026/03/13 09:30:00"), QString("second")});

    // The spy is attached before the job starts so that the signal cannot be missed.
    QSignalSpy done(&commands, &ReportCommands::listPrinted);
    commands.print_case_list();
    // One case per turn of the event loop; other commands wait for the job's end.
    EXPECT_TRUE(commands.printing());
    EXPECT_EQ(console.drawnCases, QStringList{"C1"});
    // Both calls come while the job is running. They are dropped without a dialog, so the count
    // stays at the 1 from the list itself.
    commands.print_case();
    commands.print_case_list();
    EXPECT_EQ(printer.dialogs, 1);
    ASSERT_TRUE(testing_support::waitForOwn(done, 2000));

    EXPECT_EQ(console.drawnCases, (QStringList{"C1", "C2"}));
    // Each case numbers its own pages from 1, while the sheets run on through the one job.
    EXPECT_EQ(pageTexts(), (QStringList{"1:page 1 of 1", "2:page 1 of 1"}));
    EXPECT_TRUE(surface.find("second ", 2));
    EXPECT_EQ(surface.jobs, 1);
    EXPECT_EQ(surface.pages, 2);
    EXPECT_EQ(surface.orientation(), PrintSurface::kPortrait);
    EXPECT_EQ(kit.state.appSettings.selected_case.case_id, "C2");
    EXPECT_EQ(cases.currentRow(), 1);
    EXPECT_EQ(kit.calls.stops, 0);
    EXPECT_EQ(kit.calls.plays, 0);
    EXPECT_TRUE(
        kit.t.logTexts().contains("mnu_open_cases_print_Click() ignored, a list of cases is being printed"));
}

} // namespace
