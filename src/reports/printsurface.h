#pragma once

#include <QColor>
#include <QImage>
#include <QString>

// A picture of the reports (the logo, an icon of the alert lists); it prints at 15 twips a
// pixel, its size on the console's screen.
struct ReportPicture
{
    QString name;
    QImage image;

    static constexpr double kTwipsPerPixel = 15;
    bool isNull() const { return image.isNull(); }
    double width() const { return image.width() * kTwipsPerPixel; }
    double height() const { return image.height() * kTwipsPerPixel; }
};

// The current printer as the reports draw on it: a print position in twips from the top-left
// corner of the printable area (y grows down the page), a current font and colour, and the
// printer's page and job operations. The position rules live here, so that the real printer
// and the tests' recording surface move alike; the subclasses only measure and draw.
class PrintSurface
{
public:
    static constexpr int kPortrait = 1;
    static constexpr int kLandscape = 2;
    // A TAB goes on to the next multiple of this.
    static constexpr double kTabStop = 720;
    static constexpr double kBaseFontSize = 8.25;

    virtual ~PrintSurface() = default;

    double currentX() const { return m_x; }
    double currentY() const { return m_y; }
    void setCurrentX(double x) { m_x = x; }
    void setCurrentY(double y) { m_y = y; }

    // Prints the text at the print position. Staying on the line, the position moves to the
    // text's end; ending it, to x 0 one line of the current font further down.
    void print(const QString& text, bool endLine);

    bool bold() const { return m_bold; }
    void setBold(bool on) { m_bold = on; }
    bool italic() const { return m_italic; }
    void setItalic(bool on) { m_italic = on; }
    double fontSize() const { return m_size; }
    void setFontSize(double points) { m_size = points; }
    QColor color() const { return m_color; }
    void setColor(const QColor& colour) { m_color = colour; }

    void line(double x1, double y1, double x2, double y2, const QColor& colour);
    // The picture with its top-left corner at (x, y); the print position does not move.
    void paintPicture(const ReportPicture& picture, double x, double y);

    // The page ends; the next page starts only at the next drawing call, so a job that ends
    // right after a footer prints no empty sheet.
    void newPage();
    // Ends the print job; a page that was asked for and holds nothing is dropped.
    void endDoc();

    virtual double pageWidth() const = 0;
    // The printable width.
    virtual double scaleWidth() const = 0;
    virtual QString deviceName() const = 0;
    virtual int orientation() const = 0;
    virtual void setOrientation(int orientation) = 0;
    // The paper of the reports whose places assume A4 whatever the printer offers.
    virtual void setPaperA4() = 0;

protected:
    // In the current font, in twips.
    virtual double textWidth(const QString& text) const = 0;
    virtual double lineHeight() const = 0;
    // The text's top at y.
    virtual void drawText(double x, double y, const QString& text) = 0;
    virtual void drawLine(double x1, double y1, double x2, double y2, const QColor& colour) = 0;
    virtual void drawPicture(const ReportPicture& picture, double x, double y) = 0;
    // Called before the first drawing of every page, the first page included.
    virtual void startPage() = 0;
    // Called once the job has ended (never for a job that drew nothing).
    virtual void finishJob() = 0;

private:
    void beforeDrawing();

    double m_x = 0;
    double m_y = 0;
    bool m_bold = false;
    bool m_italic = false;
    double m_size = kBaseFontSize;
    QColor m_color = Qt::black;
    bool m_jobOpen = false;
    bool m_pagePending = true;
};
