#include "messenger/ui/auditpictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace {

constexpr int kSize = 16;

QIcon painted(const std::function<void(QPainter&)>& paint)
{
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    p.end();
    return QIcon(pixmap);
}

void page(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(Qt::darkGray, 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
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

} // namespace

GridImageLists auditImageLists()
{
    QList<QIcon> modes(15);
    modes[1] = painted([](QPainter& p) { page(p, QRectF(3, 1, 10, 14)); });
    modes[2] = painted([](QPainter& p) { phone(p, QRectF(4, 1, 8, 14)); });
    modes[4] = painted([](QPainter& p) { arrow(p, true); });
    modes[5] = painted([](QPainter& p) { arrow(p, false); });
    modes[6] = painted([](QPainter& p) {
        page(p, QRectF(3, 1, 10, 14));
        p.setPen(QPen(Qt::red, 2));
        p.drawLine(4, 3, 12, 13);
        p.drawLine(12, 3, 4, 13);
    });
    modes[7] = painted([](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::red);
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5, 6.5, 9, 3));
    });
    modes[8] = painted([](QPainter& p) {
        page(p, QRectF(1, 1, 8, 11));
        page(p, QRectF(3, 3, 8, 11));
        phone(p, QRectF(10, 6, 5, 9));
    });
    modes[9] = painted([](QPainter& p) {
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
    modes[11] = painted([](QPainter& p) {
        p.setPen(QPen(QColor(0, 80, 200), 1.5));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.drawLine(QPointF(8, 7), QPointF(8, 12));
        p.drawPoint(QPointF(8, 4.5));
    });
    modes[12] = painted([](QPainter& p) {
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
    modes[13] = painted([](QPainter& p) { square(p, QColor(255, 170, 0)); });
    modes[14] = painted([](QPainter& p) { square(p, QColor(220, 0, 0)); });

    QList<QIcon> system(4);
    system[3] = painted([](QPainter& p) {
        p.setPen(QPen(Qt::darkGray, 1));
        p.setBrush(QColor(250, 240, 200));
        p.drawRect(QRectF(1, 3, 14, 10));
        p.drawLine(QPointF(1, 3), QPointF(8, 9));
        p.drawLine(QPointF(15, 3), QPointF(8, 9));
    });
    return {{QStringLiteral("imgDeliveryModes"), modes}, {QStringLiteral("imgSystem"), system}};
}
