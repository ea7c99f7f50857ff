#pragma once

#include <QPersistentModelIndex>
#include <QTableView>

#include <functional>

// A grid view that tells when the operator moves its current row, by a click, a key or a press
// dragged across rows, and when a click or key lands on the current row in place: the case on
// show is always the current row's, and the operator may open the row that is current already.
// Each input tells once at most. Code that changes the rows or the current row tells nothing, and
// the focus alone makes no row current. Shift+F10 opens the list's menu, as the Menu key does.
class GridTableView final : public QTableView
{
public:
    using QTableView::QTableView;
    void setCellEntered(std::function<void()> entered) { m_entered = std::move(entered); }
    // The Menu key, or Shift+F10: the keyboard's way to a list's menu.
    static bool asksForMenu(const QKeyEvent& key);
    void setModel(QAbstractItemModel* model) override;
    // Shows the row with its top at `top` of the viewport, to the pixel, until the list is scrolled
    // or the row leaves it: rows that come or go meanwhile move the rows around it, not the row.
    // The list itself scrolls by whole rows, and at its end shows its last row whole with the top
    // row cut; a row held elsewhere stands where no scroll position of the list would show it.
    void holdRowAt(int row, int top);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // The second press of a double click lands on its row as the first did: the view takes it for
    // no press where the first was on that row, which would leave a case that came on show
    // between the two over the row chosen.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Given the focus without a current row, the view makes its first row current: a row that
    // nobody chose, which no command may act on.
    void focusInEvent(QFocusEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    // Qt asks the display where the pointer is at every scroll, to light up the row under it: a
    // burst that scrolls the list would wait for the display at every case. The pointer's next move
    // lights it up.
    void verticalScrollbarValueChanged(int value) override;

private:
    void placeHeldRow();
    static bool landsInPlace(int key);
    // Runs the input, then tells when it moved the current row or landed in place.
    template <typename Input, typename Landed> void follow(Input input, Landed landedInPlace);

    std::function<void()> m_entered;
    QPersistentModelIndex m_heldRow;
    int m_heldTop = 0;
    // The list is laid out or placed here, not scrolled.
    bool m_placing = false;
};
