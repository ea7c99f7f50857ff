/*
 * Drives the date range dialog and its pop-up calendar as an operator would, through clicks and
 * keys sent to widgets found by object name. What the dialog decides is read back from
 * report_range in the shared test state's settings, while the calendar's choice shows first in the
 * dialog's text box. The calendar is a window of its own, so the tests look for it among the
 * application's top-level widgets after pressing a select button.
 */
#include "console/ui/datepickers.h"
#include "support/testsupport.h"
#include "support/widgetsupport.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Must match the date the dialog takes as today: the tests also expect it in the boxes as the
// literal "2026/03/13".
const QDate kToday(2026, 3, 13);

frmPopCalander* openCalendarWindow()
{
    // The visibility check passes over a calendar that has closed but is not yet destroyed, so a
    // second opening finds the new window.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* calendar = qobject_cast<frmPopCalander*>(w); calendar && calendar->isVisible())
            return calendar;
    return nullptr;
}

QTableView* daysOf(frmPopCalander& calendar)
{
    // QCalendarWidget has no public accessor for its day grid, so the inner table view is looked
    // up as a child.
    return calendar.MonthView1->findChild<QTableView*>();
}

} // namespace

TEST(DateRange, ProceedCancelAndEveryOtherWayOut)
{
    testing_support::TestState t;
    // An invalid QTime beside a valid date makes QDateTime use midnight.
    const date_range earlier{QDateTime(QDate(2025, 1, 1), QTime()), QDateTime(QDate(2025, 1, 2), QTime()),
                             true};
    const struct
    {
        const char* name;
        std::function<void(frmDateRange&)> leave;
        bool accepted;
    } exits[] = {
        {"Proceed", [](frmDateRange& d) { d.findChild<QPushButton*>("cmdProceed")->click(); }, true},
        {"Cancel", [](frmDateRange& d) { d.findChild<QPushButton*>("cmdCancel")->click(); }, false},
        {"close box", [](frmDateRange& d) { d.close(); }, false},
        {"Escape", [](frmDateRange& d) { QTest::keyClick(&d, Qt::Key_Escape); }, false},
    };
    for (const auto& exit : exits) {
        SCOPED_TRACE(exit.name);
        // Each pass starts from an accepted range, so a way out that left the old one untouched
        // would fail: Cancel must give accepted false and null dates.
        t.state.appSettings.report_range = earlier;
        frmDateRange dialog(t.state, nullptr);
        EXPECT_EQ(dialog.findChild<QLineEdit*>("txtFrom")->text(), "2026/03/13");
        EXPECT_TRUE(dialog.findChild<QLineEdit*>("txtTo")->isReadOnly());
        dialog.show();
        exit.leave(dialog);
        EXPECT_FALSE(dialog.isVisible());
        const date_range& range = t.state.appSettings.report_range;
        EXPECT_EQ(range.accepted, exit.accepted);
        EXPECT_EQ(range.from, exit.accepted ? QDateTime(kToday, QTime(0, 0)) : QDateTime());
        EXPECT_EQ(range.to, range.from);
    }
}

// The calendar writes only a chosen day; a single click moves, Enter chooses, and each opening
// starts again on today.
TEST(DateRange, CalendarFillsItsBox)
{
    testing_support::TestState t;
    frmDateRange dialog(t.state, nullptr);
    dialog.show();
    auto* from = dialog.findChild<QLineEdit*>("txtFrom");
    auto* to = dialog.findChild<QLineEdit*>("txtTo");

    dialog.findChild<QPushButton*>("cmdToSelect")->click();
    QPointer<frmPopCalander> calendar = openCalendarWindow();
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->windowTitle(), "Select Date");
    EXPECT_EQ(calendar->MonthView1->selectedDate(), kToday);
    QTableView* days = daysOf(*calendar);
    // The cell has to hold a day other than today, or the check after the click could not tell
    // that the selection moved.
    const QRect cell = days->visualRect(days->model()->index(5, 2));
    QTest::mouseClick(days->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_NE(calendar->MonthView1->selectedDate(), kToday);
    EXPECT_TRUE(calendar->isVisible());
    EXPECT_EQ(to->text(), "2026/03/13");
    calendar->MonthView1->setSelectedDate(QDate(2026, 2, 27));
    QTest::keyClick(days, Qt::Key_Return);
    EXPECT_EQ(to->text(), "2026/02/27");
    // Deferred deletes wait for an event loop to run them; sending them by hand lets the QPointer
    // show that the chosen calendar destroyed itself.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(calendar);

    dialog.findChild<QPushButton*>("cmdFromSelect")->click();
    calendar = openCalendarWindow();
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->MonthView1->selectedDate(), kToday);
    calendar->close();
    EXPECT_EQ(from->text(), "2026/03/13");

    dialog.findChild<QPushButton*>("cmdProceed")->click();
    EXPECT_EQ(t.state.appSettings.report_range.from.date(), kToday);
    EXPECT_EQ(t.state.appSettings.report_range.to.date(), QDate(2026, 2, 27)) << "a reversed range passes";
}

TEST(DateRange, Screenshots)
{
    testing_support::TestState t;
    frmDateRange dialog(t.state, nullptr);
    dialog.show();
    // Lets pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    testing_support::saveScreenshot(dialog, "frmDateRange");
    dialog.findChild<QPushButton*>("cmdFromSelect")->click();
    frmPopCalander* calendar = openCalendarWindow();
    ASSERT_TRUE(calendar);
    QApplication::processEvents();
    testing_support::saveScreenshot(*calendar, "frmPopCalander");
    calendar->close();
}

// The calendar's weekday headings are read whole at its design size.
TEST(DateRange, CalendarShowsTheWeekdaysWhole)
{
    frmPopCalander calendar(kToday);
    calendar.show();
    QApplication::processEvents();
    const QStringList drawn = testing_support::drawnTexts(*daysOf(calendar)->viewport());
    // Qt numbers weekdays from 1 for Monday to 7 for Sunday. The list matches whole strings only,
    // so a heading shortened with an ellipsis fails.
    for (int day = 1; day <= 7; ++day) {
        const QString name = calendar.MonthView1->locale().dayName(day, QLocale::ShortFormat);
        EXPECT_TRUE(drawn.contains(name)) << name.toStdString() << " in " << drawn.join(" | ").toStdString();
    }
}
