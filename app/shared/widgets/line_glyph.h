// The drawing kit of the features' own line icons (chat, feed, road, wallet, OBD): every set
// draws on a 24-unit square with a round 2-unit pen. Here are the set-up, the path helpers,
// the strokes several sets draw alike, and the icon engine all the sets hand their drawing to.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPainterPath>
#include <QPixmap>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <initializer_list>

class QPainter;

namespace korvanta::glyph {

// Draws one symbol filling `box` (a square symbol is centred in it) in `color`.
using Paint = std::function<void(QPainter& painter, const QRectF& box, const QColor& color)>;

// Saves `painter` and sets it to draw on a 24-unit square centred in `box`: antialiased, a
// round 2-unit pen of `color`, no brush. The caller restores.
void beginGrid(QPainter& painter, const QRectF& box, const QColor& color);

// The path through `points` in order; `closed` joins the last to the first.
QPainterPath pathThrough(std::initializer_list<QPointF> points, bool closed = false);

// Strokes drawn alike by several sets, in the painter's current pen (24-unit grid).
void drawCross(QPainter& painter);      // close / clear: two diagonals from 6 to 18
void drawPlus(QPainter& painter);       // add: the arms from 5 to 19
void drawMagnifier(QPainter& painter);  // search: a lens of radius 6 at (10, 10) and its handle
// The hourglass frame: caps from capLeft to 24 - capLeft at the top and bottom, and its sides.
void drawHourglass(QPainter& painter, qreal capLeft);

// An icon drawn afresh by `paint` at every size. A disabled icon is drawn with the colour's
// alpha times `disabledOpacity` (1: drawn as when enabled).
QIcon paintedIcon(Paint paint, const QColor& color, qreal disabledOpacity = 1.0);

// The drawing at size x size logical pixels on a transparent ground.
QPixmap paintedPixmap(const Paint& paint, int size, const QColor& color, qreal devicePixelRatio = 1.0);

}  // namespace korvanta::glyph
