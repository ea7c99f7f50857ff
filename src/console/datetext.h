#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// Dates as the console's date boxes show them. The boxes hold one fixed form rather than the
// desktop's short date, whose two-digit years would not read back to the same day.
namespace date_text {

// "yyyy/MM/dd"
QString shortDate(const QDate& day);
// "yyyy/MM/dd hh:mm:ss"
QString generalDate(const QDateTime& moment);
// The date a box text stands for, with its time when it has one; invalid (the zero date) for "0",
// an empty box or a text in neither form.
QDateTime dateOf(const QString& text);

} // namespace date_text
