/*
 * Paints the pictures of two image lists in code, using the shared helpers of the painted
 * namespace, and returns each list with its name. A picture's place in its list is its number, so
 * entries must not be moved or closed up.
 */
#include "messenger/ui/auditpictures.h"

#include "gridview/paintedicons.h"

#include <QPainter>
#include <QPainterPath>

GridImageLists auditImageLists()
{
    using namespace painted;
    // Fifteen entries make 14 the last valid index. Numbers 0, 3 and 10 are given no picture and
    // stay null icons.
    QList<QIcon> modes(15);
    modes[1] = icon([](QPainter& p) { page(p, QRectF(3, 1, 10, 14)); });
    modes[2] = icon([](QPainter& p) { phone(p, QRectF(4, 1, 8, 14)); });
    modes[4] = icon([](QPainter& p) { arrow(p, true); });
    modes[5] = icon([](QPainter& p) { arrow(p, false); });
    // The page comes first so that the red cross lies over it.
    modes[6] = icon([](QPainter& p) {
        page(p, QRectF(3, 1, 10, 14));
        p.setPen(QPen(Qt::red, 2));
        p.drawLine(4, 3, 12, 13);
        p.drawLine(12, 3, 4, 13);
    });
    modes[7] = icon([](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::red);
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5, 6.5, 9, 3));
    });
    // Drawn from back to front: the second page covers part of the first, and the phone stands at
    // their right.
    modes[8] = icon([](QPainter& p) {
        page(p, QRectF(1, 1, 8, 11));
        page(p, QRectF(3, 3, 8, 11));
        phone(p, QRectF(10, 6, 5, 9));
    });
    modes[9] = icon([](QPainter& p) {
        QPainterPath triangle;
        triangle.moveTo(8, 1);
        triangle.lineTo(15, 14);
        triangle.lineTo(1, 14);
        triangle.closeSubpath();
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(255, 210, 0));
        p.drawPath(triangle);
        p.drawLine(8, 5, 8, 10);
        p.drawPoint(8, 12);
    });
    modes[11] = icon(information);
    // The funnel's right edge is at x = 11, where the phone's rectangle begins, so the two do not
    // overlap.
    modes[12] = icon([](QPainter& p) {
        QPainterPath funnel;
        funnel.moveTo(1, 2);
        funnel.lineTo(11, 2);
        funnel.lineTo(7, 8);
        funnel.lineTo(7, 14);
        funnel.lineTo(5, 14);
        funnel.lineTo(5, 8);
        funnel.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(90, 90, 160));
        p.drawPath(funnel);
        phone(p, QRectF(11, 6, 4, 9));
    });
    modes[13] = icon([](QPainter& p) { square(p, QColor(255, 170, 0)); });
    modes[14] = icon([](QPainter& p) { square(p, QColor(220, 0, 0)); });

    // The empty entries 0 to 2 are there only to put the envelope at index 3.
    QList<QIcon> system(4);
    system[3] = icon([](QPainter& p) { envelope(p, QRectF(1, 3, 14, 10)); });
    return {{QStringLiteral("imgDeliveryModes"), modes}, {QStringLiteral("imgSystem"), system}};
}
