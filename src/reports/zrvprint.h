#pragma once

#include "reports/printsurface.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

struct AppState;
class GridModel;
class ReportConsole;

// One entry of the on-duty register as the report prints it. Dates are the stored texts in the
// form "yyyy/MM/dd hh:mm:ss".
struct onduty_row
{
    QString loneworker_id;
    QString loneworker_name;
    QString date_onduty;
    // Empty while the lone worker is on duty.
    QString date_offduty;
    QString message_onduty;
    QString message_offduty;
};

// One timed personal alert as the report prints it, its dates as in onduty_row.
struct tpa_row
{
    QString loneworker_id;
    QString loneworker_name;
    QString case_id;
    qint16 tpa_minutes = 0;
    QString tpa_opened;
    QString tpa_expiry;
    QString message;
};

// The report class: headers, footers, page checks and the report printers, for one report on
// the current printer.
class cls_zrv_print
{
public:
    static constexpr double kCaseFooterY = 10301;
    static constexpr double kPortraitFooterY = 15000;
    static constexpr int kCaseRowsPerPage = 11;
    static constexpr int kLinesPerPage = 50;
    static constexpr int kMessageLineLength = 90;
    static constexpr int kBlockLineLength = 58;

    // Where each slot of a case row comes from: an alerts-grid column, or -1 for none.
    using ColumnMap = std::array<int, 6>;
    static constexpr ColumnMap kCaseColumns{0, -1, 3, 4, 5, -1};

    cls_zrv_print(AppState& state, ReportConsole& console, PrintSurface& printer);

    void print_footer(qint16 page, qint16 pages);
    void print_onduty_footer(qint16 page);
    void print_tpa_footer(qint16 page);

    // The case report of the header text (two lines of label;value cells) and the alert
    // rows of the model. Failures reach the caller.
    void print_Case(const QString& headerText, const GridModel& alerts);
    void print_header();

    // The register reports, on the page as it stands. Failures reach the caller, the pages
    // drawn so far staying drawn.
    // The lone worker's mobile number, looked up afresh for each row.
    using MobileLookup = std::function<QString(const QString& loneWorkerId)>;
    void print_OnDuty(const std::vector<onduty_row>& rows, const QDate& from, const QDate& to,
                      const MobileLookup& mobile);
    void print_TPA(const std::vector<tpa_row>& rows, const QDate& from, const QDate& to,
                   const MobileLookup& mobile);

    // The message of an alert row in at most two lines.
    static std::array<QString, 2> pack_message(const QString& text);
    // Clock-hour boundaries passed from on to off; 0 for none or a negative count.
    static qint64 duty_hours(const QDateTime& on, const QDateTime& off);
    // A date of the form "yyyy/MM/dd hh:mm:ss" in the system's short date and long time, without
    // a time zone; the date alone at midnight, and empty for any other text.
    static QString default_date_time(const QString& date);

private:
    struct Column
    {
        double x;
        QString title;
    };
    void footer(double y, const QString& pageText);
    void print_case_row(const GridModel& alerts, int row);
    // The header of the on-duty and timed-alert reports, from their title and columns.
    void print_register_header();
    // One text per column, at the column's x, the last ending the line.
    void print_columns(const QStringList& texts);
    void print_row_line(const QStringList& texts);
    // A message in lines of at most 58 characters, cut inside words too.
    void print_block(QString text);
    // One body line done: down by 75, counted, and the page broken when due. The on-duty and
    // timed-alert reports break alike.
    void check_next_page();

    AppState& m_state;
    ReportConsole& m_console;
    PrintSurface& m_printer;
    QString m_headerText;
    ColumnMap m_columnMap{-1, -1, -1, -1, -1, -1};
    // The register reports' page state: their header, lines counted and page number.
    QString m_registerTitle;
    std::vector<Column> m_registerColumns;
    qint32 m_rowCounter = 1;
    qint16 m_page = 1;
};
