/*
 * Supplies the shared set-up for line drawings and wraps any Paint function in a QIcon engine, or
 * renders it once into a pixmap. A drawing calls beginGrid, strokes in 24-unit coordinates and
 * restores the painter. The engine calls the Paint function again for whatever rect Qt asks for.
 */
#include "shared/widgets/line_glyph.h"

#include "shared/widgets/glyph_icons.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <utility>

namespace korvanta::glyph {

namespace {

class PaintedIconEngine : public VectorIconEngine {
public:
    PaintedIconEngine(Paint paint, QColor color, qreal disabledOpacity)
        : paint_(std::move(paint)), color_(color), disabledOpacity_(disabledOpacity) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor color = color_;
        // Only a disabled icon with an opacity below 1 is dimmed: an opaque colour with
        // disabledOpacity 0.4 is drawn at alpha 0.4. The stored colour is left unchanged.
        if (mode == QIcon::Disabled && disabledOpacity_ < 1.0) color.setAlphaF(color.alphaF() * disabledOpacity_);
        paint_(*painter, QRectF(rect), color);
    }
    QIconEngine* clone() const override { return new PaintedIconEngine(paint_, color_, disabledOpacity_); }

private:
    Paint paint_;
    QColor color_;
    qreal disabledOpacity_;
};

}  // namespace

void beginGrid(QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The grid is square and fits the shorter side. A 40x30 box gives side 30, an origin 5 pixels
    // in from the left edge and a scale of 1.25, so the 2-unit pen strokes 2.5 pixels wide.
    const qreal side = std::min(box.width(), box.height());
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / 24.0, side / 24.0);
    painter.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
}

QPainterPath pathThrough(std::initializer_list<QPointF> points, bool closed) {
    QPainterPath path;
    for (const QPointF& point : points) {
        // The first point starts the subpath and every later one extends it; an empty list yields
        // an empty path.
        if (path.elementCount() == 0) {
            path.moveTo(point);
        } else {
            path.lineTo(point);
        }
    }
    if (closed) path.closeSubpath();
    return path;
}

void drawCross(QPainter& painter) {
    painter.drawLine(QPointF(6, 6), QPointF(18, 18));
    painter.drawLine(QPointF(18, 6), QPointF(6, 18));
}

void drawPlus(QPainter& painter) {
    painter.drawLine(QPointF(12, 5), QPointF(12, 19));
    painter.drawLine(QPointF(5, 12), QPointF(19, 12));
}

void drawMagnifier(QPainter& painter) {
    painter.drawEllipse(QPointF(10, 10), 6, 6);
    painter.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
}

void drawHourglass(QPainter& painter, qreal capLeft) {
    // With capLeft 5 the caps run from 5 to 19. The two side polylines meet at the centre (12,
    // 12).
    painter.drawLine(QPointF(capLeft, 3), QPointF(24 - capLeft, 3));
    painter.drawLine(QPointF(capLeft, 21), QPointF(24 - capLeft, 21));
    painter.drawPolyline(QPolygonF({QPointF(7, 3), QPointF(7, 7), QPointF(12, 12), QPointF(7, 17), QPointF(7, 21)}));
    painter.drawPolyline(QPolygonF({QPointF(17, 3), QPointF(17, 7), QPointF(12, 12), QPointF(17, 17), QPointF(17, 21)}));
}

QIcon paintedIcon(Paint paint, const QColor& color, qreal disabledOpacity) {
    return QIcon(new PaintedIconEngine(std::move(paint), color, disabledOpacity));
}

QPixmap paintedPixmap(const Paint& paint, int size, const QColor& color, qreal devicePixelRatio) {
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // No render hint is set here; a drawing that calls beginGrid turns antialiasing on itself.
    paint(painter, QRectF(0, 0, size, size), color);
    return pixmap;
}

}  // namespace korvanta::glyph
