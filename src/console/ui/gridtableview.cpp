#include "console/ui/gridtableview.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>

template <typename Input, typename Landed> void GridTableView::follow(Input input, Landed landedInPlace)
{
    const int before = currentIndex().row();
    input();
    const QModelIndex now = currentIndex();
    if (now.isValid() && (now.row() != before || landedInPlace()) && m_entered)
        m_entered();
}

void GridTableView::mousePressEvent(QMouseEvent* event)
{
    // The right button opens the grid's menu; it moves no current row.
    if (event->button() == Qt::RightButton)
        return;
    // A held row stays where it stands: the view brings no row pressed in part into view after it.
    const bool autoScroll = hasAutoScroll();
    setAutoScroll(autoScroll && !m_heldRow.isValid());
    follow([&] { QTableView::mousePressEvent(event); },
           [&] {
               const QModelIndex pressed = indexAt(event->position().toPoint());
               return pressed.isValid() && pressed == currentIndex();
           });
    setAutoScroll(autoScroll);
}

void GridTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->scenePosition(),
                      event->globalPosition(), event->button(), event->buttons(), event->modifiers(),
                      event->pointingDevice());
    press.setTimestamp(event->timestamp());
    mousePressEvent(&press);
}

void GridTableView::mouseMoveEvent(QMouseEvent* event)
{
    follow([&] { QTableView::mouseMoveEvent(event); }, [] { return false; });
}

void GridTableView::keyPressEvent(QKeyEvent* event)
{
    // The Menu key's menu comes from the platform ahead of the key; Shift+F10 asks for it here.
    if (event->key() == Qt::Key_F10 && asksForMenu(*event)) {
        const QPoint at = viewport()->geometry().center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, mapToGlobal(at), event->modifiers());
        QCoreApplication::sendEvent(this, &menu);
        return;
    }
    const QModelIndex before = currentIndex();
    // A move key at the list's edge, Return or Space stays on the current cell and still lands.
    follow([&] { QTableView::keyPressEvent(event); },
           [&] { return currentIndex() != before || landsInPlace(event->key()); });
}

void GridTableView::focusInEvent(QFocusEvent* event)
{
    const bool none = !currentIndex().isValid();
    QTableView::focusInEvent(event);
    if (none && currentIndex().isValid())
        selectionModel()->clearCurrentIndex();
}

void GridTableView::setModel(QAbstractItemModel* model)
{
    QTableView::setModel(model);
    m_heldRow = QPersistentModelIndex();
    // After the view's own handlers, which have moved the rows already.
    connect(model, &QAbstractItemModel::rowsInserted, this, &GridTableView::placeHeldRow);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &GridTableView::placeHeldRow);
}

void GridTableView::holdRowAt(int row, int top)
{
    m_heldRow = model() ? model()->index(row, 0) : QModelIndex();
    m_heldTop = top;
    placeHeldRow();
}

void GridTableView::updateGeometries()
{
    {
        const QScopedValueRollback placing(m_placing, true);
        QTableView::updateGeometries();
    }
    placeHeldRow();
}

void GridTableView::scrollContentsBy(int dx, int dy)
{
    if (dy != 0 && !m_placing)
        m_heldRow = QPersistentModelIndex();
    QTableView::scrollContentsBy(dx, dy);
}

// The rows' offset says where they stand; the scroll bar stands as near it as it goes, so that the
// next scroll goes on from there.
void GridTableView::placeHeldRow()
{
    if (!m_heldRow.isValid())
        return;
    QHeaderView& rows = *verticalHeader();
    const int most = std::max(rows.length() - viewport()->height(), 0);
    const int offset = std::clamp(rows.sectionPosition(m_heldRow.row()) - m_heldTop, 0, most);
    QScrollBar& bar = *verticalScrollBar();
    const QScopedValueRollback placing(m_placing, true);
    if (verticalScrollMode() == ScrollPerPixel)
        bar.setValue(offset);
    else
        bar.setValue(offset == most ? bar.maximum()
                                    : std::max(rows.logicalIndexAt(offset - rows.offset()), 0));
    if (rows.offset() == offset)
        return;
    rows.setOffset(offset);
    viewport()->update();
}

bool GridTableView::asksForMenu(const QKeyEvent& key)
{
    return key.key() == Qt::Key_Menu || (key.key() == Qt::Key_F10 && key.modifiers() == Qt::ShiftModifier);
}

bool GridTableView::landsInPlace(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        return true;
    default:
        return false;
    }
}

void GridTableView::verticalScrollbarValueChanged(int value)
{
    (void)value;
}
