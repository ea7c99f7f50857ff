/*
 * Draws the reports on a QPrinter for callers that give positions and sizes in twips, converting
 * them to device dots at the printer's resolution. Text is measured and drawn with a font built
 * from the inherited size, bold and italic settings, so the measured widths match the drawing. The
 * painter's active state tells whether a job is open: the first page opens it, later ones continue
 * it and finishing closes it. Dialog and surface share one printer, so a choice made in the dialog
 * applies to the drawing.
 */
#include "reports/ui/printersurface.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>

namespace {

constexpr double kTwipsPerInch = 1440;
constexpr double kTwipsPerPoint = 20;
// 360 twips.
constexpr double kMarginPoints = 18;

} // namespace

QPrinter& report_printer()
{
    // Built on the first call and not deleted, so the reference stays valid until the process
    // exits.
    static QPrinter* printer = [] {
        auto* p = new QPrinter(QPrinter::HighResolution);
        if (p->printerName().isEmpty())
            p->setPageSize(QPageSize(QPageSize::A4));
        p->setPageMargins(QMarginsF(kMarginPoints, kMarginPoints, kMarginPoints, kMarginPoints),
                          QPageLayout::Point);
        return p;
    }();
    return *printer;
}

PrinterSurface::PrinterSurface(QPrinter& printer) : m_printer(printer) {}

PrinterSurface::~PrinterSurface()
{
    if (m_painter.isActive())
        m_painter.end();
}

// The whole paper, margins included: upright A4 is 595 points wide, which gives 11900 twips.
double PrinterSurface::pageWidth() const
{
    return m_printer.pageLayout().fullRectPoints().width() * kTwipsPerPoint;
}

// The printable width between the margins, about 11180 twips on upright A4.
double PrinterSurface::scaleWidth() const
{
    return toTwips(m_printer.pageLayout().paintRectPixels(m_printer.resolution()).width());
}

QString PrinterSurface::deviceName() const
{
    if (m_printer.outputFormat() == QPrinter::PdfFormat)
        return QStringLiteral("Print to File (PDF)");
    return m_printer.printerName();
}

int PrinterSurface::orientation() const
{
    return m_printer.pageLayout().orientation() == QPageLayout::Landscape ? kLandscape : kPortrait;
}

void PrinterSurface::setOrientation(int orientation)
{
    m_printer.setPageOrientation(orientation == kLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

void PrinterSurface::setPaperA4()
{
    m_printer.setPageSize(QPageSize(QPageSize::A4));
}

QFont PrinterSurface::font() const
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPointSizeF(fontSize());
    f.setBold(bold());
    f.setItalic(italic());
    return f;
}

// At 1200 dots per inch, 720 twips become 600 dots.
double PrinterSurface::toDevice(double twips) const
{
    return twips * m_printer.resolution() / kTwipsPerInch;
}

double PrinterSurface::toTwips(double device) const
{
    return device * kTwipsPerInch / m_printer.resolution();
}

// Measured against the printer, not the screen, whose resolution would give other widths.
double PrinterSurface::textWidth(const QString& text) const
{
    return toTwips(QFontMetricsF(font(), &m_printer).horizontalAdvance(text));
}

double PrinterSurface::lineHeight() const
{
    return toTwips(QFontMetricsF(font(), &m_printer).height());
}

void PrinterSurface::drawText(double x, double y, const QString& text)
{
    const QFont f = font();
    m_painter.setFont(f);
    m_painter.setPen(color());
    // QPainter places text by its baseline while y is the top of the line, so the ascent is added.
    m_painter.drawText(QPointF(toDevice(x), toDevice(y) + QFontMetricsF(f, &m_printer).ascent()), text);
}

void PrinterSurface::drawLine(double x1, double y1, double x2, double y2, const QColor& colour)
{
    // A pen of width 0 is one dot wide at any resolution.
    m_painter.setPen(QPen(colour, 0));
    m_painter.drawLine(QPointF(toDevice(x1), toDevice(y1)), QPointF(toDevice(x2), toDevice(y2)));
}

void PrinterSurface::drawPicture(const ReportPicture& picture, double x, double y)
{
    m_painter.drawImage(
        QRectF(toDevice(x), toDevice(y), toDevice(picture.width()), toDevice(picture.height())),
        picture.image);
}

void PrinterSurface::startPage()
{
    if (m_painter.isActive())
        m_printer.newPage();
    else
        m_painter.begin(&m_printer);
}

void PrinterSurface::finishJob()
{
    m_painter.end();
}

QtReportPrinter::Chooser QtReportPrinter::printDialog(QWidget* owner)
{
    // Keeps the bare owner pointer, so that window must still exist when the chooser runs.
    return [owner](QPrinter& printer) {
        QPrintDialog dialog(&printer, owner);
        // The desk may have no printer: printing to a PDF file stays on offer.
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
        return dialog.exec() == QDialog::Accepted;
    };
}

QtReportPrinter::QtReportPrinter(QPrinter& printer, Chooser chooser)
    : m_printer(printer), m_chooser(std::move(chooser)), m_surface(printer)
{
}

bool QtReportPrinter::choose_printer()
{
    return m_chooser(m_printer);
}
