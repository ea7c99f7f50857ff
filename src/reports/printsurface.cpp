/*
 * Moves the print position and opens pages late, leaving measuring and drawing to the subclass.
 * Each drawing path calls beforeDrawing first, which starts a page if one is pending.
 */
#include "reports/printsurface.h"

#include <QStringList>

#include <cmath>

void PrintSurface::print(const QString& text, bool endLine)
{
    const QStringList pieces = text.split(QLatin1Char('\t'));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString& piece = pieces[i];
        // Empty pieces draw nothing, so an empty line moves the position without opening a page.
        if (!piece.isEmpty()) {
            beforeDrawing();
            drawText(m_x, m_y, piece);
            m_x += textWidth(piece);
        }
        // From 700 the position goes to 720, and from exactly 720 on to 1440.
        if (i + 1 < pieces.size())
            m_x = (std::floor(m_x / kTabStop) + 1) * kTabStop;
    }
    if (endLine) {
        m_x = 0;
        m_y += lineHeight();
    }
}

void PrintSurface::line(double x1, double y1, double x2, double y2, const QColor& colour)
{
    beforeDrawing();
    drawLine(x1, y1, x2, y2, colour);
}

void PrintSurface::paintPicture(const ReportPicture& picture, double x, double y)
{
    if (picture.isNull())
        return;
    beforeDrawing();
    drawPicture(picture, x, y);
}

void PrintSurface::newPage()
{
    m_pagePending = true;
}

void PrintSurface::endDoc()
{
    if (m_jobOpen)
        finishJob();
    m_jobOpen = false;
    // The next job needs a page of its own.
    m_pagePending = true;
    m_x = 0;
    m_y = 0;
}

void PrintSurface::beforeDrawing()
{
    if (!m_pagePending)
        return;
    m_pagePending = false;
    m_jobOpen = true;
    startPage();
}
