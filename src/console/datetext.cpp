#include "console/datetext.h"

#include "messages/dbwritemessage.h"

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
    QDate day;
    QTime time;
    if (read_plain_message_date(trimmed, day, time))
        return localMoment(day, time);
    day = QDate::fromString(trimmed, kShortDate);
    return day.isValid() ? day.startOfDay() : QDateTime();
}

QDateTime localMoment(const QDate& day, const QTime& time)
{
    const QDateTime moment(day, time);
    if (moment.isValid() || !day.isValid() || !time.isValid())
        return moment;
    // The offset in force the day before, when the skipped time was still read that way.
    const int offsetBefore = day.addDays(-1).startOfDay().offsetFromUtc();
    return QDateTime(day, time, Qt::UTC).addSecs(-offsetBefore).toLocalTime();
}

} // namespace date_text
