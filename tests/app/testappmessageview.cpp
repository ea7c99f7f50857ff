// The alert details of the program's console as the operator reads them while alerts arrive:
// a message of megabytes shows a bounded part and says how much it left out, the message on show
// is always that of the alert row highlighted, and it is not laid out again to show it again.
#include "common/shownpart.h"
#include "messages/codes.h"
#include "programconsole.h"
#include "support/ownclock.h"
#include "support/widgetsupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>

#include <SQLiteCpp/Statement.h>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace cases_test;

namespace {

constexpr qsizetype kFiveMegabytes = 5 * 1024 * 1024;

// The program's console with one red case on show, selected by the operator's click; its lone
// worker's account information as given.
struct ConsoleOnACase : ProgramConsole
{
    explicit ConsoleOnACase(const QString& firstText, const QString& accountInfo = "Keys at reception")
    {
        host.setCases(cases);
        SQLite::Statement info(k.system(), "UPDATE c_users SET account_info = ? WHERE public_id = 'LW01'");
        info.bind(1, accountInfo.toStdString());
        info.exec();
        msg_record opened = alert("CASE-V1", MEDIA_CASE_OPENED, ALERT_RED);
        opened.message_text = firstText;
        receive(opened);
        cases.lists.tmrClickOpenCase().stop();
        host.loadConsole();
        console().show();
        console().resize(20820 / 15, 11340 / 15);
        QApplication::processEvents();
        clickCaseRow();
    }
    ~ConsoleOnACase() { host.unload(); }

    void clickCaseRow(const char* gridName = "grid_opencases", int row = 0)
    {
        QTableView* caseRows = grid(gridName);
        QTest::mouseClick(caseRows->viewport(), Qt::LeftButton, {},
                          caseRows->visualRect(caseRows->model()->index(row, 0)).center());
        QApplication::processEvents();
    }
    void receiveAlert(const QString& text, qint16 alertType = ALERT_RED, const QString& caseId = "CASE-V1",
                      const QString& worker = "LW01")
    {
        msg_record m = alert(caseId, alertType == ALERT_RED ? MEDIA_SOS : MEDIA_CASE_OPENED, alertType);
        m.message_text = text;
        m.asset_id = m.message_source_pid = worker;
        receive(m);
        QApplication::processEvents();
    }
    frmZRVConsole& console() { return *host.window(); }
    QTableView* grid(const char* name) { return console().findChild<QTableView*>(name); }
    QTextEdit* messageBox() { return console().findChild<QTextEdit*>("rtfMessage"); }
    // The lone worker's name (0) and I.D (3) boxes.
    QString profile(int box)
    {
        return console().findChild<QLineEdit*>(QStringLiteral("txtProfile_%1").arg(box))->text();
    }
    // The lone worker's five boxes: name, two numbers, I.D and account information.
    QStringList workerBoxes()
    {
        QStringList texts;
        for (int box = 0; box < 4; ++box)
            texts << profile(box);
        texts << console().findChild<QPlainTextEdit*>("txtProfile_4")->toPlainText();
        return texts;
    }
    void showTab(int tab)
    {
        QTabBar* bar = console().findChild<QTabWidget*>("tsAlerts")->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
        QApplication::processEvents();
    }
    // The texts of a grid's column, top to bottom.
    QStringList column(const char* gridName, int column)
    {
        QAbstractItemModel* rows = grid(gridName)->model();
        QStringList texts;
        for (int row = 0; row < rows->rowCount(); ++row)
            texts << rows->index(row, column).data().toString();
        return texts;
    }
    QString currentCase(const char* gridName)
    {
        QTableView* rows = grid(gridName);
        return rows->model()->index(rows->currentIndex().row(), 3).data().toString();
    }
    // The operator's click on a character of the message box, the pointer moved there first (from
    // a corner: a move to where the pointer already is does not reach the box).
    void clickCharacter(int position)
    {
        QTextCursor at(messageBox()->document());
        at.setPosition(position);
        const QPoint point = messageBox()->cursorRect(at).center() + QPoint(3, 0);
        QTest::mouseMove(messageBox()->viewport(), QPoint(1, 1));
        QTest::mouseMove(messageBox()->viewport(), point);
        QTest::mouseClick(messageBox()->viewport(), Qt::LeftButton, {}, point);
    }
    void clickMediaButton(const char* key)
    {
        auto* toolbar = console().findChild<QToolBar*>("tbrMedia");
        QTest::mouseClick(toolbar->widgetForAction(console().findChild<QAction*>(key)), Qt::LeftButton);
    }
    QString storedText()
    {
        SQLite::Statement q(k.message(),
                            "SELECT message_text FROM inbox WHERE message_source_id = 'CASE-V1'");
        return q.executeStep() ? QString::fromStdString(q.getColumn(0).getString()) : QString();
    }
};

QString repeatedTo(const QString& start, const QString& piece, qsizetype length)
{
    QString text = start;
    text.reserve(length);
    while (text.size() < length)
        text += piece;
    return text.left(length);
}

// Texts of megabytes compared without printing them: a failure gives their lengths and ends.
testing::AssertionResult sameText(const QString& shown, const QString& expected)
{
    if (shown == expected)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << shown.size() << " characters ending \"" << shown.right(60).toStdString() << "\", expected "
           << expected.size() << " ending \"" << expected.right(60).toStdString() << '"';
}

QString shownPartWithMarker(const QString& text)
{
    return text.left(ShownPart::kShownChars) +
           QStringLiteral("\n[%1 more characters not shown]").arg(text.size() - ShownPart::kShownChars);
}

} // namespace

// A red case whose alert carries 5 MiB, of words or one link without a break, for a lone worker
// whose account information is as long: the details box, the alert's row and the information
// box show their first part and how much was left out, a link inside that part opens, one cut
// by the bound is no link, and the stored row keeps every character.
TEST(AppMessageView, AFiveMegabyteMessageShowsItsFirstPartAndTheStoredRowStaysWhole)
{
    const QString mapLink = "https://maps.example.test/?q=51.50,-0.12";
    const QString accountInfo = repeatedTo("Keys at reception. ", "Gate code 1234. ", kFiveMegabytes);
    const struct
    {
        const char* what;
        QString text;
        // What a click on the tenth character opens; empty for nothing.
        QString opened;
    } cases_[] = {
        {"words", repeatedTo("SOS at " + mapLink + " - ", "help needed at the north gate ", kFiveMegabytes),
         mapLink},
        {"a link without a break", repeatedTo("https://maps.example.test/", "q", kFiveMegabytes), {}},
    };
    for (const auto& c : cases_) {
        SCOPED_TRACE(c.what);
        ConsoleOnACase p(c.text, accountInfo);
        // Laid out whole, the words would hold the console for seconds and the link for minutes:
        // the first case ends the test there.
        ASSERT_TRUE(sameText(p.messageBox()->toPlainText(), shownPartWithMarker(c.text)));
        EXPECT_TRUE(sameText(p.grid("grid_opencases_alerts")->model()->index(0, 5).data().toString(),
                             shownPartWithMarker(c.text)));
        EXPECT_TRUE(sameText(p.console().findChild<QPlainTextEdit*>("txtProfile_4")->toPlainText(),
                             shownPartWithMarker(accountInfo)));
        EXPECT_TRUE(sameText(p.storedText(), c.text));
        if (!c.opened.isEmpty()) {
            QScrollBar* down = p.messageBox()->verticalScrollBar();
            down->setValue(down->maximum());
            testing_support::saveScreenshot(p.console(), "frmZRVConsole_longmessage");
            down->setValue(0);
        }

        p.clickCharacter(10);
        if (c.opened.isEmpty()) {
            EXPECT_TRUE(p.k.t.launcher.requests.empty()) << "only the start of the address is shown";
        } else {
            ASSERT_EQ(p.k.t.launcher.requests.size(), 1u);
            EXPECT_EQ(p.k.t.launcher.requests.front().arguments, QStringList{c.opened});
        }
        // Copied, it is what the box shows: pasted whole, it would hold the other program.
        p.clickMediaButton("copy");
        EXPECT_TRUE(sameText(QApplication::clipboard()->text(), shownPartWithMarker(c.text)));
    }
}

// Alerts arriving one by one for the case on show, newest first or last: each is the highlighted
// row and the message on show.
TEST(AppMessageView, EachAlertArrivingForTheCaseOnShowIsTheHighlightedRowAndTheMessage)
{
    for (const bool newestFirst : {false, true}) {
        SCOPED_TRACE(newestFirst ? "newest first" : "oldest first");
        const auto expectHighlightedOnShow = [](ConsoleOnACase& p, const char* gridName, int row,
                                                const QString& text) {
            QTableView* rows = p.grid(gridName);
            EXPECT_EQ(rows->selectionModel()->currentIndex().row(), row);
            EXPECT_TRUE(rows->selectionModel()->isRowSelected(row));
            EXPECT_EQ(rows->model()->index(row, 5).data().toString().toStdString(), text.toStdString());
            EXPECT_EQ(p.messageBox()->toPlainText().toStdString(), text.toStdString());
        };
        ConsoleOnACase p("Red alert case opened");
        p.k.state.appSettings.lw_sort_descending = newestFirst;
        expectHighlightedOnShow(p, "grid_opencases_alerts", 0, "Red alert case opened");
        const QStringList arriving{"SOS alarm raised", "Man down detected", "Worker moving again"};
        for (int n = 0; n < arriving.size(); ++n) {
            SCOPED_TRACE(arriving[n].toStdString());
            p.receiveAlert(arriving[n]);
            expectHighlightedOnShow(p, "grid_opencases_alerts", newestFirst ? 0 : n + 1, arriving[n]);
        }
    }
}

// The red case on show stays the operator's while other cases come and go: a new amber case of
// another worker, a note on a case the server has closed, the server's close of another case
// listed above it or in another list. Its name, I.D, alerts and message stay, the tab on show
// stays, and its next alerts are listed and shown. Only with the amber list on show is a new
// amber case the one selected, and then it is shown whole.
TEST(AppMessageView, TheCaseOnShowStaysWhileOtherCasesComeAndGo)
{
    const struct
    {
        const char* what;
        std::function<void(ConsoleOnACase&)> happen;
        QString redCaption;
    } cases_[] = {
        {"a new amber case of another worker",
         [](ConsoleOnACase& p) { p.receiveAlert("Amber check-in missed", ALERT_AMBER, "CASE-A1", "LW02"); },
         "Red Alerts UnManaged (2)"},
        {"a note on a case the server has closed",
         [](ConsoleOnACase& p) {
             p.cases.store.db_create_alert_case(alert("CASE-C1", MEDIA_SOS, ALERT_RED));
             p.cases.store.db_set_case_status("CASE-C1", CASE_CLOSED);
             p.receive(alert("CASE-C1", MEDIA_CASE_CLOSED_NOTE, ALERT_RED));
         },
         "Red Alerts UnManaged (2)"},
        {"the server's close of the case listed above",
         [](ConsoleOnACase& p) { p.receive(alert("CASE-V0", MEDIA_CASE_CLOSED, ALERT_RED)); },
         "Red Alerts UnManaged (1)"},
        {"the server's close of a case in another list",
         [](ConsoleOnACase& p) { p.receive(alert("CASE-M1", MEDIA_CASE_CLOSED, ALERT_RED)); },
         "Red Alerts UnManaged (2)"},
    };
    for (const auto& c : cases_) {
        SCOPED_TRACE(c.what);
        ConsoleOnACase p("Red alert case opened");
        p.k.addUser("LW02", "Second Worker", "07700 900002");
        // A managed case, and a red case listed above the one on show, the operator still on it.
        p.cases.store.db_create_alert_case(alert("CASE-M1", MEDIA_SOS, ALERT_RED));
        p.cases.store.db_set_case_status("CASE-M1", CASE_MANAGED);
        msg_record above = alert("CASE-V0", MEDIA_SOS, ALERT_RED);
        above.message_date = "2026/03/13 09:00:00";
        p.cases.store.db_create_alert_case(above);
        p.cases.lists.load_case_grids();
        QApplication::processEvents();
        ASSERT_EQ(p.column("grid_opencases", 3), (QStringList{"CASE-V0", "CASE-V1"}));
        ASSERT_EQ(p.currentCase("grid_opencases").toStdString(), "CASE-V1");

        const auto expectOnShow = [&p](const QStringList& alerts) {
            EXPECT_EQ(p.console().findChild<QTabWidget*>("tsAlerts")->currentIndex(), CaseLists::RedOpen);
            EXPECT_EQ(p.currentCase("grid_opencases").toStdString(), "CASE-V1");
            EXPECT_EQ(p.column("grid_opencases_alerts", 5), alerts);
            EXPECT_EQ(p.messageBox()->toPlainText().toStdString(), alerts.last().toStdString());
            EXPECT_EQ(p.profile(0).toStdString(), "Lone Worker");
            EXPECT_EQ(p.profile(3).toStdString(), "LW01");
            EXPECT_EQ(p.k.state.appSettings.selected_case.case_id.toStdString(), "CASE-V1");
        };
        c.happen(p);
        QApplication::processEvents();
        {
            SCOPED_TRACE("at once");
            expectOnShow({"Red alert case opened"});
        }
        EXPECT_EQ(p.cases.lists.tabCaption(CaseLists::RedOpen).toStdString(), c.redCaption.toStdString());
        p.receiveAlert("SOS alarm raised");
        p.receiveAlert("Man down detected");
        expectOnShow({"Red alert case opened", "SOS alarm raised", "Man down detected"});

        // The operator's click on the case's row, current already, selects it again from what is
        // stored: the same alerts, worker and I.D.
        p.clickCaseRow("grid_opencases", 1);
        EXPECT_EQ(p.currentCase("grid_opencases").toStdString(), "CASE-V1");
        EXPECT_EQ(p.column("grid_opencases_alerts", 5),
                  (QStringList{"Red alert case opened", "SOS alarm raised", "Man down detected"}));
        EXPECT_EQ(p.profile(0).toStdString(), "Lone Worker");
        EXPECT_EQ(p.profile(3).toStdString(), "LW01");
    }

    ConsoleOnACase p("Red alert case opened");
    p.k.addUser("LW02", "Second Worker", "07700 900002");
    p.showTab(CaseLists::Amber);
    p.receiveAlert("Amber check-in missed", ALERT_AMBER, "CASE-A2", "LW02");
    EXPECT_EQ(p.currentCase("grid_opencases_amber").toStdString(), "CASE-A2");
    EXPECT_EQ(p.k.state.appSettings.selected_case.case_id.toStdString(), "CASE-A2");
    EXPECT_EQ(p.column("grid_opencases_alerts_amber", 5), QStringList{"Amber check-in missed"});
    EXPECT_EQ(p.messageBox()->toPlainText().toStdString(), "Amber check-in missed");
    EXPECT_EQ(p.profile(0).toStdString(), "Second Worker");
    EXPECT_EQ(p.profile(3).toStdString(), "LW02");
    p.clickCaseRow("grid_opencases_amber");
    EXPECT_EQ(p.column("grid_opencases_alerts_amber", 5), QStringList{"Amber check-in missed"});
    EXPECT_EQ(p.messageBox()->toPlainText().toStdString(), "Amber check-in missed");
    EXPECT_EQ(p.profile(0).toStdString(), "Second Worker");
}

// A case with no alert listed (none stored for it) names its own lone worker when the operator
// chooses it after a case with alerts: the message goes, the worker's boxes stay filled.
TEST(AppMessageView, ACaseWithoutAlertsEmptiesTheMessageButNamesItsWorker)
{
    ConsoleOnACase p("Red alert case opened");
    p.k.addUser("LW02", "Second Worker", "07700 900002", "Night shift");
    msg_record silent = alert("CASE-S1", MEDIA_SOS, ALERT_RED);
    silent.asset_id = silent.message_source_pid = "LW02";
    silent.message_date = "2026/03/13 09:00:00";
    p.cases.store.db_create_alert_case(silent);
    p.cases.lists.load_case_grids();
    QApplication::processEvents();
    ASSERT_EQ(p.column("grid_opencases", 3), (QStringList{"CASE-S1", "CASE-V1"}));
    ASSERT_EQ(p.messageBox()->toPlainText().toStdString(), "Red alert case opened");

    p.clickCaseRow("grid_opencases", 0);
    EXPECT_EQ(p.currentCase("grid_opencases").toStdString(), "CASE-S1");
    EXPECT_EQ(p.column("grid_opencases_alerts", 5), QStringList());
    EXPECT_EQ(p.messageBox()->toPlainText().toStdString(), "");
    EXPECT_EQ(p.workerBoxes().join(QLatin1Char('|')).toStdString(),
              "Second Worker|07700 900002||LW02|Night shift");
}

// An alert whose sender and message id the inbox holds for another case (a server whose
// counter started again) is not stored, but its new red case comes up with it on show, and
// stays so once the console has selected the case. Sent again, it is listed once; chosen again
// after another case, its case shows it and names its worker.
TEST(AppMessageView, AnAlertWhoseIdsAnotherCaseHoldsIsShown)
{
    ConsoleOnACase p("Red alert case opened");
    p.k.addUser("LW02", "Second Worker", "07700 900002");
    msg_record again = alert("CASE-N1", MEDIA_CASE_OPENED, ALERT_RED);
    again.message_id =
        p.k.value(p.k.message(), "SELECT message_id FROM inbox WHERE message_source_id = 'CASE-V1'");
    again.message_text = "SOS from the second worker";
    again.asset_id = again.message_source_pid = "LW02";
    QTimer& selecting = p.cases.lists.tmrClickOpenCase();
    selecting.setInterval(1);
    p.receive(again);
    ASSERT_TRUE(testing_support::waitForOwn([&] { return !selecting.isActive(); }, 5000));
    QApplication::processEvents();

    EXPECT_EQ(p.currentCase("grid_opencases").toStdString(), "CASE-N1");
    EXPECT_EQ(p.column("grid_opencases_alerts", 5), QStringList{"SOS from the second worker"});
    EXPECT_EQ(p.messageBox()->toPlainText().toStdString(), "SOS from the second worker");
    EXPECT_EQ(p.profile(0).toStdString(), "Second Worker");
    EXPECT_TRUE(p.k.t.logTexts().contains(
        QStringLiteral("store_message() Message %1 of case CASE-N1 not stored, listed all the same: UNIQUE "
                       "constraint failed: inbox.message_from, inbox.message_id")
            .arg(again.message_id)))
        << p.k.t.logTexts().filter("store_message()").join("\n").toStdString();

    p.receive(again);
    QApplication::processEvents();
    EXPECT_EQ(p.column("grid_opencases_alerts", 5), QStringList{"SOS from the second worker"});
    EXPECT_TRUE(p.k.t.logTexts().contains(
        QStringLiteral("store_message() Message %1 of case CASE-N1 is listed already, not listed again")
            .arg(again.message_id)));

    p.clickCaseRow("grid_opencases", 0);
    ASSERT_EQ(p.currentCase("grid_opencases").toStdString(), "CASE-V1");
    p.clickCaseRow("grid_opencases", 1);
    EXPECT_EQ(p.currentCase("grid_opencases").toStdString(), "CASE-N1");
    EXPECT_EQ(p.column("grid_opencases_alerts", 5), QStringList{"SOS from the second worker"});
    EXPECT_EQ(p.messageBox()->toPlainText().toStdString(), "SOS from the second worker");
    EXPECT_EQ(p.profile(0).toStdString(), "Second Worker");
    EXPECT_EQ(p.profile(3).toStdString(), "LW02");
    EXPECT_EQ(p.k.t.logTexts().last().toStdString(), "get_case_alerts() Case CASE-N1 loaded successfully");
}

// New red cases arriving together, as one read of the socket hands them over: once they are
// handled, the last is put on show, and it alone.
TEST(AppMessageView, ABurstOfNewRedCasesPutsTheLastOnShowOnce)
{
    ConsoleOnACase p("Red alert case opened");
    const auto loadedLines = [&p] { return p.k.t.logTexts().filter("loaded successfully").size(); };
    const qsizetype loadedBefore = loadedLines();
    std::vector<msg_record> burst;
    for (int n = 1; n <= 50; ++n) {
        burst.push_back(alert(QStringLiteral("CASE-B%1").arg(n), MEDIA_CASE_OPENED, ALERT_RED));
        burst.back().message_text = QStringLiteral("Alarm of CASE-B%1").arg(n);
    }
    p.receive(burst);
    QApplication::processEvents();
    EXPECT_EQ(p.currentCase("grid_opencases").toStdString(), "CASE-B50");
    EXPECT_EQ(p.column("grid_opencases_alerts", 5), QStringList{"Alarm of CASE-B50"});
    EXPECT_EQ(p.messageBox()->toPlainText().toStdString(), "Alarm of CASE-B50");
    EXPECT_EQ(p.profile(0).toStdString(), "Lone Worker");
    EXPECT_EQ(loadedLines() - loadedBefore, 1);
    EXPECT_TRUE(p.k.t.logTexts().contains("get_case_alerts() Case CASE-B50 loaded successfully"));
}

// The operator reading down a long message keeps the place while it is asked to show again: the
// same text arrives once more for the case, and the operator clicks the case's row again.
TEST(AppMessageView, TheMessageOnShowIsNotLaidOutAgain)
{
    const QString text = repeatedTo("SOS raised. ", "Worker needs help at the north gate. ", 20000);
    ConsoleOnACase p(text);
    QScrollBar* bar = p.messageBox()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // A click in the scroll bar's groove below its handle pages down.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - bar->width() - 2));
    const int place = bar->value();
    ASSERT_GT(place, 0);

    p.receiveAlert(text);
    EXPECT_EQ(p.grid("grid_opencases_alerts")->model()->rowCount(), 2);
    EXPECT_EQ(bar->value(), place);
    p.clickCaseRow();
    EXPECT_EQ(bar->value(), place);
    EXPECT_TRUE(sameText(p.messageBox()->toPlainText(), shownPartWithMarker(text)));
}
