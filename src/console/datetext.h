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
// The date a box text stands for: a day at its start, or a date with its time; invalid (the
// zero date) for "0", an empty box or a text in neither form. A day whose clocks go forward at
// midnight starts when they show again, and a time the change skips reads as the clocks would
// show it after the change.
QDateTime dateOf(const QString& text);

} // namespace date_text
