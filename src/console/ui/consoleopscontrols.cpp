/*
 * Turns mouse presses, clicks and typing in the console window into calls on the message, compose
 * and locate commands. The constructor looks the widgets up once and hooks them; after that the
 * event filter handles grids and trees, while signals handle the phone boxes and the SMS text. The
 * widgets belong to the window and may be absent, so their pointers are tested before use. The
 * commands get plain values such as a button number, a key or a copy of the tree, not the widgets.
 */
#include "console/ui/consoleopscontrols.h"

#include "console/consolecompose.h"
#include "console/locatecommands.h"
#include "console/operatormessages.h"
#include "gridview/treeview.h"
#include "localdb/treestate.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextCursor>
#include <QTreeWidget>

#include <functional>

namespace {

// Buttons numbered as the controls' MouseDown events number them.
int buttonNumber(Qt::MouseButton button)
{
    // A mouse move carries no button and so gives 0, as do the extra buttons.
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

QString keyOf(const QTreeWidgetItem* item)
{
    return item ? item->data(0, kTreeKeyRole).toString() : QString();
}

} // namespace

ConsoleOpsControls::ConsoleOpsControls(QWidget& window, OperatorMessages& messages, ConsoleCompose& compose,
                                       LocateCommands& locate)
    : m_messages(messages), m_compose(compose), m_locate(locate)
{
    m_wemb = window.findChild<QTableView*>(QStringLiteral("grid_alerts_wemb"));
    m_responders = window.findChild<QTableView*>(QStringLiteral("grid_responders"));
    m_treeLw = window.findChild<QTreeWidget*>(QStringLiteral("tree_lw"));
    m_treeAssets = window.findChild<QTreeWidget*>(QStringLiteral("tree_assets"));
    m_phone1 = window.findChild<QCheckBox*>(QStringLiteral("cbPhone1"));
    m_phone2 = window.findChild<QCheckBox*>(QStringLiteral("cbPhone2"));
    m_sms = window.findChild<QPlainTextEdit*>(QStringLiteral("txtSMSMessage"));
    for (int i = 0; i < int(m_profile.size()); ++i)
        m_profile[size_t(i)] = window.findChild<QLineEdit*>(QStringLiteral("txtProfile_%1").arg(i));

    // Mouse events of a scrolling view arrive at its viewport, so a filter on the view itself
    // would miss them.
    for (QAbstractItemView* view :
         std::initializer_list<QAbstractItemView*>{m_wemb, m_responders, m_treeLw, m_treeAssets})
        if (view)
            view->viewport()->installEventFilter(this);
    for (QTreeWidget* tree : {m_treeLw, m_treeAssets})
        if (tree)
            tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without tracking, moves arrive only while a button is held and hovering would select
    // nothing.
    if (m_treeLw)
        m_treeLw->viewport()->setMouseTracking(true);
    // Both boxes or neither: phoneClicked reads and sets the two together without testing them.
    if (m_phone1 && m_phone2) {
        connect(m_phone1, &QCheckBox::clicked, this, [this] { phoneClicked(1); });
        connect(m_phone2, &QCheckBox::clicked, this, [this] { phoneClicked(2); });
    }
    if (auto* send = window.findChild<QPushButton*>(QStringLiteral("cmdSMSsend")))
        connect(send, &QPushButton::clicked, this, [this] { sendSms(); });
    if (m_sms)
        connect(m_sms, &QPlainTextEdit::textChanged, this, [this] { limitSms(); });
}

localdb::TreeState ConsoleOpsControls::treeOf(const QTreeWidget& view)
{
    localdb::TreeState tree;
    // Depth first, parent before children, because a child needs its parent's index. A root A with
    // children B and C, followed by a root D, is added as A, B, C, D; A and D get parent -1.
    const std::function<void(const QTreeWidgetItem*, int)> add = [&](const QTreeWidgetItem* item,
                                                                     int parent) {
        const int node = tree.add(parent, keyOf(item), item->text(0), 0);
        tree.setExpanded(node, item->isExpanded());
        for (int i = 0; i < item->childCount(); ++i)
            add(item->child(i), node);
    };
    for (int i = 0; i < view.topLevelItemCount(); ++i)
        add(view.topLevelItem(i), -1);
    return tree;
}

bool ConsoleOpsControls::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The second press of a double click comes as its own event type and passes through here
    // untouched.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove)
        return QObject::eventFilter(watched, event);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    const int button = buttonNumber(mouse->button());

    if (m_treeLw && watched == m_treeLw->viewport()) {
        QTreeWidgetItem* under = m_treeLw->itemAt(at);
        if (type == QEvent::MouseMove) {
            if (under)
                m_treeLw->setCurrentItem(under);
            return false;
        }
        if (button != LocateCommands::kRightButton)
            return false;
        // Copied afresh for each right press, so keys, labels and expanded nodes are those on
        // screen now. A press on empty space passes -1 as the node.
        const localdb::TreeState tree = treeOf(*m_treeLw);
        m_locate.tree_lw_MouseDown(tree, under ? tree.find(keyOf(under)) : -1, button);
        // The press ends here; the tree does not process it as well.
        return true;
    }
    if (type != QEvent::MouseButtonPress)
        return false;
    if (m_treeAssets && watched == m_treeAssets->viewport()) {
        // The menu acts on the node last chosen by a click; the right button chooses none.
        if (button != LocateCommands::kRightButton)
            return false;
        // With no current item the key is empty.
        m_locate.tree_assets_MouseDown(button, keyOf(m_treeAssets->currentItem()));
        return true;
    }
    // The filter runs before the grid handles the press, so the grid's current row has not yet
    // moved to the row under the mouse. Returning false afterwards lets the grid select as usual.
    if (m_wemb && watched == m_wemb->viewport())
        m_messages.grid_alerts_wemb_MouseDown(button);
    else if (m_responders && watched == m_responders->viewport())
        m_compose.grid_responders_MouseDown(button);
    return false;
}

void ConsoleOpsControls::phoneClicked(int box)
{
    const ConsoleCompose::Phones now{m_phone1->isChecked(), m_phone2->isChecked()};
    const QString second = m_profile[2] ? m_profile[2]->text() : QString();
    const ConsoleCompose::Phones settled =
        box == 1 ? ConsoleCompose::cbPhone1_Click(now, second) : ConsoleCompose::cbPhone2_Click(now, second);
    // Setting the boxes would otherwise emit their toggled signals while only one of the two has
    // its settled value.
    const QSignalBlocker block1(m_phone1), block2(m_phone2);
    m_phone1->setChecked(settled.phone1);
    m_phone2->setChecked(settled.phone2);
}

void ConsoleOpsControls::sendSms()
{
    if (!m_sms)
        return;
    // A missing profile box reads as empty text. The boxes hold, from 0 to 3, name, first phone,
    // second phone and public id.
    const auto profile = [this](size_t i) { return m_profile[i] ? m_profile[i]->text() : QString(); };
    ConsoleCompose::SmsForm form;
    form.name = profile(0);
    form.phone1 = profile(1);
    form.phone2 = profile(2);
    form.publicId = profile(3);
    // Without a first phone box the first phone counts as ticked.
    form.phone1Ticked = !m_phone1 || m_phone1->isChecked();
    form.text = m_sms->toPlainText();
    // The text stays in the box when the command returns false, so the operator does not have to
    // type it again.
    if (m_compose.cmdSMSsend_Click(form))
        m_sms->clear();
}

void ConsoleOpsControls::limitSms()
{
    const QString text = m_sms->toPlainText();
    if (text.size() <= ConsoleCompose::kSmsLength)
        return;
    // setPlainText emits textChanged, which would call this method again from within itself. It
    // also puts the cursor at the start, hence the move to the end, where typing goes on.
    const QSignalBlocker block(m_sms);
    m_sms->setPlainText(text.left(ConsoleCompose::kSmsLength));
    m_sms->moveCursor(QTextCursor::End);
}
