#include "console/datetext.h"

namespace date_text {

namespace {

const QString kShortDate = QStringLiteral("yyyy/MM/dd");
const QString kGeneralDate = QStringLiteral("yyyy/MM/dd hh:mm:ss");

} // namespace

QString shortDate(const QDate& day)
{
    return day.toString(kShortDate);
}

QString generalDate(const QDateTime& moment)
{
    return moment.toString(kGeneralDate);
}

QDateTime dateOf(const QString& text)
{
    const QString trimmed = text.trimmed();
    const QDateTime moment = QDateTime::fromString(trimmed, kGeneralDate);
    if (moment.isValid())
        return moment;
    const QDate day = QDate::fromString(trimmed, kShortDate);
    return day.isValid() ? QDateTime(day, QTime(0, 0)) : QDateTime();
}

} // namespace date_text
