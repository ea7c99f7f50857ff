#pragma once

class QWidget;

// The text boxes of the program: a line, plain or rich text, spin box or editable combo box.
namespace typing_box {

// The widget is a text box, whether it takes typing or only shows its text.
bool isTextBox(const QWidget& widget);
// The widget takes typing or editing.
bool takesTyping(const QWidget& widget);
// It has the operator's typing in it, not only what the program put there.
bool holdsTyping(const QWidget& widget);

} // namespace typing_box
