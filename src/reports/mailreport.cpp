/*
 * Writes the text report of a case and turns a mail request into bytes ready for SMTP. The report
 * joins the case row, its worker and team, and the rows of the alerts grid. compose_mail checks
 * host, sender and recipients first and builds the message only when all of them pass. Its header
 * helpers are told how many octets of the line are already taken, because that decides between
 * plain and encoded text. The body goes through quoted_printable, which keeps its lines short and
 * its bytes ASCII.
 */
#include "reports/mailreport.h"

#include "cases/casestore.h"
#include "cases/gridmodel.h"
#include "common/appstate.h"
#include "common/clock.h"
#include "common/records.h"
#include "common/shownpart.h"
#include "localdb/dataaccess.h"
#include "localdb/lookups.h"
#include "localdb/userlookups.h"
#include "messages/dbwritemessage.h"

#include <QLocale>
#include <QRegularExpression>

#include <cstdlib>
#include <stdexcept>

using localdb::Db;
using localdb::Query;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// A header value on one line: each run of line breaks becomes one blank.
QString oneLine(const QString& value)
{
    // A CR LF pair gives one blank, not two. A break left in the value would end the header line
    // early and turn the rest into a line of its own.
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    return QString(value).replace(breaks, QStringLiteral(" "));
}

bool isAscii(const QString& text)
{
    // Control characters other than TAB fail as well, so a value that holds one gets encoded
    // instead of being written raw.
    for (const QChar c : text)
        if (c.unicode() > 0x7e || (c.unicode() < 0x20 && c != QLatin1Char('\t')))
            return false;
    return true;
}

// The longest header line that mail allows, CR LF not counted (RFC 5322).
constexpr qsizetype kLineLimit = 998;

// The value as it stands when it is plain ASCII and fits the rest of its header line (used
// octets taken), else as encoded words folded onto lines of their own.
QByteArray headerText(const QString& value, qsizetype used)
{
    // Latin-1 loses nothing here, as the text is known to be ASCII. After "Subject: ", which takes
    // 9 octets, 989 characters still fit.
    if (isAscii(value) && used + value.size() <= kLineLimit)
        return value.toLatin1();
    QByteArray out;
    // Encoded words of at most 75 characters, cut between whole characters.
    QString piece;
    const auto flush = [&] {
        if (piece.isEmpty())
            return;
        // A line break followed by a blank continues the header, and readers drop that gap between
        // two encoded words.
        if (!out.isEmpty())
            out += "\r\n ";
        // 45 bytes of UTF-8 become 60 base64 characters, 72 with the 12 around them, which stays
        // below 75.
        out += "=?UTF-8?B?" + piece.toUtf8().toBase64() + "?=";
        piece.clear();
    };
    for (qsizetype i = 0; i < value.size(); ++i) {
        // Both halves of a surrogate pair are taken together; cut apart, neither could be written
        // as UTF-8.
        const qsizetype step = value.at(i).isHighSurrogate() && i + 1 < value.size() ? 2 : 1;
        // The word is closed before the character that would overfill it: fifteen characters of 3
        // bytes fill one word and the sixteenth opens the next.
        if ((piece + value.mid(i, step)).toUtf8().size() > 45)
            flush();
        piece += value.mid(i, step);
        i += step - 1;
    }
    flush();
    return out;
}

// A display name, quoted when it holds one of the characters special in an address header;
// encoded like any header text that is not ASCII or would not fit its line.
QByteArray displayName(const QString& name, qsizetype used)
{
    static const QRegularExpression specials(QStringLiteral("[()<>\\[\\]:;@\\\\,.\"]"));
    if (!isAscii(name) || !name.contains(specials))
        return headerText(name, used);
    QString quoted = name;
    // Backslashes are doubled first; done second, this would also double the ones just put before
    // the quotes.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""));
    if (used + quoted.size() + 2 > kLineLimit)
        return headerText(name, used);
    return '"' + quoted.toLatin1() + '"';
}

// "To:" with the addresses, a line break before an address that would not fit its line.
QByteArray toHeader(const QStringList& recipients)
{
    QByteArray out = "To:";
    qsizetype line = out.size();
    for (qsizetype i = 0; i < recipients.size(); ++i) {
        // The leading blank separates the addresses and also marks a line as a continuation when a
        // break is put before it.
        const QByteArray address = ' ' + recipients.at(i).toLatin1() + (i + 1 < recipients.size() ? "," : "");
        // The first address stays on the line of "To:" whatever its length, so that line is never
        // empty.
        if (i > 0 && line + address.size() > kLineLimit) {
            out += "\r\n";
            line = 0;
        }
        out += address;
        line += address.size();
    }
    return out;
}

// The date as mail headers write it, with the numeric offset from UTC.
QByteArray mailDate(const QDateTime& date)
{
    // In minutes, with the sign written apart from the digits: an offset of -12600 seconds is -210
    // minutes and gives "-0330".
    const int offset = date.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
    // The C locale keeps day and month names in English, as mail requires, whatever language the
    // system uses.
    return (QLocale::c().toString(date, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")) + zone).toLatin1();
}

std::optional<QString> smtpUrl(const QString& box)
{
    QString host = box.trimmed();
    QString scheme = QStringLiteral("smtp");
    for (const QString& s : {QStringLiteral("smtp"), QStringLiteral("smtps")}) {
        if (host.startsWith(s + QStringLiteral("://"), Qt::CaseInsensitive)) {
            scheme = s;
            host = host.mid(s.size() + 3);
        }
    }
    // Takes a host name or an address in square brackets; capture 4 holds the port digits without
    // their colon. A path or a user name does not match.
    static const QRegularExpression hostPort(
        QStringLiteral("^([A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?|\\[[0-9A-Fa-f:.]+\\])(:([0-9]{1,5}))?$"));
    const QRegularExpressionMatch m = hostPort.match(host);
    if (!m.hasMatch())
        return std::nullopt;
    if (!m.captured(4).isEmpty()) {
        const int port = m.captured(4).toInt();
        // Five digits can still say 70000, so the range needs its own check.
        if (port < 1 || port > 65535)
            return std::nullopt;
    }
    return scheme + QStringLiteral("://") + host;
}

} // namespace

// Reads the case row first, then the worker and team it names, and picks the closing line and end
// moment by case status before putting the text together. The database is only read.
QString alert_report_mail_body(localdb::DataAccess& access, const QString& caseId, const GridModel& alerts)
{
    Query q(
        access, Db::Message,
        "SELECT asset_id, zrv_team_id, case_status, open_date, close_date FROM alertcase WHERE case_id = ?");
    q.bind(1, caseId);
    if (!q.next())
        throw std::runtime_error("No current record.");
    const QString assetId = localdb::textOrEmpty(q.column(0));
    const QString teamId = localdb::textOrEmpty(q.column(1));
    // A missing status becomes -1 and takes the default branch: the case is reported as "Closed",
    // with an empty closing label and no duration.
    const int status = q.column(2).isNull() ? -1 : q.column(2).getInt();
    const QString opened = stored_date_text(localdb::textOrEmpty(q.column(3)));
    const QString closed = stored_date_text(localdb::textOrEmpty(q.column(4)));

    user_profile worker;
    localdb::db_get_user_profile(access, assetId, 0, worker);
    team_record team;
    localdb::db_get_team(access, teamId, team);

    QString closing;
    QDateTime end;
    // A closed case (1) is measured up to its close date, an open one (0) or a managed one (3) up
    // to the current time of the application's clock.
    switch (status) {
    case 1:
        closing = QStringLiteral("Closed :");
        end = plain_message_moment(closed);
        break;
    case 3:
        closing = QStringLiteral("Currenly Being Managed By :") +
                  localdb::db_get_case_owner_name(access, caseId) + QLatin1Char(' ');
        end = access.state().clock->now();
        break;
    case 0:
        closing = QString(6, QLatin1Char(' '));
        end = access.state().clock->now();
        break;
    default:
        break;
    }
    const QDateTime openedAt = plain_message_moment(opened);
    // Left empty when either moment cannot be read, so no duration is worked out from an invalid
    // date.
    const QString duration =
        openedAt.isValid() && end.isValid() ? format_case_duration(openedAt, end) : QString();
    const QString word = status == 0 || status == 3 ? QStringLiteral("Open") : QStringLiteral("Closed");

    if (alerts.entries() == 0)
        throw std::runtime_error("The case has no alert to report.");
    QString body = QStringLiteral("ZRV Alert Report for Lone Worker :") + worker.account_name +
                   QStringLiteral(" (") + worker.public_id + QStringLiteral(") ") + kCrLf + kCrLf +
                   QStringLiteral("Mobile Number :") + worker.phone_1 + kCrLf + QStringLiteral("Team : ") +
                   localdb::trimSpaces(team.team_name) + QStringLiteral(" (") + team.team_pid +
                   QStringLiteral(") ") + kCrLf + QStringLiteral("Status :  ") + word + kCrLf +
                   QStringLiteral("Opened :") + opened + kCrLf + closing + closed + kCrLf +
                   QStringLiteral("Case Duration :") + duration + kCrLf + kCrLf + kCrLf;
    for (int row = 0; row < alerts.entries(); ++row) {
        // Live rows keep CR LF between the From, To and About lines: each break is one TAB.
        QString parties = shownText(alerts.cell(row, 1));
        // The pairs go first: replacing single CRs before them would leave each LF behind.
        parties.replace(kCrLf, QStringLiteral("\t")).replace(QLatin1Char('\r'), QLatin1Char('\t'));
        // The body is shown in the mail window before it goes, and read in a mail program after.
        body += alerts.cell(row, 0) + QLatin1Char('\t') + parties + kCrLf + shownText(alerts.cell(row, 5)) +
                kCrLf + kCrLf;
    }
    return body + kCrLf + kCrLf + QStringLiteral("End of Alert Report");
}

QString alert_report_subject(const QString& accountName, const QString& phone, const QString& caseId)
{
    return QStringLiteral("ZRV Alert for ") + accountName + QStringLiteral(" (") + phone +
           QStringLiteral("), Case ID ") + caseId;
}

bool plain_address(const QString& address)
{
    if (address.count(QLatin1Char('@')) != 1 || address.startsWith(QLatin1Char('@')) ||
        address.endsWith(QLatin1Char('@')))
        return false;
    // ASCII only: the header and the envelope would carry any other character differently.
    for (const QChar c : address)
        if (c.unicode() <= 0x20 || c == QLatin1Char('<') || c == QLatin1Char('>') || c.unicode() >= 0x7f)
            return false;
    return true;
}

QStringList recipient_list(const QString& box)
{
    QStringList out;
    // The text "a; ;b;" gives a and b. Order and duplicates are kept.
    for (const QString& entry : box.split(QLatin1Char(';'))) {
        const QString address = entry.trimmed();
        if (!address.isEmpty())
            out << address;
    }
    return out;
}

QByteArray quoted_printable(const QByteArray& text)
{
    QByteArray out;
    qsizetype column = 0;
    const auto put = [&](const QByteArray& piece) {
        // The limit of 75 leaves room for the "=" of a soft line break, which makes 76. A piece is
        // never split: at column 73 an encoded byte of three characters moves to the next line
        // whole.
        if (column + piece.size() > 75) {
            out += "=\r\n";
            column = 0;
        }
        out += piece;
        column += piece.size();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        // Only the pair counts as a line end; a CR or LF standing alone is encoded as =0D or =0A.
        if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n') {
            out += "\r\n";
            column = 0;
            ++i;
            continue;
        }
        const bool lineEnd = i + 1 == text.size() || text.at(i + 1) == '\r';
        // char may be signed, and UTF-8 bytes above 127 would then compare as negative.
        const auto u = static_cast<unsigned char>(c);
        // Blanks before a line end would be lost in transport: they are encoded.
        const bool plain = (u >= 33 && u <= 126 && c != '=') || ((c == ' ' || c == '\t') && !lineEnd);
        // An equals sign becomes =3D, and a character of two UTF-8 bytes becomes two such groups.
        put(plain ? QByteArray(1, c) : "=" + QByteArray(1, c).toHex().toUpper());
    }
    return out;
}

std::optional<smtp_mail> compose_mail(const mail_request& request, const QDateTime& date, QString* error)
{
    // Reports the first check that fails. The caller may pass no error string.
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const std::optional<QString> url = smtpUrl(request.host);
    if (!url)
        return fail(QStringLiteral("The SMTP host is not a host name with an optional port"));
    const QString sender = request.from.trimmed();
    if (!plain_address(sender))
        return fail(QStringLiteral("The sender's e-mail address is not valid"));
    const QStringList recipients = recipient_list(request.recipients);
    if (recipients.isEmpty())
        return fail(QStringLiteral("No recipient is given"));
    for (const QString& r : recipients)
        if (!plain_address(r))
            return fail(QStringLiteral("The recipient '%1' is not valid").arg(oneLine(r)));

    QByteArray m;
    // Trimmed after oneLine, since a line break at either end has just become a blank.
    const QString name = oneLine(request.fromName).trimmed();
    const QByteArray from = '<' + sender.toLatin1() + '>';
    const QByteArray fromHead = "From: ";
    // Name and address share a line, so the address and the blank before it count as taken before
    // the name is written.
    m += fromHead +
         (name.isEmpty() ? QByteArray() : displayName(name, fromHead.size() + 1 + from.size()) + ' ') + from +
         "\r\n";
    m += toHeader(recipients) + "\r\n";
    const QByteArray subjectHead = "Subject: ";
    m += subjectHead + headerText(oneLine(request.subject), subjectHead.size()) + "\r\n";
    m += "Date: " + mailDate(date) + "\r\n";
    m += "X-Priority: 1\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\n";
    m += "Content-Transfer-Encoding: quoted-printable\r\n";
    m += "\r\n";
    // Mail data always ends with a line end (RFC 5321): the body's last line gets one.
    m += quoted_printable(request.body.toUtf8()) + "\r\n";
    // Sender and recipients are handed over beside the message, so sending does not depend on
    // parsing its headers.
    return smtp_mail{*url, sender, recipients, m};
}
