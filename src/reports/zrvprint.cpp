/*
 * Prints three reports on a PrintSurface: a case with its alert rows, the on-duty register and the
 * timed-alert register. The case report switches to landscape, works out its page count beforehand
 * and breaks after a fixed number of rows. The registers set a title and columns, print their
 * header, then pass their body lines through one counter that closes a page and repeats the header
 * when due. That title, the columns, the counter and the page number are members, so one object
 * prints one report at a time. The footers share one routine, which also asks the surface for the
 * next page.
 */
#include "reports/zrvprint.h"

#include "cases/gridmodel.h"
#include "common/appstate.h"
#include "common/clock.h"
#include "common/shownpart.h"
#include "localdb/dataaccess.h"
#include "messages/dbwritemessage.h"
#include "reports/reportconsole.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace {

constexpr const char* kPrintedFormat = "yyyy/MM/dd hh:mm:ss";
constexpr const char* kDayFormat = "yyyy/MM/dd";
// The case rows advance by a fixed width per character, whatever the font measures.
constexpr double kCharWidth = 110;
const QColor kValueColour(0, 0, 255);

QString rangeTitle(const QString& name, const QDate& from, const QDate& to)
{
    return name + from.toString(QLatin1String(kDayFormat)) + QStringLiteral(" 00:00:00 To ") +
           to.toString(QLatin1String(kDayFormat)) + QStringLiteral(" 23:59:59");
}

// The format with its time-zone fields and the blanks before them taken out; quoted text stays.
QString withoutZone(const QString& format)
{
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        // For example "h:mm:ss AP tttt" becomes "h:mm:ss AP": the first t removes the blank before
        // it and the others add nothing.
        if (!quoted && c == QLatin1Char('t')) {
            while (out.endsWith(QLatin1Char(' ')))
                out.chop(1);
            continue;
        }
        out += c;
    }
    return out.trimmed();
}

} // namespace

// Holds references, so the state, the console and the printer must outlive this object.
cls_zrv_print::cls_zrv_print(AppState& state, ReportConsole& console, PrintSurface& printer)
    : m_state(state), m_console(console), m_printer(printer)
{
}

void cls_zrv_print::print_footer(qint16 page, qint16 pages)
{
    footer(kCaseFooterY, QStringLiteral("page %1 of %2").arg(page).arg(pages));
}

void cls_zrv_print::print_onduty_footer(qint16 page)
{
    footer(kPortraitFooterY, QStringLiteral(" page %1").arg(page));
}

void cls_zrv_print::print_tpa_footer(qint16 page)
{
    print_onduty_footer(page);
}

// Draws at a fixed y, however far the body reached, then ends the page and leaves the position at
// the top left of the next.
void cls_zrv_print::footer(double y, const QString& pageText)
{
    const QString computer = m_console.computerName();
    const QString domain = m_console.domainName();
    PrintSurface& p = m_printer;
    p.setBold(true);
    p.setCurrentY(y);
    p.line(0, p.currentY(), p.scaleWidth(), p.currentY(), Qt::black);
    // Roughly centred: upright A4 is 11900 twips wide, so the text starts at 5200.
    p.setCurrentX(std::floor(p.pageWidth()) / 2 - 750);
    p.setCurrentY(p.currentY() + 75);
    p.print(pageText, true);
    p.setCurrentY(p.currentY() + 75);
    p.line(0, p.currentY(), p.scaleWidth(), p.currentY(), Qt::black);
    p.setBold(false);
    p.setCurrentY(p.currentY() + 75);
    p.setCurrentX(0);
    p.setItalic(true);
    // Whole points, a half going to the even neighbour.
    const double size = std::nearbyint(p.fontSize());
    p.setFontSize(6);
    p.print(QStringLiteral("Printed on ") + m_state.clock->now().toString(QLatin1String(kPrintedFormat)) +
                QStringLiteral(" by user ") + m_state.lUser.account_name + QStringLiteral(" on computer ") +
                computer + QLatin1Char('(') + m_console.localIP() + QStringLiteral(") in domain ") + domain +
                QStringLiteral(" - Printed on ") + p.deviceName(),
            true);
    p.setItalic(false);
    // The rounded size comes back, not the exact one: 8.25 before the footer is 8 after it.
    p.setFontSize(size);
    p.newPage();
    p.setCurrentX(0);
    p.setCurrentY(0);
}

void cls_zrv_print::print_header()
{
    PrintSurface& p = m_printer;
    p.setCurrentX(0);
    p.setCurrentY(100);
    p.paintPicture(m_console.logo(), 0, 100);
    p.setBold(true);
    p.setCurrentX(1005);
    // Two lines are laid out in any case: a missing second one counts as empty, and a third is
    // left out.
    const QStringList lines = m_headerText.split(QStringLiteral("\r\n"));
    for (qsizetype i = 0; i < 2; ++i) {
        if (i == 1) {
            p.setCurrentY(p.currentY() + 300);
            p.setCurrentX(1005);
        }
        for (const QString& cell : lines.value(i).split(QLatin1Char('\t'))) {
            // A cell "Type;Alarm" gives "Type" in bold black, then "Alarm" in blue with a tab;
            // without a semicolon the whole cell is bold and no tab follows.
            const qsizetype semi = cell.indexOf(QLatin1Char(';'));
            p.setBold(true);
            p.setColor(Qt::black);
            p.print(semi < 0 ? cell : cell.left(semi), false);
            if (semi < 0)
                continue;
            p.setBold(false);
            p.setColor(kValueColour);
            p.print(cell.mid(semi + 1) + QLatin1Char('\t'), false);
        }
    }
    // The last value may have left the colour blue.
    p.setColor(Qt::black);
    p.setCurrentY(p.currentY() + 425);
    p.line(0, p.currentY(), p.scaleWidth(), p.currentY(), Qt::black);
    p.setCurrentY(p.currentY() + 20);
    p.setBold(true);
    p.setCurrentX(0);
    p.print(QStringLiteral("Date & Time "), false);
    p.setCurrentX(2200);
    p.print(QStringLiteral("Alert"), false);
    p.setCurrentX(3300);
    p.print(QStringLiteral("Type"), false);
    p.setCurrentX(4400);
    p.print(QStringLiteral("Message"), true);
    p.setBold(false);
    p.setCurrentX(0);
    p.setCurrentY(p.currentY() + 50);
    p.line(0, p.currentY(), p.scaleWidth(), p.currentY(), Qt::black);
    p.setCurrentX(0);
    p.setCurrentY(p.currentY() + 50);
}

void cls_zrv_print::print_Case(const QString& headerText, const GridModel& alerts)
{
    m_headerText = headerText;
    m_columnMap = kCaseColumns;
    // Puts the map back to -1 on every way out, an exception included, so the columns hold for
    // this report alone.
    struct ResetMap
    {
        ColumnMap& map;
        ~ResetMap() { map.fill(-1); }
    } reset{m_columnMap};

    if (m_printer.orientation() != PrintSurface::kLandscape)
        m_printer.setOrientation(PrintSurface::kLandscape);
    // Grid rows 1 to n are the model's rows 0 to n - 1.
    const int last = alerts.entries();
    print_header();
    // Rounds up: 22 rows give 32 / 11 = 2 pages and 23 give 33 / 11 = 3; no rows still make one
    // page.
    const qint16 pages = qint16(std::max(1, (last - 1 + kCaseRowsPerPage) / kCaseRowsPerPage));
    qint16 page = 1;
    for (int row = 1; row <= last; ++row) {
        print_case_row(alerts, row - 1);
        if (row % kCaseRowsPerPage == 0) {
            print_footer(page, pages);
            ++page;
            if (page <= pages)
                print_header();
        }
    }
    // Closes a page that is not full, or the one page of a case without alerts. After 22 rows page
    // is 3 and pages is 2, because the loop has already printed the last footer.
    if (page == pages)
        print_footer(page, pages);
}

void cls_zrv_print::print_case_row(const GridModel& alerts, int row)
{
    PrintSurface& p = m_printer;
    for (size_t slot = 0; slot < m_columnMap.size(); ++slot) {
        const int column = m_columnMap[slot];
        if (column < 0)
            continue;
        const QString key = alerts.iconKey(row, column);
        const ReportPicture picture = key.isEmpty() ? ReportPicture() : m_console.picture(key);
        // A cell with an icon shows its picture in place of text; a key that yields no picture
        // falls back to the text.
        if (!picture.isNull()) {
            if (slot == 2)
                p.setCurrentX(2200);
            else if (slot == 3)
                p.setCurrentX(3300);
            p.paintPicture(picture, p.currentX(), p.currentY());
            continue;
        }
        const QString text = shownText(alerts.cell(row, column));
        double x0 = std::round(p.currentX());
        qsizetype width = text.size();
        switch (slot) {
        case 0: {
            // Cut or padded to exactly 20 characters, so that from x 0 the next slot starts at 20
            // * 110 = 2200, under the Alert title.
            const QString padded = localdb::trimSpaces(text).leftJustified(20, QLatin1Char(' '), true);
            p.print(padded + QLatin1Char('\t'), false);
            width = padded.size();
            break;
        }
        case 2:
        case 3:
            p.setCurrentX(slot == 2 ? 3300 : 4400);
            p.print(text + QLatin1Char('\t'), false);
            break;
        case 4:
            x0 = 4400;
            // Both lines are printed even when empty, which keeps the rows alike in height and
            // lets pages break by row count.
            for (const QString& line : pack_message(text)) {
                p.setCurrentX(4400);
                p.print(line, true);
                p.setCurrentY(p.currentY() + 75);
            }
            break;
        default:
            continue;
        }
        p.setCurrentX(x0 + kCharWidth * double(width));
    }
    p.print(QString(), true);
    p.setCurrentY(p.currentY() + 75);
}

std::array<QString, 2> cls_zrv_print::pack_message(const QString& text)
{
    // A word too long for any line goes in pieces that each fit one, so that it does not
    // blank the rest of the message.
    QStringList words;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        // The test for at == 0 keeps empty words, so runs of blanks survive the split.
        for (qsizetype at = 0; at == 0 || at < word.size(); at += kMessageLineLength - 1)
            words << word.mid(at, kMessageLineLength - 1);
    }
    std::array<QString, 2> lines;
    size_t current = 0;
    for (const QString& word : words) {
        // A line takes at most 89 characters plus the blank added below. With words of 40 the
        // first line grows to 41, then 82, and the third word, 40 + 82 = 122, opens the second
        // line. The first word that does not fit there ends the message.
        if (word.size() + lines[current].size() >= kMessageLineLength) {
            if (++current == lines.size())
                break;
        }
        lines[current] += word + QLatin1Char(' ');
    }
    return lines;
}

qint64 cls_zrv_print::duty_hours(const QDateTime& on, const QDateTime& off)
{
    if (!on.isValid() || !off.isValid())
        return 0;
    // Minutes are dropped before subtracting: 08:59 to 09:01 counts as 1 hour, 08:00 to 08:59 as
    // 0.
    const QDateTime onHour(on.date(), QTime(on.time().hour(), 0));
    const QDateTime offHour(off.date(), QTime(off.time().hour(), 0));
    return std::max<qint64>(0, onHour.secsTo(offHour) / 3600);
}

QString cls_zrv_print::default_date_time(const QString& date)
{
    // By its date and time of day: a time that a clock change skips is still the one stored.
    QDate day;
    QTime time;
    if (!read_plain_message_date(date, day, time))
        return {};
    const QLocale locale;
    const QString shortDay = locale.toString(day, QLocale::ShortFormat);
    if (time == QTime(0, 0))
        return shortDay;
    // A QTime has no zone to print, so the zone field of the long format is removed first.
    return shortDay + QLatin1Char(' ') + time.toString(withoutZone(locale.timeFormat(QLocale::LongFormat)));
}

void cls_zrv_print::print_OnDuty(const std::vector<onduty_row>& rows, const QDate& from, const QDate& to,
                                 const MobileLookup& mobile)
{
    // Title and columns are set before the first header, and must stay set, because a page break
    // prints them again.
    m_registerTitle = rangeTitle(QStringLiteral("On/Off Duty Report From "), from, to);
    m_registerColumns = {{0, QStringLiteral("Lone Worker ")}, {3000, QStringLiteral("On Duty")},
                         {4750, QStringLiteral("Hours")},     {5500, QStringLiteral("Off Duty")},
                         {7250, QStringLiteral("Status")},    {9250, QStringLiteral("ID")},
                         {9750, QStringLiteral("Mobile")}};
    print_register_header();
    m_page = 1;
    m_rowCounter = 1;
    for (const onduty_row& r : rows) {
        const QString phone = mobile(r.loneworker_id);
        const bool open = r.date_offduty.isEmpty();
        const qint64 hours =
            duty_hours(plain_message_moment(r.date_onduty), plain_message_moment(r.date_offduty));
        print_row_line({r.loneworker_name, r.date_onduty, QString::number(hours), r.date_offduty,
                        open ? QStringLiteral("Open") : QStringLiteral("Closed"), r.loneworker_id, phone});
        print_block(QStringLiteral("On Duty Message: ") + r.message_onduty);
        // A missing off-duty message still takes one line, so an entry uses at least three.
        print_block(r.message_offduty.isEmpty() ? QString()
                                                : QStringLiteral("Off Duty Message: ") + r.message_offduty);
    }
    // Runs for an empty register too, and closes the page that a break on the last line has just
    // opened.
    print_onduty_footer(m_page);
}

void cls_zrv_print::print_TPA(const std::vector<tpa_row>& rows, const QDate& from, const QDate& to,
                              const MobileLookup& mobile)
{
    m_registerTitle = rangeTitle(QStringLiteral("Timed Personal Alert (TPA) Report From "), from, to);
    m_registerColumns = {{0, QStringLiteral("Lone Worker ")}, {3000, QStringLiteral("Opened")},
                         {4750, QStringLiteral("Minutes")},   {5500, QStringLiteral("Escalation Time")},
                         {7250, QStringLiteral("Case ID")},   {9250, QStringLiteral("ID")},
                         {9750, QStringLiteral("Mobile")}};
    print_register_header();
    m_page = 1;
    m_rowCounter = 1;
    for (const tpa_row& r : rows) {
        const QString phone = mobile(r.loneworker_id);
        // The opening time is put in the system's format, while the expiry is printed as stored.
        print_row_line({r.loneworker_name, default_date_time(r.tpa_opened), QString::number(r.tpa_minutes),
                        r.tpa_expiry, r.case_id, r.loneworker_id, phone});
        print_block(r.message);
    }
    print_tpa_footer(m_page);
}

void cls_zrv_print::print_register_header()
{
    PrintSurface& p = m_printer;
    p.setCurrentX(0);
    p.setCurrentY(100);
    p.paintPicture(m_console.logo(), 0, 100);
    p.setBold(true);
    p.setCurrentX(1005);
    p.print(m_registerTitle, true);
    p.setCurrentY(p.currentY() + 300);
    p.setCurrentX(0);
    p.setColor(Qt::black);
    p.setCurrentY(p.currentY() + 425);
    p.line(0, p.currentY(), p.scaleWidth(), p.currentY(), Qt::black);
    p.setCurrentY(p.currentY() + 20);
    QStringList titles;
    for (const Column& c : m_registerColumns)
        titles << c.title;
    // Titles and rows both go through print_columns, so the values stand under their titles.
    print_columns(titles);
    p.setBold(false);
    p.setCurrentX(0);
    p.setCurrentY(p.currentY() + 50);
    p.line(0, p.currentY(), p.scaleWidth(), p.currentY(), Qt::black);
    p.setCurrentX(0);
    p.setCurrentY(p.currentY() + 50);
}

void cls_zrv_print::print_columns(const QStringList& texts)
{
    for (size_t i = 0; i < m_registerColumns.size(); ++i) {
        m_printer.setCurrentX(m_registerColumns[i].x);
        m_printer.print(texts.value(qsizetype(i)), i + 1 == m_registerColumns.size());
    }
}

void cls_zrv_print::print_row_line(const QStringList& texts)
{
    print_columns(texts);
    check_next_page();
}

void cls_zrv_print::print_block(QString text)
{
    m_printer.setCurrentX(3000);
    // 130 characters print as 58, 58 and 14; an empty text still prints and counts one line.
    while (text.size() > kBlockLineLength) {
        m_printer.print(text.left(kBlockLineLength), true);
        check_next_page();
        text.remove(0, kBlockLineLength);
        // A page break moves x to 0 through the header, so the indent is set again.
        m_printer.setCurrentX(3000);
    }
    m_printer.print(text, true);
    check_next_page();
}

void cls_zrv_print::check_next_page()
{
    m_printer.setCurrentY(m_printer.currentY() + 75);
    ++m_rowCounter;
    // The counter starts at 1 and runs on across pages, so the first break comes after 49 lines
    // and later ones after 50 more.
    if (m_rowCounter % kLinesPerPage != 0)
        return;
    print_onduty_footer(m_page);
    ++m_page;
    print_register_header();
}
