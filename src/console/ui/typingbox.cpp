#include "console/ui/typingbox.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>

bool typing_box::takesTyping(const QWidget& widget)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(&widget))
        return !line->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(&widget))
        return !plain->isReadOnly();
    if (const auto* rich = qobject_cast<const QTextEdit*>(&widget))
        return !rich->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(&widget))
        return !spin->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(&widget))
        return combo->isEditable();
    return false;
}

bool typing_box::holdsTyping(const QWidget& widget)
{
    if (!takesTyping(widget))
        return false;
    if (const auto* line = qobject_cast<const QLineEdit*>(&widget))
        return line->isModified();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(&widget))
        return plain->document()->isModified();
    if (const auto* rich = qobject_cast<const QTextEdit*>(&widget))
        return rich->document()->isModified();
    return false;
}
