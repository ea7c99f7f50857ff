/*
 * Builds two small dialogs with which the operator picks dates instead of typing them.
 * openCalendar() shows a frmPopCalander and passes the chosen day, as short-date text, to a
 * callback before the calendar closes. frmDateRange opens such a calendar from each of its two
 * "..." buttons and lets the callback fill the box beside the button. Proceeding and cancelling
 * both write appSettings.report_range in the shared state before the dialog ends, so its outcome
 * is there rather than in the dialog.
 */
#include "console/ui/datepickers.h"

#include "common/appstate.h"
#include "common/clock.h"
#include "console/datetext.h"
#include "console/ui/consolefont.h"
#include "localdb/gridlayouts.h"
#include "settings/ui/formtranslator.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QTableView>

namespace {

// Whole-number division: a part of a pixel is dropped, not rounded.
int px(int twips)
{
    return twips / localdb::kTwipsPerPixel;
}

// Position and size are converted separately, so a right or bottom edge can fall a pixel short of
// the converted sum of the two.
QRect twips(int left, int top, int width, int height)
{
    return QRect(px(left), px(top), px(width), px(height));
}

// A fixed tool window: a close box and no task-bar button.
void makeToolWindow(QDialog& dialog, int widthTwips, int heightTwips)
{
    dialog.setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog.setFixedSize(px(widthTwips), px(heightTwips));
}

// The days of the month view. Some desktop styles choose an item on a single click; the
// calendar's single click only moves. A day's cell keeps a margin of one pixel beside its text, as
// a month view does, so that the weekdays' names fit their narrow columns.
class MonthViewDays final : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ItemView_ActivateItemOnSingleClick)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        // Qt's item views add one pixel to this metric for the margin beside a cell's text, so 0
        // here gives the margin of one.
        if (metric == PM_FocusFrameHMargin)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

void fillColour(QWidget& widget, const QColor& colour)
{
    // A child widget normally lets its parent show through; the colour appears only because
    // automatic filling is switched on as well.
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, colour);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

} // namespace

frmPopCalander::frmPopCalander(const QDate& today, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPopCalander"));
    setWindowTitle(QStringLiteral("Select Date"));
    makeToolWindow(*this, 2730, 2370);
    setFont(consoleFont());
    MonthView1 = new QCalendarWidget(this);
    MonthView1->setObjectName(QStringLiteral("MonthView1"));
    MonthView1->setGeometry(twips(0, 0, 2700, 2370));
    MonthView1->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    MonthView1->setSelectedDate(today);
    // The style goes on the calendar's inner table alone, since that is the view which asks for
    // the activation hint and the margin.
    if (auto* days = MonthView1->findChild<QTableView*>()) {
        auto* style = new MonthViewDays;
        // QWidget::setStyle() takes no ownership, so the dialog becomes the style's parent and
        // deletes it.
        style->setParent(this);
        days->setStyle(style);
    }
    // The day is told before accept(), so the receiver has its text by the time the dialog reports
    // that it finished.
    connect(MonthView1, &QCalendarWidget::activated, this, [this](const QDate& day) {
        emit dayChosen(day);
        accept();
    });
}

frmPopCalander* openCalendar(QWidget* parent, const QDate& today, std::function<void(const QString&)> target)
{
    auto* calendar = new frmPopCalander(today, parent);
    // The calendar deletes itself once closed, chosen or not; a caller may use the returned
    // pointer only until then.
    calendar->setAttribute(Qt::WA_DeleteOnClose);
    calendar->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // With the calendar as context, the connection and the target it holds go when the calendar
    // does. Whatever the target writes to must live that long.
    QObject::connect(calendar, &frmPopCalander::dayChosen, calendar,
                     [target = std::move(target)](const QDate& day) { target(date_text::shortDate(day)); });
    calendar->open();
    return calendar;
}

frmDateRange::frmDateRange(AppState& state, FormTranslator* translator, QWidget* parent)
    : QDialog(parent), m_state(state)
{
    setObjectName(QStringLiteral("frmDateRange"));
    setWindowTitle(QStringLiteral("Date Select"));
    makeToolWindow(*this, 4200, 2385);
    fillColour(*this, QColor(128, 128, 128));
    QFont font(QStringLiteral("Trebuchet MS"));
    font.setPointSizeF(8.25);
    setFont(font);

    auto* pbMethod = new QFrame(this);
    pbMethod->setObjectName(QStringLiteral("pbMethod"));
    pbMethod->setGeometry(twips(120, 120, 3855, 1575));
    fillColour(*pbMethod, Qt::white);
    auto* header = new QLabel(QStringLiteral("Date Select"), pbMethod);
    header->setObjectName(QStringLiteral("lblHeader_0"));
    header->setGeometry(twips(0, 0, 3915, 255));
    header->setAlignment(Qt::AlignCenter);
    header->setStyleSheet(QStringLiteral("background: black; color: white; font-weight: bold;"));
    // Each row refers to the member pointer itself, so assigning row.box below sets txtFrom or
    // txtTo.
    const struct
    {
        const char* caption;
        int top;
        QLineEdit*& box;
        const char* boxName;
        const char* buttonName;
    } rows[] = {{"From", 480, txtFrom, "txtFrom", "cmdFromSelect"},
                {"To", 1080, txtTo, "txtTo", "cmdToSelect"}};
    int index = 0;
    // Read once, so that both boxes start on the same day even if midnight passes while the dialog
    // is built.
    const QString today = date_text::shortDate(m_state.clock->now().date());
    for (const auto& row : rows) {
        auto* label = new QLabel(QLatin1String(row.caption), pbMethod);
        label->setObjectName(QStringLiteral("lblRange_%1").arg(index++));
        label->setGeometry(twips(120, row.top, 615, 255));
        row.box = new QLineEdit(today, pbMethod);
        row.box->setObjectName(QLatin1String(row.boxName));
        row.box->setReadOnly(true);
        row.box->setGeometry(twips(960, row.top, 2175, 240));
        auto* select = new QPushButton(QStringLiteral("..."), pbMethod);
        select->setObjectName(QLatin1String(row.buttonName));
        select->setToolTip(QStringLiteral("Optional: click to select date from calander"));
        select->setStyleSheet(QStringLiteral("font-weight: bold;"));
        select->setGeometry(twips(3240, row.top, 465, 255));
        // The pointer is copied for the click handler, because the rows array is gone once the
        // constructor returns.
        QLineEdit* box = row.box;
        connect(select, &QPushButton::clicked, this, [this, box] {
            // The clock is read again at each click: the calendar opens on the current day, not on
            // the date in the box. As a child of this dialog it does not outlive the box it writes
            // to.
            openCalendar(this, m_state.clock->now().date(), [box](const QString& day) { box->setText(day); });
        });
    }

    auto* strip = new QFrame(this);
    strip->setObjectName(QStringLiteral("Frame1_1"));
    strip->setGeometry(twips(0, 1800, 4215, 615));
    fillColour(*strip, QColor(224, 224, 224));
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), strip);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    cancel->setGeometry(twips(2160, 120, 855, 375));
    connect(cancel, &QPushButton::clicked, this, &frmDateRange::reject);
    auto* proceed = new QPushButton(QStringLiteral("&Proceed"), strip);
    proceed->setObjectName(QStringLiteral("cmdProceed"));
    // The right edge, 3120 + 855 = 3975, lines up with that of the white panel, 120 + 3855 = 3975.
    proceed->setGeometry(twips(3120, 120, 855, 375));
    connect(proceed, &QPushButton::clicked, this, &frmDateRange::cmdProceed_Click);

    // Comes last, when all the controls exist and have their object names and captions. Without a
    // translator the English captions stay.
    if (translator)
        translator->process_form(*this);
}

void frmDateRange::cmdProceed_Click()
{
    // The boxes' text is the only record of the choice, so dateOf() has to read back what
    // shortDate() wrote.
    m_state.appSettings.report_range = {date_text::dateOf(txtFrom->text()), date_text::dateOf(txtTo->text()),
                                        true};
    accept();
}

// The close box and Escape end the dialog as "&Cancel" does, so that a report never prints on
// what an earlier use of the dialog left behind.
void frmDateRange::reject()
{
    // QDialog sends Escape and the close box of a visible dialog through this virtual function, so
    // one override covers them and the button.
    m_state.appSettings.report_range = date_range();
    QDialog::reject();
}
