#pragma once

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

private:
    static bool landsInPlace(int key);
    // Runs the input, then tells when it moved the current row or landed in place.
    template <typename Input, typename Landed> void follow(Input input, Landed landedInPlace);

    std::function<void()> m_entered;
};
