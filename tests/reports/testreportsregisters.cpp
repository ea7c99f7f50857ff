/*
 * Runs the on/off duty and TPA registers through ReportCommands and checks what lands on a
 * recording surface instead of a printer. A test writes rows into the message database, sets the
 * answer that the faked range dialog will give, and calls a print command; the command then asks
 * for a printer and draws. The checks read the drawn texts by column position and page, the
 * prompts and the counts of dialogs and jobs. Kit, console, printer and surface are shared within
 * one test and the surface keeps earlier drawings, so a test that prints repeatedly clears it in
 * between wherever it reads positions again.
 */
#include "reports/reportcommands.h"
#include "reports/zrvprint.h"
#include "reportskit.h"
#include "schema/rules.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace reports_test;

namespace {

// The members are built in the order they stand: surface refers into printer, and commands takes
// the kit, console and printer, so those must come first.
struct RegisterReports : ::testing::Test
{
    cases_test::CasesKit kit;
    FakeReportConsole console;
    RecordingPrinter printer;
    RecordingSurface& surface = printer.printer;
    ReportCommands commands{kit.state, kit.access, kit.lists, console, printer};
    // The height of one text line, 198 units. Rows follow each other at lh + 75, which is 273.
    const double lh = 8.25 * 24;

    RegisterReports()
    {
        // The TPA report writes its opening time in the default locale, so the expected dd/MM/yyyy
        // texts need this one. The default is process-wide; the destructor sets it back to the C
        // locale for the tests that follow.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        range(QDate(2026, 3, 10), QDate(2026, 3, 12));
    }
    ~RegisterReports() override { QLocale::setDefault(QLocale::c()); }

    void range(const QDate& from, const QDate& to, bool accepted = true)
    {
        // Nothing is stored yet: the lambda runs when the console is asked for a range, and it
        // holds copies of the dates. The times, 14:00 and 09:30, are deliberately inside the days,
        // while the reports are expected to cover 00:00:00 to 23:59:59.
        console.onRange = [this, from, to, accepted] {
            kit.state.appSettings.report_range = {QDateTime(from, QTime(14, 0)), QDateTime(to, QTime(9, 30)),
                                                  accepted};
        };
    }
    void onDuty(const QString& id, const QString& name, const QString& on, const QString& off,
                const QString& messageOn = QString(), const QString& messageOff = QString())
    {
        schema::TableWriter rows(kit.message(), "onduty");
        schema::TableWriter::Fields fields{{"loneworker_id", id},
                                           {"loneworker_name", name},
                                           {"date_onduty", on},
                                           {"message_onduty", messageOn},
                                           {"message_offduty", messageOff}};
        // A worker still on duty has no off-duty value at all, rather than an empty text in the
        // column.
        if (!off.isEmpty())
            fields.push_back({"date_offduty", off});
        const auto r = rows.insert(fields);
        // A fatal assertion in a helper leaves only the helper; the test itself runs on with the
        // row missing.
        ASSERT_TRUE(r.written) << r.error.toStdString();
    }
    void tpa(const QString& caseId, const QString& opened, const QString& note = QString(),
             const QString& id = "LW01", const QString& expiry = "2026-03-11 11:45:00")
    {
        // The minutes are always 45 and the expiry is passed separately, so neither is worked out
        // from the opening time. The default worker is LW01; another id tests a worker without a
        // user row.
        schema::TableWriter rows(kit.message(), "tpa");
        const auto r = rows.insert({{"loneworker_id", id},
                                    {"case_id", caseId},
                                    {"loneworker_name", "Lone Worker"},
                                    {"tpa_minutes", 45},
                                    {"tpa_opened", opened},
                                    {"tpa_expiry", expiry},
                                    {"message", note}});
        ASSERT_TRUE(r.written) << r.error.toStdString();
    }
    // The texts drawn at x on a page.
    QStringList at(double x, int page = -1) const
    {
        QStringList out;
        for (const Drawn& d : surface.texts(page))
            if (d.x == x)
                out << d.text;
        return out;
    }
    QStringList footers() const
    {
        QStringList out;
        for (const Drawn& d : surface.texts())
            if (d.text.startsWith(" page "))
                out << QString("%1:%2").arg(d.page).arg(d.text);
        // The drawn text itself starts with a blank, so page 1 gives "1: page 1". The number
        // before the colon is where it was drawn, the one after it what it says.
        return out;
    }
};

// One closed and one open duty, with messages chosen to sit on either side of the wrapping limit.
TEST_F(RegisterReports, OnDutyLinesAndPlaces)
{
    kit.addUser("LW02", "Second Worker");
    onDuty("LW01", "Lone Worker", "2026-03-10 08:59:00", "2026-03-10 09:01:00", QString(41, 'a'), "bye");
    onDuty("LW02", "Second Worker", "2026-03-11 07:00:00", QString(), QString(42, 'b'));
    commands.mnu_onduty_print();

    ASSERT_EQ(printer.dialogs, 1);
    EXPECT_EQ(surface.a4Requests, 1);
    EXPECT_EQ(surface.jobs, 1);
    const Drawn* title = surface.find("On/Off Duty Report From 2026/03/10 00:00:00 To 2026/03/12 23:59:59");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->x, 1005);
    EXPECT_EQ(title->y, 100);
    EXPECT_TRUE(title->bold);
    // 100 + 198 + 300 + 425 + 20 puts the column titles at 1043. The title "Lone Worker " ends in
    // a blank, which tells it from the worker's name in the rows.
    const double titles = 100 + lh + 300 + 425 + 20;
    EXPECT_EQ(surface.find("Lone Worker ")->y, titles);
    for (const auto& [text, x] : std::vector<std::pair<QString, double>>{{"On Duty", 3000},
                                                                         {"Hours", 4750},
                                                                         {"Off Duty", 5500},
                                                                         {"Status", 7250},
                                                                         {"ID", 9250},
                                                                         {"Mobile", 9750}})
        EXPECT_EQ(surface.find(text)->x, x) << text.toStdString();

    // The first row stands at 1043 + 198 + 100 = 1341.
    const double body = titles + lh + 100;
    const Drawn* first = surface.find("Lone Worker", 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->y, body);
    EXPECT_FALSE(first->bold);
    // 08:59 to 09:01 counts as one hour because the clock passes 09:00; an open duty counts as 0.
    EXPECT_EQ(at(4750), (QStringList{"Hours", "1", "0"}));
    EXPECT_EQ(at(5500), (QStringList{"Off Duty", "2026/03/10 09:01:00"}));
    EXPECT_EQ(at(7250), (QStringList{"Status", "Closed", "Open"}));
    // Only one number is expected for two rows: the second worker adds no text to this column.
    EXPECT_EQ(at(9750), (QStringList{"Mobile", "0700111222"}));
    // The prefix and 41 characters fill one line of 58; one more spills to a second line. The
    // off-duty block of a worker still on duty is one empty line.
    EXPECT_EQ(at(3000), (QStringList{"On Duty", "2026/03/10 08:59:00", "On Duty Message: " + QString(41, 'a'),
                                     "Off Duty Message: bye", "2026/03/11 07:00:00",
                                     "On Duty Message: " + QString(41, 'b'), "b"}));
    const Drawn* second = surface.find("Second Worker");
    // The first record takes three lines: its main line and one for each message. The second
    // therefore starts at 1341 + 3 * 273 = 2160, and its spilled "b" stands two lines further down
    // at 2706.
    EXPECT_EQ(second->y, body + 3 * (lh + 75));
    const Drawn* spill = surface.find("b");
    EXPECT_EQ(spill->y, body + 5 * (lh + 75));
    EXPECT_EQ(footers(), QStringList{"1: page 1"});
    // A finished report withdraws the accepted range, so the next one has to ask again.
    EXPECT_FALSE(kit.state.appSettings.report_range.accepted);
}

// Duty hours count the full hours the clock passes, not the time elapsed: 08:01 to 08:59 gives 0,
// and 23:30 to 01:00 passes midnight and 01:00 and gives 2. An end before the start, or no valid
// end, gives 0 rather than a negative count.
TEST(DutyHours, ClockHourBoundaries)
{
    const QDate d(2026, 3, 10);
    struct Case
    {
        QTime on;
        QDateTime off;
        qint64 hours;
    };
    const Case cases[] = {
        {QTime(8, 59), QDateTime(d, QTime(9, 1)), 1},
        {QTime(8, 1), QDateTime(d, QTime(8, 59)), 0},
        {QTime(9, 30), QDateTime(d, QTime(8, 0)), 0},
        {QTime(23, 30), QDateTime(d.addDays(1), QTime(1, 0)), 2},
        {QTime(8, 0), QDateTime(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cls_zrv_print::duty_hours(QDateTime(d, c.on), c.off), c.hours)
            << c.on.toString().toStdString();
}

// Both reports print their dates as stored, and the hours between them, also at a midnight or in
// an hour that the clocks skip.
TEST_F(RegisterReports, StoredDatesPrintAsTheyAreInEveryTimeZone)
{
    const struct
    {
        const char* zone;
        QString on;
        QString off;
        QString hours;
        QString opened;
    } zones[] = {
        {"America/Havana", "2026-03-08 00:00:00", "2026-03-08 02:00:00", "1", "08/03/2026"},
        {"America/Santiago", "2026-09-05 23:30:00", "2026-09-06 00:30:00", "1", "05/09/2026 23:30:00"},
        {"Europe/London", "2026-03-29 01:30:00", "2026-03-29 01:45:00", "0", "29/03/2026 01:30:00"},
        {"Asia/Tokyo", "2026-03-29 01:30:00", "2026-03-29 03:00:00", "2", "29/03/2026 01:30:00"},
    };
    for (const auto& z : zones) {
        SCOPED_TRACE(z.zone);
        testing_support::ScopedTimeZone zone(z.zone);
        // Both tables are emptied so that value(1) below is this zone's row and not one left by
        // the zone before.
        kit.message().exec("DELETE FROM onduty");
        kit.message().exec("DELETE FROM tpa");
        onDuty("LW01", "Lone Worker", z.on, z.off);
        tpa("C1", z.on, QString(), "LW01", z.off);
        range(QDate::fromString(z.on.left(10), Qt::ISODate), QDate::fromString(z.off.left(10), Qt::ISODate));
        // The expected text is the stored one with its separators changed, never passed through a
        // date type, so a shifted hour cannot appear on both sides of the comparison.
        const QString on = QString(z.on).replace('-', '/');
        const QString off = QString(z.off).replace('-', '/');

        surface.drawn.clear();
        commands.mnu_onduty_print();
        EXPECT_EQ(at(3000).value(1), on);
        EXPECT_EQ(at(4750).value(1), z.hours);
        EXPECT_EQ(at(5500).value(1), off);
        EXPECT_EQ(at(7250).value(1), "Closed");

        surface.drawn.clear();
        commands.mnu_tpa_print();
        // The opening follows the locale and drops a midnight time, hence the separate expected
        // text; the expiry keeps the stored form.
        EXPECT_EQ(at(3000).value(1), z.opened);
        EXPECT_EQ(at(5500).value(1), off);
    }
}

// The days at both ends count whole: the first second of the 10th and the last of the 12th are in,
// and the seconds just outside are not.
TEST_F(RegisterReports, RangeDaysAndEmptyRanges)
{
    tpa("C-early", "2026-03-09 23:59:59");
    tpa("C-first", "2026-03-10 00:00:00");
    tpa("C-last", "2026-03-12 23:59:59");
    tpa("C-late", "2026-03-13 00:00:00");
    commands.mnu_tpa_print();
    EXPECT_EQ(at(7250), (QStringList{"Case ID", "C-first", "C-last"}));
    EXPECT_TRUE(kit.t.prompt.shown.empty());

    // From after To: nothing qualifies. The range is cleared after each run.
    range(QDate(2026, 3, 12), QDate(2026, 3, 10));
    commands.mnu_onduty_print();
    ASSERT_EQ(kit.t.prompt.shown.size(), 1u);
    EXPECT_EQ(kit.t.prompt.shown[0].icon, Prompt::Icon::Information);
    EXPECT_EQ(kit.t.prompt.shown[0].title, "Wendrel Dovrane");
    EXPECT_EQ(kit.t.prompt.shown[0].text, "No events to print");
    // Still 1, from the first report: with no rows the printer dialog is not opened.
    EXPECT_EQ(printer.dialogs, 1);
    EXPECT_FALSE(kit.state.appSettings.report_range.from.isValid());

    // A cancelled range asks nothing more.
    range(QDate(2026, 3, 10), QDate(2026, 3, 12), false);
    commands.mnu_tpa_print();
    EXPECT_EQ(kit.t.prompt.shown.size(), 1u);
    EXPECT_EQ(printer.dialogs, 1);
    // Each of the three runs asked for a range once, the cancelled one included.
    EXPECT_EQ(console.rangeDialogs, 3);
}

TEST_F(RegisterReports, TpaLinesAndNotes)
{
    const QString run(58, 'r');
    // 160 characters wrap at 58 into lines of 58, 58 and 44.
    tpa("C1", "2026-03-11 11:00:00", QString(160, 'n'));
    tpa("C2", "2026-03-11 00:00:00");
    // 116 characters fill exactly two lines; no empty third line may follow.
    tpa("C3", "2026-03-11 12:00:00", run + run);
    tpa("C4", "2026-03-11 12:30:00", "note", "LW99");
    commands.mnu_tpa_print();

    EXPECT_TRUE(
        surface.find("Timed Personal Alert (TPA) Report From 2026/03/10 00:00:00 To 2026/03/12 23:59:59"));
    // The opening in the locale's short date and long time, no zone; no time at midnight.
    EXPECT_EQ(at(3000), (QStringList{"Opened", "11/03/2026 11:00:00", QString(58, 'n'), QString(58, 'n'),
                                     QString(44, 'n'), "11/03/2026", "11/03/2026 12:00:00", run, run,
                                     "11/03/2026 12:30:00", "note"}));
    EXPECT_EQ(at(4750), (QStringList{"Minutes", "45", "45", "45", "45"}));
    EXPECT_EQ(at(5500).value(1), "2026/03/11 11:45:00");
    // A lone worker missing from the users table prints an empty mobile and the report goes on.
    EXPECT_EQ(at(9250), (QStringList{"ID", "LW01", "LW01", "LW01", "LW99"}));
    EXPECT_EQ(at(9750), (QStringList{"Mobile", "0700111222", "0700111222", "0700111222"}));
    const Drawn* empty = surface.find("11/03/2026");
    // C2 has no note, yet the next alert starts two lines below it: an empty note still takes a
    // line.
    EXPECT_EQ(surface.find("11/03/2026 12:00:00")->y, empty->y + 2 * (lh + 75));
}

TEST_F(RegisterReports, FortyNineLinesThenFifty)
{
    // 24 alerts of two lines, then one whose main line is the 49th: its note opens page 2.
    for (int i = 0; i < 25; ++i)
        tpa(QString("C%1").arg(i), "2026-03-11 10:00:00", QString("note %1").arg(i));
    commands.mnu_tpa_print();
    EXPECT_EQ(footers(), (QStringList{"1: page 1", "2: page 2"}));
    // The column title and 25 case ids, since the main line of the last alert is still on page 1.
    EXPECT_EQ(at(7250, 1).size(), 26);
    EXPECT_EQ(at(7250, 2), (QStringList{"Case ID"}));
    EXPECT_EQ(at(3000, 2), (QStringList{"Opened", "note 24"}));
    EXPECT_EQ(surface.pages, 2);

    // The 49th line ends the report: the last page holds the header and the footer alone.
    surface.drawn.clear();
    surface.pages = 0;
    kit.message().exec("DELETE FROM tpa");
    for (int i = 0; i < 23; ++i)
        tpa(QString("C%1").arg(i), "2026-03-11 10:00:00", QString("note %1").arg(i));
    // 23 alerts of two lines make 46; this one adds its main line and, with 59 characters, two
    // note lines, which makes 49.
    tpa("C23", "2026-03-11 10:00:00", QString(59, 'x'));
    commands.mnu_tpa_print();
    EXPECT_EQ(footers(), (QStringList{"1: page 1", "2: page 2"}));
    EXPECT_EQ(at(3000, 2), (QStringList{"Opened"}));

    // 50 lines on every later page.
    surface.drawn.clear();
    surface.pages = 0;
    kit.message().exec("DELETE FROM tpa");
    for (int i = 0; i < 75; ++i)
        tpa(QString("C%1").arg(i), "2026-03-11 10:00:00", QString("note %1").arg(i));
    commands.mnu_tpa_print();
    // 150 lines split into 49, 50, 50 and 1, so a single line needs the fourth page.
    EXPECT_EQ(footers(), (QStringList{"1: page 1", "2: page 2", "3: page 3", "4: page 4"}));
    // The opening and the note share this column, so every line leaves one text here; the one
    // taken off is the column title.
    EXPECT_EQ(at(3000, 2).size() - 1, 50);
}

TEST_F(RegisterReports, AFailureMidReportEndsTheJobAndSaysSo)
{
    onDuty("LW01", "Lone Worker", "2026-03-10 08:00:00", QString(), "hello");
    // The table goes while the printer is being chosen, after the rows were found but before the
    // drawing looks up a user. The failure thus strikes a report that is already under way.
    printer.onChoose = [this] { kit.system().exec("DROP TABLE c_users"); };
    commands.mnu_onduty_print();

    EXPECT_EQ(surface.jobs, 1);
    ASSERT_EQ(kit.t.prompt.shown.size(), 1u);
    EXPECT_EQ(kit.t.prompt.shown[0].icon, Prompt::Icon::Critical);
    EXPECT_TRUE(kit.t.prompt.shown[0].text.startsWith("The report is incomplete: "))
        << kit.t.prompt.shown[0].text.toStdString();
    EXPECT_TRUE(kit.t.logTexts().filter("print_onduty_list() error - ").size() == 1);
    // The range is withdrawn after a failure just as after a complete report.
    EXPECT_FALSE(kit.state.appSettings.report_range.accepted);
}

TEST_F(RegisterReports, CancelledPrinterDialogPrintsNothing)
{
    onDuty("LW01", "Lone Worker", "2026-03-10 08:00:00", QString());
    // Refusing the printer must come before any job is started, so neither drawings nor jobs may
    // appear.
    printer.confirm = false;
    commands.mnu_onduty_print();
    EXPECT_EQ(printer.dialogs, 1);
    EXPECT_TRUE(surface.drawn.empty());
    EXPECT_EQ(surface.jobs, 0);
}

} // namespace
