#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

#include <functional>

class QPainter;
class QString;

// Small pictures painted in code for the grids, trees and toolbars: there is no artwork to ship.
// A picture is drawn on a 16 by 16 canvas and kept at 16, 24 and 32 pixels, so a toolbar's larger
// buttons get sharp edges instead of a blown-up small picture.
namespace painted {

inline constexpr int kCanvas = 16;

QIcon icon(const std::function<void(QPainter&)>& paint);

// A sheet of paper with lines of text, grey on white unless told.
void page(QPainter& p, const QRectF& r, const QColor& ink = Qt::darkGray, const QColor& paper = Qt::white);
// A mobile phone with its screen.
void phone(QPainter& p, const QRectF& r);
// A green arrow across the canvas, pointing right or left.
void arrow(QPainter& p, bool right);
// A square of one colour with a darker edge.
void square(QPainter& p, const QColor& colour);
// A letter envelope.
void envelope(QPainter& p, const QRectF& r);
// A blue "i" in a ring.
void information(QPainter& p);
// Head and shoulders of a person.
void person(QPainter& p, const QRectF& r, const QColor& colour);
// Two people, one behind the other.
void group(QPainter& p);
// A closed folder in a colour.
void folder(QPainter& p, const QColor& colour);
// A bold character centred in r, as large as r allows.
void glyph(QPainter& p, const QRectF& r, const QString& text, const QColor& colour);

} // namespace painted
