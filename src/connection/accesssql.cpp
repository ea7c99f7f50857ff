/*
 * Rewrites an Access SQL statement in one pass from left to right: dates between # signs become
 * quoted text, & becomes ||, True and False become numbers, and the star after DELETE goes. Quoted
 * text and bracketed names are copied whole, so nothing inside them is taken for syntax. A date
 * that cannot be read ends the translation with an error; everything else is copied as it stands.
 */
#include "connection/accesssql.h"

#include "schema/catalogue.h"

#include <QDateTime>
#include <QRegularExpression>

namespace accesssql {

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Accepts month/day/year, with an optional AM or PM after the time, or year-month-day: "3/4/2021
// 1:05 PM" is 4 March 2021, 13:05:00. Groups left out are captured as empty text, which toInt
// turns into 0, so a date without a time means midnight.
std::optional<QString> dateLiteral(const QString& inside)
{
    static const QRegularExpression usForm(QStringLiteral(
        R"(^\s*(\d{1,2})/(\d{1,2})/(\d{4})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?(?:\s*([AaPp][Mm]))?)?\s*$)"));
    static const QRegularExpression isoForm(
        QStringLiteral(R"(^\s*(\d{4})-(\d{1,2})-(\d{1,2})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?\s*$)"));
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    QString meridiem;
    if (const auto m = usForm.match(inside); m.hasMatch()) {
        month = m.captured(1).toInt();
        day = m.captured(2).toInt();
        year = m.captured(3).toInt();
        hour = m.captured(4).toInt();
        minute = m.captured(5).toInt();
        second = m.captured(6).toInt();
        meridiem = m.captured(7).toUpper();
    } else if (const auto m = isoForm.match(inside); m.hasMatch()) {
        year = m.captured(1).toInt();
        month = m.captured(2).toInt();
        day = m.captured(3).toInt();
        hour = m.captured(4).toInt();
        minute = m.captured(5).toInt();
        second = m.captured(6).toInt();
    } else {
        return std::nullopt;
    }
    if (!meridiem.isEmpty()) {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        // The remainder moves 12 to 0 before the afternoon is added: 12 AM gives 0, 12 PM gives 12
        // and 5 PM gives 17.
        hour = (hour % 12) + (meridiem == QLatin1String("PM") ? 12 : 0);
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // The patterns only count digits, so 2/30/2021 or an hour of 25 gets this far and is turned
    // down here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QLatin1Char('\'') + QDateTime(date, time).toString(QLatin1String(schema::kDateFormat)) +
           QLatin1Char('\'');
}

// The index just past a quoted run that starts at from (the opening quote), where a doubled
// closing character stands for itself; the statement's length when it never closes.
qsizetype skipQuoted(const QString& s, qsizetype from, QChar close)
{
    qsizetype i = from + 1;
    while (i < s.size()) {
        if (s[i] == close) {
            // Both characters of a doubled quote are stepped over together, so 'it''s' is one run.
            // A bracketed name ends at its first closing bracket.
            if (i + 1 < s.size() && s[i + 1] == close && close != u']') {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return s.size();
}

} // namespace

// Gives no value only for a bad date. The error pointer may be null; otherwise it is written only
// in that case, with the text from the opening # to the closing one, or to the statement's end
// when there is none.
std::optional<QString> translate(const QString& statement, QString* error)
{
    QString out;
    out.reserve(statement.size() + 16);
    const qsizetype n = statement.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = statement[i];
        if (c == u'\'' || c == u'"' || c == u'[') {
            const qsizetype end = skipQuoted(statement, i, c == u'[' ? QChar(u']') : c);
            out += QStringView(statement).mid(i, end - i);
            i = end;
        } else if (c == u'#') {
            const qsizetype close = statement.indexOf(u'#', i + 1);
            const std::optional<QString> date =
                close < 0 ? std::nullopt : dateLiteral(statement.mid(i + 1, close - i - 1));
            if (!date) {
                if (error)
                    *error = QStringLiteral("Syntax error in date in query expression '%1'")
                                 .arg(statement.mid(i, close < 0 ? n - i : close - i + 1));
                return std::nullopt;
            }
            out += *date;
            i = close + 1;
        } else if (c == u'&') {
            out += QLatin1String("||");
            ++i;
        } else if (isWordChar(c) && (i == 0 || !isWordChar(statement[i - 1]))) {
            // The word is taken whole before it is compared, so a name such as true_count is
            // copied unchanged.
            qsizetype end = i;
            while (end < n && isWordChar(statement[end]))
                ++end;
            const QStringView word = QStringView(statement).mid(i, end - i);
            if (word.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
                out += QLatin1String("-1");
            } else if (word.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
                out += QLatin1String("0");
            } else {
                out += word;
                // "DELETE * FROM t" becomes "DELETE FROM t": the spaces before the star are
                // skipped with it, and the one after it is copied later. Without a star, end stays
                // where it was and the spaces are kept.
                if (word.compare(QLatin1String("delete"), Qt::CaseInsensitive) == 0) {
                    qsizetype next = end;
                    while (next < n && statement[next].isSpace())
                        ++next;
                    if (next < n && statement[next] == u'*')
                        end = next + 1;
                }
            }
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace accesssql
