#include "settings/ui/typinglimit.h"

#include <QLineEdit>

TypingLimit::TypingLimit(QLineEdit& box, int limit)
    : QObject(&box), m_box(box), m_limit(limit), m_before(box.text())
{
    connect(&box, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_box.isModified())
            m_before = text;
    });
    connect(&box, &QLineEdit::textEdited, this, &TypingLimit::edited);
}

void TypingLimit::edited(const QString& text)
{
    if (text.size() > m_limit && text.size() > m_before.size()) {
        const int cursor = m_box.cursorPosition() - int(text.size() - m_before.size());
        m_box.setText(m_before);
        m_box.setCursorPosition(cursor);
        return;
    }
    m_before = text;
}
