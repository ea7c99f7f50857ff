/*
 * Builds icons by running a drawing callback once per pixel size on a scaled, antialiased painter.
 * The other functions are pieces for such callbacks: each draws in canvas units and sets the pen
 * or brush it needs, leaving them changed on the painter, so the order of calls decides what
 * covers what.
 */
#include "gridview/paintedicons.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace painted {

// Calls paint three times, each with a fresh painter, so it must draw the same picture every time
// and can carry no painter state from one size to the next. At 24 pixels the scale is 1.5, so
// canvas point 8 lands on pixel 12.
QIcon icon(const std::function<void(QPainter&)>& paint)
{
    QIcon result;
    for (const int size : {16, 24, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(qreal(size) / kCanvas, qreal(size) / kCanvas);
        paint(p);
        // The painter must let go of the pixmap before the icon takes it.
        p.end();
        // A selected row keeps its pictures' colours: an alert's colour is its meaning.
        result.addPixmap(pixmap, QIcon::Normal);
        result.addPixmap(pixmap, QIcon::Selected);
    }
    return result;
}

void page(QPainter& p, const QRectF& r, const QColor& ink, const QColor& paper)
{
    p.setPen(QPen(ink, 1));
    p.setBrush(paper);
    p.drawRect(r);
    // For a page from y 1 to 15 the lines fall at 4, 7, 10 and 13, clear of the bottom edge.
    for (qreal y = r.top() + 3; y < r.bottom() - 1; y += 3)
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
}

void phone(QPainter& p, const QRectF& r)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 40));
    p.drawRoundedRect(r, 2, 2);
    p.setBrush(QColor(120, 200, 255));
    p.drawRect(r.adjusted(1.5, 2, -1.5, -4));
}

void arrow(QPainter& p, bool right)
{
    QPainterPath path;
    // Only the x values of tip and tail swap with the direction, which mirrors the outline about x
    // = 8.
    const qreal tip = right ? 15 : 1;
    constexpr qreal base = 8;
    path.moveTo(tip, 8);
    path.lineTo(base, 2);
    path.lineTo(base, 5);
    path.lineTo(right ? 1 : 15, 5);
    path.lineTo(right ? 1 : 15, 11);
    path.lineTo(base, 11);
    path.lineTo(base, 14);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 160, 60));
    p.drawPath(path);
}

void square(QPainter& p, const QColor& colour)
{
    p.setPen(QPen(colour.darker(), 1));
    p.setBrush(colour);
    p.drawRect(QRectF(2, 2, 12, 12));
}

void envelope(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(Qt::darkGray, 1));
    p.setBrush(QColor(250, 240, 200));
    p.drawRect(r);
    p.drawLine(r.topLeft(), QPointF(r.center().x(), r.top() + r.height() * 0.6));
    p.drawLine(r.topRight(), QPointF(r.center().x(), r.top() + r.height() * 0.6));
}

void information(QPainter& p)
{
    p.setPen(QPen(QColor(0, 80, 200), 1.5));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.drawLine(QPointF(8, 7), QPointF(8, 12));
    p.drawPoint(QPointF(8, 4.5));
}

void person(QPainter& p, const QRectF& r, const QColor& colour)
{
    p.setPen(QPen(colour.darker(), 0.8));
    p.setBrush(colour);
    const qreal head = r.width() * 0.45;
    p.drawEllipse(QRectF(r.center().x() - head / 2, r.top(), head, head));
    QPainterPath body;
    const QRectF shoulders(r.left(), r.top() + head + 0.5, r.width(), r.height() * 1.2);
    body.moveTo(shoulders.left(), r.bottom());
    // A half ellipse from its left end over the top to its right end; closing the path draws the
    // straight lower edge.
    body.arcTo(shoulders, 180, -180);
    body.closeSubpath();
    p.drawPath(body);
}

void group(QPainter& p)
{
    const QColor colour(70, 110, 190);
    // The paler figure behind goes first so that the front one covers part of it.
    person(p, QRectF(7, 1, 8, 9), colour.lighter(140));
    person(p, QRectF(1, 5, 9, 10), colour);
}

void folder(QPainter& p, const QColor& colour)
{
    p.setPen(QPen(colour.darker(150), 1));
    p.setBrush(colour);
    QPainterPath path;
    path.moveTo(1, 3);
    path.lineTo(6, 3);
    path.lineTo(7.5, 5);
    path.lineTo(15, 5);
    path.lineTo(15, 14);
    path.lineTo(1, 14);
    path.closeSubpath();
    p.drawPath(path);
}

void glyph(QPainter& p, const QRectF& r, const QString& text, const QColor& colour)
{
    QFont font = p.font();
    font.setBold(true);
    // The height is cut to whole pixels, 12.8 giving 12, and held at 1 or more because
    // setPixelSize does not accept 0.
    font.setPixelSize(qMax(1, int(r.height())));
    p.setFont(font);
    p.setPen(colour);
    p.drawText(r, Qt::AlignCenter, text);
}

} // namespace painted
