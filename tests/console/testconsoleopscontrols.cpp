/*
 * Drives the controls of a real frmZRVConsole with mouse and key events and checks what ConsoleOps
 * and the window make of them. An event goes to a tree, grid, box or button, the scripted popup
 * menu answers with a preset index, and the result is read from the widgets, the grid models, the
 * outbox queue or the recorded messaging calls. The tests never call ops directly; it only has to
 * exist beside the window. Trees must be filled, on the open tab and shown before a position in
 * them means anything, which shownTree() takes care of.
 */
#include "cases/caseskit.h"
#include "console/consoleservices.h"
#include "console/ui/consoleops.h"
#include "console/ui/consolewindow.h"
#include "gridview/treeview.h"
#include "messages/codes.h"
#include "recordingmessaging.h"
#include "settings/settingsfakes.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace cases_test;
using namespace console_test;

namespace {

// Fills the window's need for a WindowOrder while leaving the stacking of windows on the desktop
// alone.
struct NoOrder final : WindowOrder
{
    void raiseOnce(QWidget&) override {}
};

// The members form a chain: kit and fakes first, then the window that is given them, then ops,
// which is given the window. They are destroyed in reverse, so neither outlives what it was built
// from.
class ConsoleOpsControlsTest : public ::testing::Test
{
protected:
    ConsoleOpsControlsTest()
    {
        k.useServer("01");
        k.state.wsConn[0].connected = true;
        k.state.sms_gateway.public_id = "GW01";
        k.addUser("AS01", "Asset One", "0700000001", "", PROFILE_ASSET);
        // Has no WHERE, so it reaches every user present at this point; that is why it comes after
        // addUser().
        k.system().exec("UPDATE c_users SET loc_request = 'LOC#'");
        // Runs after window and ops are built and the users stored. What loading the form may have
        // queued is cleared on the next line, so the tests count from an empty queue.
        window.Form_Load();
        k.state.msgStackOutbox[0].clear();
    }
    // findChild() gives null when no child has both this object name and this type. The tests use
    // the result without a check, so a renamed control ends in a crash rather than a failed
    // expectation.
    template <typename T> T* child(const char* name) { return window.findChild<T*>(name); }
    // A tree shown on its tab with a location over two users.
    QTreeWidget* shownTree(const char* name, int tab)
    {
        // Gives one top-level item with two children: child 0 is LW01 and child 1 is AS01. The
        // tests address them by these indexes through centreOf().
        localdb::TreeState tree;
        const int location = tree.add(-1, "L\tNorth\t1", "North", 1);
        tree.add(location, "U\tLW01", "Lone Worker", 4);
        tree.add(location, "U\tAS01", "Asset One", 4);
        // Children of a collapsed item have no rectangle in the view, so centreOf() would return a
        // useless point.
        tree.setExpanded(location, true);
        auto* view = child<QTreeWidget>(name);
        applyTree(tree, *view);
        child<QTabWidget>("tsAlertDetails")->setCurrentIndex(tab);
        window.show();
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return view;
    }
    // Delivers the event straight to the viewport, which is where item views take mouse input.
    // sendEvent() handles it before returning, so a test can check the result on the next line,
    // and the event may live on the stack.
    static void mouse(QWidget* viewport, QEvent::Type type, QPoint at, Qt::MouseButton button)
    {
        // The fifth argument is the set of buttons held down. A move is sent with none held, a
        // plain hover, while a press includes the button that caused it.
        QMouseEvent event(type, at, viewport->mapToGlobal(at), button,
                          type == QEvent::MouseMove ? Qt::NoButton : button, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }
    // The point is in viewport coordinates, as mouse() expects, and is valid only while the tree
    // is shown and expanded.
    static QPoint centreOf(QTreeWidget* tree, int child)
    {
        return tree->visualItemRect(tree->topLevelItem(0)->child(child)).center();
    }

    CasesKit k;
    RecordingMessaging messaging;
    ConsoleReports reports;
    ConsoleTelephony telephony;
    ConsoleRegisters registers;
    NoOrder order;
    testing_support::FakeMenus menus;
    testing_support::FakeSqlLink sqlLink;
    frmZRVConsole window{k.state,
                         {k.lists, k.access, k.alarm, reports, telephony, messaging, registers, order, menus,
                          sqlLink, nullptr, [] { return true; }}};
    RecordingDialogs dialogs;
    // Filled by the callback given to ops, which captures this; it is declared before ops so that
    // it exists whenever the callback runs.
    std::vector<int> entered;
    ConsoleOps ops{
        k.state, k.access, k.cases, messaging, dialogs, [this](int tab) { entered.push_back(tab); }, window};
};

// Hovering alone moves the current item. A right press then hands over the key of that item, and a
// left press hands over nothing.
TEST_F(ConsoleOpsControlsTest, LoneWorkerTreeSelectsOnHoverAndHandsTheNodeToTheUserMenu)
{
    QTreeWidget* tree = shownTree("tree_lw", 2);
    QWidget* viewport = tree->viewport();
    // Starts with child 1 and goes back to child 0, so both checks need a real change of the
    // current item.
    mouse(viewport, QEvent::MouseMove, centreOf(tree, 1), Qt::NoButton);
    EXPECT_EQ(tree->currentItem()->data(0, kTreeKeyRole).toString(), "U\tAS01");
    mouse(viewport, QEvent::MouseMove, centreOf(tree, 0), Qt::NoButton);
    EXPECT_EQ(tree->currentItem()->data(0, kTreeKeyRole).toString(), "U\tLW01");

    mouse(viewport, QEvent::MouseButtonPress, centreOf(tree, 0), Qt::RightButton);
    mouse(viewport, QEvent::MouseButtonPress, centreOf(tree, 0), Qt::LeftButton);
    // Two presses, one entry: only the right one is passed on, as button 2.
    ASSERT_EQ(messaging.popmenus.size(), 1u);
    EXPECT_EQ(messaging.popmenus[0].key, "U\tLW01");
    EXPECT_EQ(messaging.popmenus[0].button, 2);

    // No label can be edited, whatever starts the edit.
    QTreeWidgetItem* item = tree->topLevelItem(0)->child(0);
    // editItem() starts an edit from code and is not held back by the edit triggers, so this
    // checks the item itself. The default editor would be a QLineEdit inside the viewport. The
    // triggers, which govern edits begun by the user, are checked separately.
    tree->editItem(item);
    EXPECT_EQ(tree->viewport()->findChild<QLineEdit*>(), nullptr) << "no label editor opened";
    EXPECT_EQ(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(child<QTreeWidget>("tree_assets")->editTriggers(), QAbstractItemView::NoEditTriggers);
}

// The opposite of the lone worker tree: the press lands on LW01, yet the current item stays AS01
// and the message goes to Asset One. An item view by itself would make the pressed item current.
TEST_F(ConsoleOpsControlsTest, AssetMenuActsOnTheNodeChosenBeforeTheRightClick)
{
    QTreeWidget* tree = shownTree("tree_assets", 3);
    tree->setCurrentItem(tree->topLevelItem(0)->child(1));
    k.t.popupMenu.choices = {0};
    mouse(tree->viewport(), QEvent::MouseButtonPress, centreOf(tree, 0), Qt::RightButton);
    EXPECT_EQ(tree->currentItem()->data(0, kTreeKeyRole).toString(), "U\tAS01");
    ASSERT_EQ(k.state.msgStackOutbox[0].size(), 1);
    EXPECT_EQ(parse_message_line(k.state.msgStackOutbox[0][0]).message_to_name, "Asset One");
}

// The two boxes act as a pair with exactly one ticked, and the ticked one decides which number the
// SMS goes to.
TEST_F(ConsoleOpsControlsTest, PhoneBoxesAndTheSmsBox)
{
    auto* phone1 = child<QCheckBox>("cbPhone1");
    auto* phone2 = child<QCheckBox>("cbPhone2");
    // Slots 1 and 2 hold the first and second phone number. Slot 2 is left empty at first, so
    // ticking the second box has to be undone.
    window.setProfileText(0, "Lone Worker");
    window.setProfileText(1, "0700111222");
    window.setProfileText(3, "LW01");
    phone2->click();
    EXPECT_TRUE(phone1->isChecked());
    EXPECT_FALSE(phone2->isChecked()) << "no second number";
    window.setProfileText(2, "0700333444");
    phone2->click();
    EXPECT_FALSE(phone1->isChecked());
    EXPECT_TRUE(phone2->isChecked());
    // Back to the first number, which the SMS below must carry.
    phone1->click();
    EXPECT_TRUE(phone1->isChecked());
    EXPECT_FALSE(phone2->isChecked());

    auto* text = child<QPlainTextEdit>("txtSMSMessage");
    // The text is cut to 150 characters as soon as it is set, before anything is sent; the sent
    // message then holds the same 150.
    text->setPlainText(QString(200, u'x'));
    EXPECT_EQ(text->toPlainText().size(), 150);
    child<QPushButton>("cmdSMSsend")->click();
    EXPECT_TRUE(text->toPlainText().isEmpty());
    ASSERT_EQ(k.state.msgStackOutbox[0].size(), 1);
    const msg_record sms = parse_message_line(k.state.msgStackOutbox[0][0]);
    EXPECT_EQ(sms.message_text, QString(150, u'x'));
    EXPECT_EQ(sms.message_mobile_address, "0700111222");
    EXPECT_EQ(messaging.outboxRows.size(), 1u);
}

// The menu is built for the current row, not for the point pressed: row 1 is made current, so the
// caption names Carl.
TEST_F(ConsoleOpsControlsTest, GridsOpenTheirMenusForTheCurrentRow)
{
    GridModel& responders = k.lists.responders();
    responders.appendRow({"22", "Ann", "0700", "AN01", "True", ""});
    responders.appendRow({"22", "Carl", "0701", "CA01", "True", ""});
    auto* grid = child<QTableView>("grid_responders");
    grid->selectionModel()->setCurrentIndex(responders.index(1, 0), QItemSelectionModel::ClearAndSelect);
    // No item has index -1, so only the menu shown matters here.
    k.t.popupMenu.choices = {-1};
    mouse(grid->viewport(), QEvent::MouseButtonPress, {5, 5}, Qt::RightButton);
    ASSERT_EQ(k.t.popupMenu.shown.size(), 1u);
    EXPECT_EQ(k.t.popupMenu.shown[0].items.at(1).caption, "Send message to Carl");

    GridModel& wemb = k.lists.operatorMessages();
    wemb.appendRow({"", "", "", "", "", "", "", ""});
    k.t.popupMenu.choices = {3};
    mouse(child<QTableView>("grid_alerts_wemb")->viewport(), QEvent::MouseButtonPress, {5, 5},
          Qt::RightButton);
    EXPECT_EQ(wemb.entries(), 0);
    // Reads the tab of the window itself, so the new count has to travel from the grid through the
    // caption to the widget.
    EXPECT_EQ(child<QTabWidget>("tsAlerts")->tabText(CaseLists::OperatorMessages),
              "Operator Case Communication (0)");
}

// Without a chosen server neither the answer to an operator message nor an SMS goes out with an
// empty server id: both are refused, logged, and leave nothing queued or stored.
TEST_F(ConsoleOpsControlsTest, WithoutAChosenServerCloseMessageAndTheSmsAreRefusedAlike)
{
    // Type and recipient are both present, so the missing server is the only thing that can stop
    // the answer.
    k.state.fyi_msg_type.found = true;
    k.state.fyi_msg_type.message_type = "05";
    k.addUser("SC01", "Server Client", "", "", PROFILE_SERVER_CLIENT);
    // Undoes the choice made in the fixture. As an index it points at no server, which gives the
    // "Subscript out of range" in both log lines.
    k.state.server_index = -1;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const int outboxRows = k.count(k.message(), "SELECT COUNT(*) FROM outbox");

    GridModel& wemb = k.lists.operatorMessages();
    msg_record m = alert("CASE-1", MEDIA_CASE_OPENED, ALERT_RED);
    m.message_from = "SC01";
    m.message_style = "1";
    // appendRow() returns the index of the new row, and setRecord() ties the message to it;
    // without the record there would be no answer to refuse.
    wemb.setRecord(wemb.appendRow({m.message_date, "From:", "", "", "", "Help", "10", "CASE-1"}), m);
    wemb.setCurrentRow(0);
    k.t.popupMenu.choices = {1};
    QTest::mousePress(child<QTableView>("grid_alerts_wemb")->viewport(), Qt::RightButton, {}, {5, 5});
    EXPECT_EQ(k.t.popupMenu.shown.back().items.at(1).caption, "Close message");
    EXPECT_EQ(wemb.entries(), 0) << "the row goes in every case";
    EXPECT_EQ(child<QTabWidget>("tsAlerts")->tabText(CaseLists::OperatorMessages),
              "Operator Case Communication (0)");

    window.setProfileText(0, "Lone Worker");
    window.setProfileText(1, "0700111222");
    window.setProfileText(3, "LW01");
    QTest::keyClicks(child<QPlainTextEdit>("txtSMSMessage"), "Call the office");
    QTest::mouseClick(child<QPushButton>("cmdSMSsend"), Qt::LeftButton);

    // Queue, table and recorded rows are checked separately, since an answer leaves a trace in
    // each of them when it goes through.
    EXPECT_TRUE(k.state.msgStackOutbox[0].isEmpty());
    EXPECT_EQ(k.count(k.message(), "SELECT COUNT(*) FROM outbox"), outboxRows);
    EXPECT_TRUE(messaging.outboxRows.empty());
    const QStringList log = k.t.logTexts();
    EXPECT_TRUE(log.contains("mnu_alert_wemb_close_Click() error - Subscript out of range"));
    EXPECT_TRUE(log.contains("ERROR - Function cmdSMSsend_click failed with Subscript out of range - "));
}

} // namespace
