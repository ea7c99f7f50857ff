#include "console/casehistory.h"
#include "console/caseselection.h"
#include "messages/codes.h"
#include "quietconsole.h"
#include "selectionkit.h"
#include "support/ownclock.h"
#include "support/widgetsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace cases_test;

namespace {

// The console window with the history search as the program connects it.
struct HistoryTabKit
{
    HistoryTabKit()
    {
        selection = &selectionOfWindow;
        console_test::followHandler(k, selectionOfWindow);
        k.addUser("LW02", "Second Worker");
        k.system().exec("INSERT INTO c_departments (department_id, department_name, location_id) "
                        "VALUES ('D1', 'Night Shift', 'L1')");
        k.system().exec("UPDATE c_users SET department = 'D1' WHERE public_id = 'LW01'");
        k.system().exec("UPDATE c_users SET department = 'D2' WHERE public_id = 'LW02'");
        k.state.sip_disabled = true;
        k.receive(alert("CASE-R1", MEDIA_CASE_OPENED, ALERT_RED));
        msg_record amber = alert("CASE-A2", MEDIA_CASE_OPENED, ALERT_AMBER);
        amber.asset_id = amber.message_source_pid = "LW02";
        amber.message_date = "2026/03/12 18:30:00";
        k.receive(amber);
        k.lists.tmrClickOpenCase().stop();
        window.Form_Load();
        // The load ends by showing the case of the current row.
        QApplication::processEvents();
    }

    // Clicks a button of the history tab and waits for the search to end.
    void search(const QString& button)
    {
        QSignalSpy done(&history, &CaseHistory::searchFinished);
        window.findChild<QPushButton*>(button)->click();
        ASSERT_TRUE(testing_support::waitForOwn(done, 10000));
    }
    QString box(const char* name) { return window.findChild<QLineEdit*>(name)->text(); }

    CasesKit k;
    console_test::QuietConsoleServices quiet;
    CaseSelection* selection = nullptr;
    CaseHistory history{k.state, k.access, k.lists,
                        [this] { selection->caseGrid_EnterCell(CaseLists::History); }};
    frmZRVConsole window{k.state, quiet.of(k, &history)};
    CaseSelection selectionOfWindow{k.state, k.access, k.lists, k.responders, k.calls, k.console, window};
};

} // namespace

TEST(ConsoleHistoryTab, ButtonsBoxesAndFiltersReachTheSearch)
{
    HistoryTabKit kit;
    auto* tabs = kit.window.findChild<QTabWidget*>("tsAlerts");

    kit.search("cmdQuickSearch_5");
    EXPECT_EQ(kit.box("searchFROM"), "0");
    EXPECT_EQ(kit.box("searchTO"), "2026/03/13 10:15:07");
    EXPECT_EQ(tabs->currentIndex(), CaseLists::History);
    EXPECT_EQ(tabs->tabText(CaseLists::History), "Case History (2)");
    EXPECT_EQ(kit.k.lists.historyCases().caseId(0), "CASE-R1");
    EXPECT_EQ(kit.k.state.appSettings.selected_case.case_id, "CASE-R1") << "row 1 is selected";
    EXPECT_GT(kit.k.lists.historyAlerts().entries(), 0);

    // A double click empties a box; the search then writes it again.
    QTest::mouseDClick(kit.window.findChild<QLineEdit*>("searchTO"), Qt::LeftButton);
    EXPECT_EQ(kit.box("searchTO"), "");
    EXPECT_EQ(kit.history.searchTO(), "");

    // Department and alert type come from the controls.
    auto* departments = kit.window.findChild<QComboBox*>("cboDepartments");
    departments->setCurrentIndex(departments->findText("Night Shift"));
    kit.window.findChild<QRadioButton*>("optAlertType_2")->setChecked(true);
    kit.search("cmdSearch");
    EXPECT_EQ(tabs->tabText(CaseLists::History), "Case History (1)");
    EXPECT_EQ(kit.k.lists.historyCases().caseId(0), "CASE-R1");

    kit.window.findChild<QRadioButton*>("optAlertType_0")->setChecked(true);
    departments->setCurrentIndex(0);
    kit.search("cmdQuickSearch_0");
    EXPECT_EQ(kit.box("searchFROM"), "2026/03/13");
    EXPECT_EQ(kit.box("searchTO"), "2026/03/13");
    EXPECT_EQ(tabs->tabText(CaseLists::History), "Case History (1)");
}

// The quick ranges are picture buttons, each its own picture and no caption, named by their tips.
TEST(ConsoleHistoryTab, QuickRangesArePictureButtons)
{
    HistoryTabKit kit;
    kit.window.show();
    const QStringList tips = {"ToDay !",     "7 Days Ago",  "14 Days Ago",
                              "21 Days Ago", "28 Days Ago", "Show All !"};
    QSet<size_t> pictures;
    for (int i = 0; i < 6; ++i) {
        auto* button = kit.window.findChild<QPushButton*>(QStringLiteral("cmdQuickSearch_%1").arg(i));
        SCOPED_TRACE(tips[i].toStdString());
        EXPECT_EQ(button->toolTip(), tips[i]);
        EXPECT_TRUE(testing_support::drawnTexts(*button).isEmpty());
        const QImage picture = button->icon().pixmap(button->iconSize()).toImage();
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), QSize(32, 32));
        pictures.insert(qHashBits(picture.constBits(), size_t(picture.sizeInBytes())));
    }
    EXPECT_EQ(pictures.size(), 6) << "no two alike";
}

TEST(ConsoleHistoryTab, ScreenshotWithResults)
{
    HistoryTabKit kit;
    kit.window.show();
    kit.window.resize(20820 / 15, 11340 / 15);
    kit.search("cmdQuickSearch_1");
    QApplication::processEvents();
    testing_support::saveScreenshot(kit.window, "frmZRVConsole_history");
}

// A red case that arrives while a search fills shows its tab and stays the case on show: the
// search lists and counts, but selects no history row and leaves the red tab on screen, so the
// red case's own selection finds its tab.
TEST(ConsoleHistoryTab, ARedCaseArrivingDuringASearchKeepsItsTab)
{
    HistoryTabKit kit;
    auto* tabs = kit.window.findChild<QTabWidget*>("tsAlerts");
    kit.window.show();
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(CaseLists::History).center());
    ASSERT_EQ(tabs->currentIndex(), CaseLists::History);

    const int stopsBefore = kit.k.calls.stops;
    QSignalSpy done(&kit.history, &CaseHistory::searchFinished);
    QTest::mouseClick(kit.window.findChild<QPushButton*>("cmdQuickSearch_5"), Qt::LeftButton);
    ASSERT_TRUE(kit.history.filling());
    msg_record red = alert("CASE-R9", MEDIA_CASE_OPENED, ALERT_RED);
    red.message_text = "Man down at the depot";
    kit.k.receive(red);
    ASSERT_EQ(tabs->currentIndex(), CaseLists::RedOpen);
    ASSERT_TRUE(kit.k.lists.tmrClickOpenCase().isActive());

    ASSERT_TRUE(testing_support::waitForOwn(done, 10000));
    EXPECT_EQ(tabs->currentIndex(), CaseLists::RedOpen);
    EXPECT_EQ(tabs->tabText(CaseLists::History), "Case History (3)");
    EXPECT_EQ(kit.k.lists.historyAlerts().entries(), 0) << "no history row was selected";
    EXPECT_EQ(kit.k.calls.stops, stopsBefore) << "nothing stopped the red case's audio";

    ASSERT_TRUE(
        testing_support::waitForOwn([&] { return !kit.k.lists.tmrClickOpenCase().isActive(); }, 5000));
    EXPECT_EQ(tabs->currentIndex(), CaseLists::RedOpen);
    EXPECT_EQ(kit.k.state.appSettings.selected_case.case_id.toStdString(), "CASE-R9");
    EXPECT_EQ(kit.window.findChild<QTextEdit*>("rtfMessage")->toPlainText().toStdString(),
              "Man down at the depot");
}

// "ToDay !" lists the cases opened today in any time zone, also on a day whose clocks go forward
// at midnight; the list shows each opening date as stored, the date alone at midnight as the
// alert list beside it does, and a time that a clock change skips as it is.
TEST(ConsoleHistoryTab, TodayListsTodaysCasesInEveryTimeZone)
{
    const struct
    {
        const char* zone;
        QDate day;
        const char* opened;
        const char* shown;
    } zones[] = {
        {"America/Havana", {2026, 3, 8}, "00:00:00", "2026/03/08"},
        {"America/Santiago", {2026, 9, 6}, "00:30:00", "2026/09/06 00:30:00"},
        {"Europe/London", {2026, 3, 29}, "01:30:00", "2026/03/29 01:30:00"},
        {"Asia/Kolkata", {2026, 3, 29}, "00:00:00", "2026/03/29"},
    };
    for (const auto& z : zones) {
        SCOPED_TRACE(z.zone);
        testing_support::ScopedTimeZone zone(z.zone);
        HistoryTabKit kit;
        kit.k.t.clock.set(QDateTime(z.day, QTime(10, 0)));
        kit.k.receive(alert("CASE-TODAY", MEDIA_CASE_OPENED, ALERT_RED));
        kit.k.receive(alert("CASE-EVE", MEDIA_CASE_OPENED, ALERT_RED));
        kit.k.lists.tmrClickOpenCase().stop();
        const auto open = [&](const char* caseId, const QDate& day, const char* time) {
            kit.k.message().exec(
                QStringLiteral("UPDATE alertcase SET open_date = '%1 %2' WHERE case_id = '%3'")
                    .arg(day.toString("yyyy-MM-dd"), QLatin1String(time), QLatin1String(caseId))
                    .toStdString());
        };
        open("CASE-TODAY", z.day, z.opened);
        open("CASE-EVE", z.day.addDays(-1), "23:59:59");
        kit.window.show();

        QSignalSpy done(&kit.history, &CaseHistory::searchFinished);
        QTest::mouseClick(kit.window.findChild<QPushButton*>("cmdQuickSearch_0"), Qt::LeftButton);
        ASSERT_TRUE(testing_support::waitForOwn(done, 10000));
        EXPECT_EQ(kit.window.findChild<QTabWidget*>("tsAlerts")->tabText(CaseLists::History),
                  "Case History (1)");
        const QAbstractItemModel* shown = kit.window.findChild<QTableView*>("grid_historycases")->model();
        ASSERT_EQ(shown->rowCount(), 1);
        EXPECT_EQ(shown->index(0, 0).data().toString(), z.shown);
        EXPECT_EQ(shown->index(0, 4).data().toString(), "CASE-TODAY");
    }
}
