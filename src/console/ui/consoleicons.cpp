/*
 * Turns a text key into an icon that is painted in code, not loaded from an image. Small painters
 * draw in coordinates that run from about 0 to 16, and kPictures pairs each key with a painter or
 * with a lambda that layers several. consoleIcon() finds the key, has icon() run its painter and
 * keeps the result for the next request, while consoleIconKeys() lists the table. A QPainter keeps
 * the pen, brush and transform of the step before, so the order inside a painter matters: what is
 * drawn last lies on top.
 */
#include "console/ui/consoleicons.h"

#include "common/eventlog.h"
#include "gridview/paintedicons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QSet>

#include <iterator>

namespace {

using namespace painted;

// These colours are shared by many painters, so changing one recolours unrelated pictures too:
// kRed is the cross and the record dot, but also the strip along the top of a calendar leaf.
const QColor kRed(220, 0, 0);
const QColor kAmber(255, 170, 0);
const QColor kGreen(0, 160, 60);
const QColor kBlue(0, 90, 200);
const QColor kGrey(130, 130, 130);
const QColor kUser(70, 110, 190);

// Stays in the lower right, x 8.5 to 15 and y 8 to 14, so it can be laid over a picture drawn
// before it. It must come last, or that picture would cover it.
void tick(QPainter& p)
{
    p.setPen(QPen(kGreen, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF{{8.5, 11}, {11, 14}, {15, 8}});
}

// Takes the same corner as tick(), so a picture carries one or the other.
void cross(QPainter& p)
{
    p.setPen(QPen(kRed, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9.5, 9), QPointF(14.5, 14));
    p.drawLine(QPointF(14.5, 9), QPointF(9.5, 14));
}

// A small round mark in the lower right corner, over a larger picture.
void dot(QPainter& p, const QColor& colour)
{
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(colour);
    p.drawEllipse(QRectF(9.5, 9.5, 6, 6));
}

void disc(QPainter& p, const QColor& colour, const QString& mark)
{
    p.setPen(QPen(colour.darker(), 1));
    p.setBrush(colour);
    p.drawEllipse(QRectF(1, 1, 14, 14));
    glyph(p, QRectF(1, 2, 14, 12), mark, Qt::white);
}

// The hands start at (8, 9), the centre of the 13-wide face that begins at (1.5, 2.5); moving the
// face means moving them as well.
void stopwatch(QPainter& p, const QColor& face)
{
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::darkGray);
    p.drawRect(QRectF(6.5, 0.5, 3, 2));
    p.setBrush(face);
    p.drawEllipse(QRectF(1.5, 2.5, 13, 13));
    p.setPen(QPen(Qt::black, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 9), QPointF(8, 5));
    p.drawLine(QPointF(8, 9), QPointF(11, 9));
}

void openFolder(QPainter& p)
{
    folder(p, QColor(230, 190, 80));
    // Only the brush changes for the front flap, so its outline uses the pen that folder() left.
    p.setBrush(QColor(250, 220, 120));
    p.drawPolygon(QPolygonF{{3, 7}, {15.5, 7}, {13.5, 14}, {1, 14}});
}

// The tail hangs 3 below the rectangle, so the caller has to leave that room: a bubble from y 2
// with height 9 reaches y 14.
void bubble(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(kBlue, 1));
    p.setBrush(QColor(220, 235, 255));
    p.drawRoundedRect(r, 2.5, 2.5);
    p.drawPolygon(
        QPolygonF{{r.left() + 2, r.bottom()}, {r.left() + 1, r.bottom() + 3}, {r.left() + 5, r.bottom()}});
    p.setPen(QPen(kBlue, 1.2, Qt::SolidLine, Qt::RoundCap));
    // The width decides the number of dots. From left 1, a width of 14 gives x 4, 7, 10 and 13,
    // four dots; a width of 10 gives only 4 and 7, since 10 is not below the limit of 10.
    for (qreal x = r.left() + 3; x < r.right() - 1; x += 3)
        p.drawPoint(QPointF(x, r.center().y()));
}

void globe(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(kBlue, 1));
    p.setBrush(QColor(200, 230, 255));
    p.drawEllipse(r);
    p.setBrush(Qt::NoBrush);
    // Taking 30 percent off each side leaves a meridian 40 percent as wide as the globe, so the
    // drawing keeps its proportions at either size used below.
    p.drawEllipse(r.adjusted(r.width() * 0.3, 0, -r.width() * 0.3, 0));
    p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
}

void mapSheet(QPainter& p)
{
    // Upper and lower edges zigzag in step, each point of the lower one 12 below the upper, which
    // makes the sheet look folded. The two lines drawn after it join the inner corners at x 5.5
    // and 10.5.
    const QPolygonF sheet{{1, 3}, {5.5, 1}, {10.5, 3}, {15, 1}, {15, 13}, {10.5, 15}, {5.5, 13}, {1, 15}};
    p.setPen(QPen(QColor(60, 110, 60), 1));
    p.setBrush(QColor(210, 240, 200));
    p.drawPolygon(sheet);
    p.drawLine(QPointF(5.5, 1), QPointF(5.5, 13));
    p.drawLine(QPointF(10.5, 3), QPointF(10.5, 15));
}

void pin(QPainter& p, const QColor& colour)
{
    QPainterPath path;
    path.moveTo(8, 15);
    path.cubicTo(4, 10, 3, 8, 3, 6);
    // The curve before it ends at (3, 6), just where the arc begins at 180 degrees, so arcTo()
    // adds no joining line. The negative sweep goes over the top to (13, 6), where the next curve
    // starts down to the tip.
    path.arcTo(QRectF(3, 1, 10, 10), 180, -180);
    path.cubicTo(13, 8, 12, 10, 8, 15);
    p.setPen(QPen(colour.darker(), 1));
    p.setBrush(colour);
    p.drawPath(path);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(6, 4, 4, 4));
}

// Kept apart from speaker() so that "silent" can draw the body without the sound waves.
void speakerBody(QPainter& p)
{
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(90, 90, 90));
    p.drawPolygon(QPolygonF{{1, 6}, {4, 6}, {8, 2}, {8, 14}, {4, 10}, {1, 10}});
}

void speaker(QPainter& p)
{
    speakerBody(p);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kBlue, 1.3));
    // Qt counts arc angles in sixteenths of a degree, hence the factor 16. Starting at -60 and
    // spanning 120 centres each wave on the right-hand side.
    p.drawArc(QRectF(6, 4, 6, 8), -60 * 16, 120 * 16);
    p.drawArc(QRectF(6, 1.5, 9, 13), -60 * 16, 120 * 16);
}

void recordDot(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(kRed.darker(), 1));
    p.setBrush(kRed);
    p.drawEllipse(r);
}

void battery(QPainter& p, qreal charge, const QColor& colour)
{
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 4.5, 12, 7));
    p.setBrush(Qt::black);
    p.drawRect(QRectF(13.5, 6.5, 1.5, 3));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // The charge is a fraction from 0 to 1 of a bar 10 wide: 0.2 draws a bar of 2, and 1 fills it
    // to x 12.5, still inside the case that ends at 13.5. A larger value would run over the edge.
    p.drawRect(QRectF(2.5, 5.5, 10 * charge, 5));
}

void toggle(QPainter& p, bool on, const QColor& colour)
{
    p.setPen(QPen(colour.darker(), 1));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(0.5, 4.5, 15, 7), 3.5, 3.5);
    p.setBrush(Qt::white);
    // The knob is 6 wide: on, it spans x 9 to 15, and off, 1.5 to 7.5, inside the track of 0.5 to
    // 15.5 either way.
    p.drawEllipse(QRectF(on ? 9 : 1.5, 5, 6, 6));
}

void plug(QPainter& p)
{
    p.setPen(QPen(Qt::black, 1.4));
    p.drawLine(QPointF(5.5, 1), QPointF(5.5, 5));
    p.drawLine(QPointF(10.5, 1), QPointF(10.5, 5));
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(80, 80, 80));
    p.drawRoundedRect(QRectF(3, 5, 10, 6), 1.5, 1.5);
    p.setPen(QPen(Qt::black, 1.6));
    p.drawLine(QPointF(8, 11), QPointF(8, 15));
}

void printer(QPainter& p)
{
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    // Drawn from back to front: the body covers the foot of this sheet, and the printed sheet then
    // covers part of the body.
    p.drawRect(QRectF(4, 1, 8, 6));
    p.setBrush(QColor(150, 150, 150));
    p.drawRoundedRect(QRectF(1, 6, 14, 6), 1.5, 1.5);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4, 10, 8, 5));
}

void handset(QPainter& p, const QColor& colour)
{
    QPainterPath path;
    path.moveTo(3, 1.5);
    path.lineTo(6, 1.5);
    path.lineTo(7, 5);
    path.lineTo(5.5, 6.5);
    path.cubicTo(6.5, 8.5, 7.5, 9.5, 9.5, 10.5);
    path.lineTo(11, 9);
    path.lineTo(14.5, 10);
    path.lineTo(14.5, 13);
    // The last curve returns to the starting point (3, 1.5), which closes the outline without a
    // closing line.
    path.cubicTo(8, 14.5, 1.5, 8, 3, 1.5);
    p.setPen(QPen(colour.darker(), 1));
    p.setBrush(colour);
    p.drawPath(path);
}

void gear(QPainter& p)
{
    p.setPen(QPen(QColor(60, 60, 60), 3, Qt::SolidLine, Qt::FlatCap));
    // Four strokes through the centre, at 0, 45, 90 and 135 degrees, make eight teeth. Each is 14
    // long and the disc over them is 10 wide, so the teeth stand out by 2.
    for (int i = 0; i < 4; ++i) {
        // Saving and restoring gives each stroke a fresh transform; otherwise the shifts and turns
        // would add up from one pass to the next.
        p.save();
        p.translate(8, 8);
        p.rotate(45 * i);
        p.drawLine(QPointF(-7, 0), QPointF(7, 0));
        p.restore();
    }
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(140, 140, 140));
    p.drawEllipse(QRectF(3, 3, 10, 10));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(6, 6, 4, 4));
}

void window(QPainter& p)
{
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1, 2, 14, 12));
    p.setBrush(kBlue);
    p.drawRect(QRectF(1, 2, 14, 3));
}

// The idle auto-logoff, the console's and the host window's.
void moon(QPainter& p)
{
    QPainterPath disc;
    disc.addEllipse(QRectF(1, 1, 14, 14));
    QPainterPath bite;
    bite.addEllipse(QRectF(5, -1, 13, 13));
    p.setPen(QPen(QColor(90, 80, 20), 1));
    p.setBrush(QColor(250, 215, 60));
    // Subtracting one circle from the other leaves the bite unpainted, so the background shows
    // through, and the outline follows the crescent. Painting a second disc over the first would
    // need to know the background colour.
    p.drawPath(disc.subtracted(bite));
}

void light(QPainter& p, const QColor& colour)
{
    // The bright point is up and left of the disc's centre at (8, 8), which makes the lamp look
    // rounded.
    QRadialGradient shine(QPointF(6, 6), 8);
    shine.setColorAt(0, colour.lighter(170));
    shine.setColorAt(1, colour);
    p.setPen(QPen(colour.darker(), 1));
    p.setBrush(shine);
    p.drawEllipse(QRectF(1, 1, 14, 14));
}

void memberOrOwner(QPainter& p)
{
    person(p, QRectF(1, 1, 11, 14), kUser);
    tick(p);
}

void declined(QPainter& p)
{
    person(p, QRectF(1, 1, 11, 14), kUser);
    cross(p);
}

void closedCase(QPainter& p)
{
    folder(p, QColor(200, 170, 90));
    tick(p);
}

// A leaf of a wall calendar: a red strip along the top over a white sheet.
void calendarLeaf(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(Qt::darkGray, 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    // The strip is inset by half a unit to keep the grey outline on the left and top in view. On a
    // leaf that starts at y 1.5 it ends at 5.5, so content belongs below that.
    p.drawRect(QRectF(r.left() + 0.5, r.top() + 0.5, r.width() - 0.5, 3.5));
}

// The leaf with a number of days on it.
void daysAgo(QPainter& p, const QString& days)
{
    calendarLeaf(p, QRectF(0.5, 1.5, 15, 14));
    // The number's box begins at y 5.5, right where the red strip ends.
    glyph(p, QRectF(0.5, 5.5, 15, 9.5), days, Qt::black);
}

// A page with a green plus on it.
void newPage(QPainter& p)
{
    page(p, QRectF(1.5, 0.5, 10, 13.5));
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(kGreen);
    p.drawEllipse(QRectF(8, 8, 7.5, 7.5));
    p.setPen(QPen(Qt::white, 1.6));
    // Both strokes cross at (11.75, 11.75), the centre of the green disc, and are 4.5 long.
    p.drawLine(QPointF(11.75, 9.5), QPointF(11.75, 14));
    p.drawLine(QPointF(9.5, 11.75), QPointF(14, 11.75));
}

// A pen over a signature on its line.
void signature(QPainter& p)
{
    QPainterPath scrawl;
    scrawl.moveTo(1, 12);
    scrawl.cubicTo(3, 5, 5.5, 6, 4.5, 11);
    scrawl.cubicTo(4, 14, 7, 8, 8, 10.5);
    scrawl.cubicTo(8.5, 12, 9.5, 11.5, 10.5, 10);
    p.setPen(QPen(kBlue, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(scrawl);
    p.setPen(QPen(Qt::darkGray, 1));
    p.drawLine(QPointF(0.5, 14.5), QPointF(15.5, 14.5));
    p.setPen(QPen(QColor(200, 60, 30), 3, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(15, 1.5), QPointF(12, 6.5));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // The nib's wide end is centred on (12, 6.5), where the barrel's flat end stops, and its point
    // comes down beside the end of the scrawl.
    p.drawPolygon(QPolygonF{{10.7, 5.7}, {13.3, 7.3}, {10.8, 9.5}});
}

void magnifier(QPainter& p)
{
    p.setPen(QPen(QColor(90, 60, 30), 2.6, Qt::SolidLine, Qt::RoundCap));
    // The handle goes first, so the lens covers its rounded end.
    p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
    p.setPen(QPen(Qt::black, 1.4));
    p.setBrush(QColor(200, 230, 255));
    p.drawEllipse(QRectF(1.5, 1.5, 9.5, 9.5));
}

// A mouse with its left or right button pressed.
void mouse(QPainter& p, bool left)
{
    const QRectF body(3.5, 0.5, 9, 15);
    QPainterPath outline;
    outline.addRoundedRect(body, 4.5, 4.5);
    QPainterPath button;
    // The button is half the body's width: x 3.5 to 8 for the left one and 8 to 12.5 for the
    // right.
    button.addRect(QRectF(left ? body.left() : body.center().x(), body.top(), body.width() / 2, 6.5));
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawPath(outline);
    p.setBrush(kBlue);
    // Intersecting with the outline gives the pressed button the rounded corner of the body; the
    // bare rectangle would stick out past it.
    p.drawPath(outline.intersected(button));
    p.drawLine(QPointF(body.left(), 7), QPointF(body.right(), 7));
    p.drawLine(QPointF(body.center().x(), body.top()), QPointF(body.center().x(), 7));
}

// A user on the yellow of the on-line highlight.
void highlitUser(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 10));
    // The yellow ground has to be painted before the person, or it would cover the figure.
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 2, 2);
    person(p, QRectF(3, 1.5, 10, 13.5), kUser);
}

void doorKey(QPainter& p)
{
    const QColor gold(220, 170, 30);
    QPainterPath shape;
    // The bow and the shaft overlap between x 6.5 and 7.5. With the default odd-even rule that
    // overlap would count as a hole; the winding rule keeps it filled.
    shape.setFillRule(Qt::WindingFill);
    shape.addEllipse(QRectF(0.5, 4, 7, 7));
    shape.addRect(QRectF(6.5, 6.5, 9, 2));
    shape.addRect(QRectF(11, 8.5, 1.5, 2.5));
    shape.addRect(QRectF(13.5, 8.5, 1.5, 3.5));
    p.setPen(QPen(gold.darker(), 1));
    p.setBrush(gold);
    // simplified() merges the four parts into one outline, so no lines show where they meet.
    p.drawPath(shape.simplified());
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(2.5, 6.5, 2, 2));
}

// A wall calendar's leaf with its days as squares, the first one marked.
void calendarDays(QPainter& p)
{
    calendarLeaf(p, QRectF(0.5, 1.5, 15, 14));
    p.setPen(Qt::NoPen);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 3; ++column) {
            p.setBrush(row == 0 && column == 0 ? kBlue : kGrey);
            // Squares of 3 at steps of 4 leave gaps of 1. Columns start at x 2.5, 6.5 and 10.5,
            // rows at y 6.5 and 10.5, which keeps them all under the red strip.
            p.drawRect(QRectF(2.5 + column * 4, 6.5 + row * 4, 3, 3));
        }
    }
}

// An address card: a person and lines of text.
void addressCard(QPainter& p)
{
    p.setPen(QPen(Qt::darkGray, 1));
    p.setBrush(QColor(255, 250, 235));
    p.drawRoundedRect(QRectF(0.5, 2.5, 15, 11), 1.5, 1.5);
    person(p, QRectF(2, 4.5, 5.5, 7.5), kUser);
    p.setPen(QPen(Qt::darkGray, 1));
    for (const qreal y : {6.0, 8.5, 11.0})
        p.drawLine(QPointF(9, y), QPointF(13.5, y));
}

// A door with an arrow going in (logging on) or coming out (logging off).
void doorway(QPainter& p, bool in)
{
    p.setPen(QPen(QColor(90, 60, 30), 1));
    p.setBrush(QColor(170, 120, 70));
    p.drawRect(QRectF(9.5, 0.5, 6, 15));
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(10.5, 7.5, 1.5, 1.5));
    const QColor colour = in ? kGreen : kRed;
    const qreal from = in ? 0.5 : 9;
    const qreal to = in ? 9.5 : 0.5;
    // The head is 4 long and lies behind the tip on the side the arrow comes from. Going in, the
    // tip is at 9.5, the door's edge, and the head starts at 5.5; coming out, the tip is at 0.5
    // and the head starts at 4.5.
    const qreal head = in ? to - 4 : to + 4;
    p.setPen(QPen(colour.darker(), 0.8));
    p.setBrush(colour);
    p.drawPolygon(
        QPolygonF{{from, 6.5}, {head, 6.5}, {head, 3.5}, {to, 8}, {head, 12.5}, {head, 9.5}, {from, 9.5}});
}

// A plug and its socket on their cables, pushed together or pulled apart.
void plugAndSocket(QPainter& p, bool joined)
{
    // Each half moves outward by this amount. Joined, the prongs span x 6.5 to 9.5 and touch the
    // socket at 9.5; apart, they end at 8 while the socket starts at 11, a gap of 3. The cables
    // shorten by the same amount, so they still reach the picture's edges.
    const qreal apart = joined ? 0 : 1.5;
    p.setPen(QPen(Qt::black, 1.6));
    p.drawLine(QPointF(0, 8), QPointF(3 - apart, 8));
    p.drawLine(QPointF(13 + apart, 8), QPointF(16, 8));
    p.setPen(QPen(Qt::black, 1.2));
    for (const qreal y : {6.0, 10.0})
        p.drawLine(QPointF(6.5 - apart, y), QPointF(9.5 - apart, y));
    const QColor colour = joined ? kGreen : kRed;
    p.setPen(QPen(colour.darker(), 1));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(2.5 - apart, 4, 4, 8), 1, 1);
    p.drawRoundedRect(QRectF(9.5 + apart, 3.5, 4, 9), 1, 1);
}

// A greyed user barred by a red no-entry sign: another login took the session over.
void sessionTakenOver(QPainter& p)
{
    person(p, QRectF(1, 1, 11, 14), kGrey);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(kRed);
    p.drawEllipse(QRectF(8.5, 8.5, 7, 7));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The bar is centred on (12, 12), as the red disc is.
    p.drawRect(QRectF(10, 11.25, 4, 1.5));
}

// One row of the table. The painter is a plain function pointer, so a row can hold a named
// function or a lambda without captures; painters that take more than the QPainter need such a
// lambda to supply the rest.
struct Picture
{
    const char* key;
    void (*paint)(QPainter&);
};

// Keys of the grids' image list, then of the toolbars, the history's quick ranges, the
// push-to-talk image and the host window's toolbar.
const Picture kPictures[] = {
    {"white", [](QPainter& p) { square(p, Qt::white); }},
    {"amber", [](QPainter& p) { square(p, kAmber); }},
    {"red", [](QPainter& p) { square(p, kRed); }},
    {"teammembervalid", memberOrOwner},
    {"teammemberinvalid",
     [](QPainter& p) {
         // The same figure as declined(), but in grey, so the two can be told apart.
         person(p, QRectF(1, 1, 11, 14), kGrey);
         cross(p);
     }},
    {"caseopened", openFolder},
    {"caseclosed", closedCase},
    {"caseclosednote",
     [](QPainter& p) {
         page(p, QRectF(1, 1, 10, 14));
         tick(p);
     }},
    {"audio", speaker},
    {"recording", [](QPainter& p) { recordDot(p, QRectF(2, 2, 12, 12)); }},
    {"recording_headset",
     [](QPainter& p) {
         p.setPen(QPen(Qt::black, 1.6));
         p.setBrush(Qt::NoBrush);
         p.drawArc(QRectF(2, 1, 12, 12), 0, 180 * 16);
         p.setPen(QPen(Qt::black, 1));
         p.setBrush(QColor(70, 70, 70));
         p.drawRoundedRect(QRectF(1, 6, 4, 6), 1, 1);
         p.drawRoundedRect(QRectF(11, 6, 4, 6), 1, 1);
         recordDot(p, QRectF(6, 10, 5, 5));
     }},
    {"recording_preteam",
     [](QPainter& p) {
         // The same group as in "recording_postteam"; the colour of the mark, red here and green
         // there, tells them apart.
         group(p);
         recordDot(p, QRectF(10, 10, 5.5, 5.5));
     }},
    {"recording_postteam",
     [](QPainter& p) {
         group(p);
         dot(p, kGreen);
     }},
    {"tpa_responder",
     [](QPainter& p) {
         stopwatch(p, Qt::white);
         // Drawn after the clock, so the person covers its lower right part.
         person(p, QRectF(8, 7, 7, 8.5), kUser);
     }},
    {"information", information},
    {"image",
     [](QPainter& p) {
         p.setPen(QPen(Qt::black, 1));
         p.setBrush(QColor(170, 215, 255));
         p.drawRect(QRectF(1, 2, 14, 12));
         p.setPen(Qt::NoPen);
         p.setBrush(QColor(60, 150, 60));
         p.drawPolygon(QPolygonF{{1.5, 13.5}, {6, 7}, {9, 11}, {11, 9}, {14.5, 13.5}});
         p.setBrush(QColor(255, 210, 0));
         p.drawEllipse(QRectF(10, 3.5, 3, 3));
     }},
    {"video",
     [](QPainter& p) {
         p.setPen(QPen(Qt::black, 1));
         p.setBrush(QColor(60, 60, 60));
         p.drawRoundedRect(QRectF(1, 4, 10, 8), 1.5, 1.5);
         p.drawPolygon(QPolygonF{{11, 8}, {15, 4.5}, {15, 11.5}});
         recordDot(p, QRectF(2.5, 5.5, 2.5, 2.5));
     }},
    {"internet", [](QPainter& p) { globe(p, QRectF(1, 1, 14, 14)); }},
    {"map", mapSheet},
    {"maponline", [](QPainter& p) { pin(p, kGreen); }},
    {"mapoffline",
     [](QPainter& p) {
         pin(p, kGrey);
         cross(p);
     }},
    {"tpa", [](QPainter& p) { stopwatch(p, Qt::white); }},
    {"tpa_note",
     [](QPainter& p) {
         page(p, QRectF(5, 3, 10, 12.5));
         // The scale applies to everything drawn afterwards, so the full-size page must come
         // first. The clock, at most 15.5 high, shrinks to about 10 and leaves the lower right of
         // the page in view.
         p.scale(0.65, 0.65);
         stopwatch(p, Qt::white);
     }},
    {"tpaexpired", [](QPainter& p) { stopwatch(p, QColor(255, 120, 110)); }},
    {"tpaclosedbyowner",
     [](QPainter& p) {
         stopwatch(p, Qt::white);
         tick(p);
     }},
    {"advancedtpa",
     [](QPainter& p) {
         stopwatch(p, QColor(200, 225, 255));
         dot(p, kBlue);
         // The plus has to follow the dot it is written on.
         glyph(p, QRectF(9.5, 9, 6, 6.5), QStringLiteral("+"), Qt::white);
     }},
    {"noresponse",
     [](QPainter& p) {
         person(p, QRectF(1, 1, 11, 14), kGrey);
         glyph(p, QRectF(8, 6, 8, 10), QStringLiteral("?"), kRed);
     }},
    {"takeownership", memberOrOwner},
    {"takeownershipsms",
     [](QPainter& p) {
         phone(p, QRectF(2, 1, 8, 14));
         // The tick reaches past the phone's right edge at x 10, so it lies partly on the
         // background.
         tick(p);
     }},
    {"declineownership", declined},
    {"sms", [](QPainter& p) { bubble(p, QRectF(1, 2, 14, 9)); }},
    {"smstophone",
     [](QPainter& p) {
         bubble(p, QRectF(1, 1, 10, 7));
         phone(p, QRectF(10, 6, 5.5, 9.5));
     }},
    {"smstonetwork",
     [](QPainter& p) {
         bubble(p, QRectF(1, 1, 10, 7));
         globe(p, QRectF(8, 8, 7.5, 7.5));
     }},
    {"originaldocument", [](QPainter& p) { page(p, QRectF(3, 1, 10, 14)); }},
    {"switch_responding",
     [](QPainter& p) {
         toggle(p, true, kGreen);
         tick(p);
     }},
    {"switch_notresponding",
     [](QPainter& p) {
         toggle(p, false, kGrey);
         cross(p);
     }},
    {"switch_on", [](QPainter& p) { toggle(p, true, kGreen); }},
    {"switch_off", [](QPainter& p) { toggle(p, false, kGrey); }},
    {"digital_switchon",
     [](QPainter& p) {
         p.setPen(QPen(kGreen, 2, Qt::SolidLine, Qt::RoundCap));
         p.setBrush(Qt::NoBrush);
         p.drawArc(QRectF(2, 2.5, 12, 12), 120 * 16, -240 * 16);
         p.drawLine(QPointF(8, 1), QPointF(8, 8));
     }},
    {"bat_low", [](QPainter& p) { battery(p, 0.2, kRed); }},
    {"bat_normal", [](QPainter& p) { battery(p, 1, kGreen); }},
    {"dac_supply_battery", [](QPainter& p) { battery(p, 1, kBlue); }},
    {"dac_supply_mains", plug},
    {"sos", [](QPainter& p) { disc(p, kRed, QStringLiteral("!")); }},
    {"mandown",
     [](QPainter& p) {
         p.setPen(QPen(kRed.darker(), 1));
         p.setBrush(kRed);
         p.drawEllipse(QRectF(1, 6, 4.5, 4.5));
         p.drawRoundedRect(QRectF(5.5, 6.5, 10, 3.5), 1.5, 1.5);
         p.setPen(QPen(Qt::black, 1.2));
         p.drawLine(QPointF(0.5, 12.5), QPointF(15.5, 12.5));
     }},

    {"open", openFolder},
    // The copy in front is in colour: a picture of greys alone looks the same when it is disabled.
    {"copy",
     [](QPainter& p) {
         page(p, QRectF(1, 1, 9, 11));
         page(p, QRectF(6, 4, 9, 11), kBlue, QColor(220, 235, 255));
     }},
    {"email", [](QPainter& p) { envelope(p, QRectF(1, 3, 14, 10)); }},
    {"print", printer},
    {"print_case", printer},
    {"print_case_list",
     [](QPainter& p) {
         printer(p);
         p.setPen(QPen(Qt::darkGray, 1));
         // The lines fall on the printed sheet, which printer() leaves between y 10 and 15.
         for (const qreal y : {12.0, 14.0})
             p.drawLine(QPointF(5, y), QPointF(11, y));
     }},
    {"case_deal", memberOrOwner},
    {"case_ignore", declined},
    {"case_close", closedCase},
    {"case_props",
     [](QPainter& p) {
         page(p, QRectF(1, 1, 10, 14));
         p.scale(0.5, 0.5);
         // This shift is counted in the halved units, because it follows the scale: a point x
         // lands at (x + 14) / 2, so 0 to 16 becomes 7 to 15. With the two calls swapped, the sign
         // would start at 14 and run out of the picture.
         p.translate(14, 14);
         information(p);
     }},
    {"settings", gear},
    {"idlemode", moon},
    {"autopopup",
     [](QPainter& p) {
         window(p);
         p.setPen(QPen(kRed, 1.6));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QRectF(6, 6.5, 7, 7));
         // The slash runs through the circle's centre at (9.5, 10), with its ends on the rim.
         p.drawLine(QPointF(7, 12.5), QPointF(12, 7.5));
     }},
    {"sip", [](QPainter& p) { handset(p, kGreen); }},
    {"odm",
     [](QPainter& p) {
         person(p, QRectF(1, 1, 11, 14), kUser);
         dot(p, kGreen);
     }},

    {"history_today",
     [](QPainter& p) {
         calendarLeaf(p, QRectF(0.5, 1.5, 15, 14));
         p.setPen(Qt::NoPen);
         p.setBrush(kBlue);
         p.drawRoundedRect(QRectF(4.5, 7, 7, 6.5), 1.5, 1.5);
     }},
    {"history_7", [](QPainter& p) { daysAgo(p, QStringLiteral("7")); }},
    {"history_14", [](QPainter& p) { daysAgo(p, QStringLiteral("14")); }},
    {"history_21", [](QPainter& p) { daysAgo(p, QStringLiteral("21")); }},
    {"history_28", [](QPainter& p) { daysAgo(p, QStringLiteral("28")); }},
    {"history_all",
     [](QPainter& p) {
         // Painted from the back, at the upper right, to the front, at the lower left: the leaves
         // start at (4.5, 1), (2.5, 3) and (0.5, 5).
         for (const qreal at : {4.5, 2.5, 0.5})
             calendarLeaf(p, QRectF(at, 5.5 - at, 11, 10));
     }},

    {"ptt_green", [](QPainter& p) { light(p, kGreen); }},
    {"ptt_red", [](QPainter& p) { light(p, kRed); }},
    {"ptt_grey", [](QPainter& p) { light(p, kGrey); }},

    {"new", newPage},
    {"autosign", signature},
    {"find", magnifier},
    {"silent",
     [](QPainter& p) {
         speakerBody(p);
         // The speaker's body ends at x 8 and the cross starts at 9.5, so it stands where the
         // sound waves would be.
         cross(p);
     }},
    {"idle", moon},
    {"manage", calendarDays},
    {"mouseleft", [](QPainter& p) { mouse(p, true); }},
    {"mouseright", [](QPainter& p) { mouse(p, false); }},
    {"highlite", highlitUser},
    {"remember", doorKey},
    {"speak", speaker},
    {"groups", group},
    {"mycontacts", addressCard},
    {"app_login", [](QPainter& p) { doorway(p, true); }},
    {"app_logout", [](QPainter& p) { doorway(p, false); }},
    {"Connect", [](QPainter& p) { plugAndSocket(p, true); }},
    {"Disconnect", [](QPainter& p) { plugAndSocket(p, false); }},
    {"lt", sessionTakenOver},
};

} // namespace

// Gives the icon for a key, painting it on the first request only. A key that is not in the table,
// or an empty one, gives a null QIcon, so a button simply shows no picture. The comparison is
// case-sensitive: "Connect" is found, "connect" is not.
QIcon consoleIcon(const QString& key, EventLog* log)
{
    // Both containers last as long as the program and are shared by all callers without a lock, so
    // calls belong on one thread.
    static QHash<QString, QIcon> made;
    static QSet<QString> reported;
    if (const auto found = made.constFind(key); found != made.cend())
        return *found;
    for (const Picture& picture : kPictures) {
        // The first matching row wins, so a second row with the same key would never be reached.
        if (key == QLatin1String(picture.key))
            return *made.insert(key, icon(picture.paint));
    }
    // Each unknown key is logged once, however often it is asked for. A call without a log does
    // not mark the key as reported, so a later call that has one still writes the line.
    if (log && !key.isEmpty() && !reported.contains(key)) {
        reported.insert(key);
        log->Writelog(QLatin1String("consoleIcon() no picture for key \"") + key + QLatin1Char('"'));
    }
    return QIcon();
}

// Gives the keys in table order, so new rows in kPictures appear here without a change.
QStringList consoleIconKeys()
{
    QStringList keys;
    keys.reserve(int(std::size(kPictures)));
    for (const Picture& picture : kPictures)
        keys << QLatin1String(picture.key);
    return keys;
}
