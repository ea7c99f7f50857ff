#pragma once

#include <QObject>
#include <QString>

class QLineEdit;

// Limits what the operator types into a box without cutting a longer text that the program
// put there: an edit that would leave the text longer than the limit and longer than before
// is undone.
class TypingLimit final : public QObject
{
    Q_OBJECT
public:
    TypingLimit(QLineEdit& box, int limit);

private:
    void edited(const QString& text);

    QLineEdit& m_box;
    int m_limit;
    // The text as it stood before the edit being handled.
    QString m_before;
};
