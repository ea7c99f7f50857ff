/*
 * Answers three questions about a widget, each narrowing the one before: a text box, one that
 * accepts edits, one the operator has edited. It keeps no state and reads everything from the
 * widget's own flags.
 */
#include "console/ui/typingbox.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>

bool typing_box::isTextBox(const QWidget& widget)
{
    // A combo box is settled here: one that only offers its list has no text to type in.
    if (const auto* combo = qobject_cast<const QComboBox*>(&widget))
        return combo->isEditable();
    return qobject_cast<const QLineEdit*>(&widget) || qobject_cast<const QPlainTextEdit*>(&widget) ||
           qobject_cast<const QTextEdit*>(&widget) || qobject_cast<const QAbstractSpinBox*>(&widget);
}

bool typing_box::takesTyping(const QWidget& widget)
{
    // Each kind of box but the combo box, which has none, names its read-only switch so.
    return isTextBox(widget) && !widget.property("readOnly").toBool();
}

bool typing_box::holdsTyping(const QWidget& widget)
{
    if (!takesTyping(widget))
        return false;
    // Qt clears these modified flags when the program replaces the whole text with setText or
    // setPlainText, so they tell typed text from text put there.
    if (const auto* line = qobject_cast<const QLineEdit*>(&widget))
        return line->isModified();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(&widget))
        return plain->document()->isModified();
    if (const auto* rich = qobject_cast<const QTextEdit*>(&widget))
        return rich->document()->isModified();
    return false;
}
