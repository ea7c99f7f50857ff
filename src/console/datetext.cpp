/*
 * Formats dates as fixed-pattern text and reads such text back.
 */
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

// Tries a full moment first, then a bare date, which becomes the start of that day. Text that fits
// neither gives an invalid QDateTime, so callers must check.
QDateTime dateOf(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (const QDateTime moment = plain_message_moment(trimmed); moment.isValid())
        return moment;
    const QDate day = QDate::fromString(trimmed, kShortDate);
    return day.isValid() ? day.startOfDay() : QDateTime();
}

} // namespace date_text
