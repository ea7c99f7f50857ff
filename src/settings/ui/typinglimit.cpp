#include "settings/ui/typinglimit.h"

#include <QLineEdit>

TypingLimit::TypingLimit(QLineEdit& box, int limit)
    : QObject(&box), m_box(box), m_limit(limit), m_before(box.text())
{
    // The box reports an edit before the change itself, and a change whose text may already
    // have been undone: the box's own text is what counts.
    connect(&box, &QLineEdit::textEdited, this, &TypingLimit::edited);
    connect(&box, &QLineEdit::textChanged, this, [this] { m_before = m_box.text(); });
}

void TypingLimit::edited(const QString& text)
{
    if (text.size() <= m_limit || text.size() <= m_before.size())
        return;
    const QString before = m_before;
    const int cursor = m_box.cursorPosition() - int(text.size() - before.size());
    m_box.setText(before);
    m_box.setCursorPosition(cursor);
}
