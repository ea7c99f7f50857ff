#pragma once

class QWidget;

// The text boxes the operator types in: an editable line, plain or rich text, spin box or combo box.
namespace typing_box {

// The widget takes typing or editing.
bool takesTyping(const QWidget& widget);
// It has the operator's typing in it, not only what the program put there.
bool holdsTyping(const QWidget& widget);

} // namespace typing_box
