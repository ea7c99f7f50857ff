#pragma once

#include "reports/printsurface.h"
#include "reports/reportconsole.h"

#include <QFont>
#include <QPainter>

#include <functional>

class QPrinter;
class QWidget;

// The one printer of the process, on the default printer's paper (A4 when there is no printer),
// with margins of 360 twips.
QPrinter& report_printer();

// The reports' drawing operations on a QPrinter, in Liberation Sans (Arial's metrics). The job
// opens at the first drawing and ends with endDoc.
class PrinterSurface final : public PrintSurface
{
public:
    explicit PrinterSurface(QPrinter& printer);
    ~PrinterSurface() override;

    double pageWidth() const override;
    double scaleWidth() const override;
    QString deviceName() const override;
    int orientation() const override;
    void setOrientation(int orientation) override;
    void setPaperA4() override;

protected:
    double textWidth(const QString& text) const override;
    double lineHeight() const override;
    void drawText(double x, double y, const QString& text) override;
    void drawLine(double x1, double y1, double x2, double y2, const QColor& colour) override;
    void drawPicture(const ReportPicture& picture, double x, double y) override;
    void startPage() override;
    void finishJob() override;

private:
    QFont font() const;
    double toDevice(double twips) const;
    double toTwips(double device) const;

    QPrinter& m_printer;
    QPainter m_painter;
};

// The printer with its dialog. The dialog is a function so that tests choose without a window.
class QtReportPrinter final : public ReportPrinter
{
public:
    using Chooser = std::function<bool(QPrinter&)>;
    // The print dialog over the owner window.
    static Chooser printDialog(QWidget* owner);

    QtReportPrinter(QPrinter& printer, Chooser chooser);
    bool choose_printer() override;
    PrintSurface& surface() override { return m_surface; }

private:
    QPrinter& m_printer;
    Chooser m_chooser;
    PrinterSurface m_surface;
};
