/*
 * Draws each FeedIcon as strokes and fills on a small grid, with points between 0 and 24, after
 * glyph::beginGrid prepares the painter for the box and colour. paintFeedIcon is the single
 * drawing routine: feedIcon wraps it in a painted QIcon for buttons, and FeedIconView calls it
 * from paintEvent over its whole rect. A change to one shape therefore shows everywhere. Several
 * enum values share a case and differ only by a flip, a fill or an extra stroke.
 */
#include "features/feed/presentation/widgets/feed_icons.h"

#include "shared/widgets/line_glyph.h"

#include <QPainter>
#include <QPainterPath>

namespace korvanta {

void paintFeedIcon(QPainter& p, FeedIcon icon, const QRectF& box, const QColor& color) {
    glyph::beginGrid(p, box, color);
    // Switches to a solid fill with no outline; it stays in effect for the rest of the case, so
    // every shape drawn after it is filled.
    const auto fill = [&p, &color] { p.setBrush(color); p.setPen(Qt::NoPen); };
    switch (icon) {
    // pump and station draw the same pump glyph.
    case FeedIcon::pump:
    case FeedIcon::station:
        p.drawRoundedRect(QRectF(4, 3, 10, 18), 1.5, 1.5);
        p.drawLine(QPointF(4, 10), QPointF(14, 10));
        p.drawPolyline(QPolygonF({QPointF(14, 8), QPointF(18, 10), QPointF(18, 17), QPointF(20, 17), QPointF(20, 7),
                                  QPointF(17, 4)}));
        break;
    case FeedIcon::chevron:
        p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(15, 12), QPointF(9, 18)}));
        break;
    case FeedIcon::city:
        p.drawRect(QRectF(3, 9, 7, 12));
        p.drawRect(QRectF(10, 4, 11, 17));
        p.drawLine(QPointF(14, 8), QPointF(17, 8));
        p.drawLine(QPointF(14, 12), QPointF(17, 12));
        break;
    case FeedIcon::flag:
        p.drawLine(QPointF(5, 3), QPointF(5, 21));
        fill();
        // The filled flag starts at x 6, beside the pole, while the outline version starts at x 5
        // and shares the pole's stroke.
        p.drawPolygon(QPolygonF({QPointF(6, 4), QPointF(19, 4), QPointF(16, 8), QPointF(19, 12), QPointF(6, 12)}));
        break;
    case FeedIcon::flagOutline:
        p.drawLine(QPointF(5, 3), QPointF(5, 21));
        p.drawPolygon(QPolygonF({QPointF(5, 4), QPointF(19, 4), QPointF(16, 8), QPointF(19, 12), QPointF(5, 12)}));
        break;
    case FeedIcon::nearMe:
        fill();
        p.drawPolygon(QPolygonF({QPointF(21, 3), QPointF(3, 10.5), QPointF(10.5, 13.5), QPointF(13.5, 21)}));
        break;
    case FeedIcon::dot:
        fill();
        p.drawEllipse(QRectF(4, 4, 16, 16));
        break;
    case FeedIcon::drop: {
        QPainterPath path(QPointF(12, 2));
        path.cubicTo(QPointF(12, 2), QPointF(4, 11), QPointF(4, 15));
        // With start 180 and a positive sweep of 180, the arc runs from the left through the
        // bottom of the circle centred at (12, 15) to its right side, forming the drop's round
        // base.
        path.arcTo(QRectF(4, 7, 16, 16), 180, 180);
        path.cubicTo(QPointF(20, 11), QPointF(12, 2), QPointF(12, 2));
        fill();
        p.drawPath(path);
        break;
    }
    case FeedIcon::clock:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawPolyline(QPolygonF({QPointF(12, 7), QPointF(12, 12), QPointF(15.5, 14)}));
        break;
    case FeedIcon::thumbUp:
    case FeedIcon::thumbDown: {
        // The flip maps y to 24 − y, so the thumb's tip at y 3 lands at y 21 and one polygon
        // serves both icons.
        if (icon == FeedIcon::thumbDown) {
            p.translate(0, 24);
            p.scale(1, -1);
        }
        p.drawRect(QRectF(2.5, 10, 4, 10.5));
        p.drawPolygon(QPolygonF({QPointF(8, 10), QPointF(12, 3), QPointF(14, 4), QPointF(13.5, 9), QPointF(20, 9),
                                 QPointF(21, 11), QPointF(19, 20.5), QPointF(8, 20.5)}));
        break;
    }
    case FeedIcon::bubble:
    case FeedIcon::forum:
        p.drawPolygon(QPolygonF({QPointF(3, 4), QPointF(21, 4), QPointF(21, 16), QPointF(9, 16), QPointF(4, 20),
                                 QPointF(4, 16), QPointF(3, 16)}));
        // forum is the bubble outline with two text lines inside.
        if (icon == FeedIcon::forum) {
            p.drawLine(QPointF(7, 9), QPointF(17, 9));
            p.drawLine(QPointF(7, 12), QPointF(14, 12));
        }
        break;
    case FeedIcon::more:
        fill();
        for (qreal x : {5.0, 12.0, 19.0}) p.drawEllipse(QPointF(x, 12), 2, 2);
        break;
    case FeedIcon::verified:
    case FeedIcon::checkCircle:
        fill();
        p.drawEllipse(QRectF(2, 2, 20, 20));
        // The tick is drawn with its own pen over the filled disc: white for verified, black for
        // checkCircle.
        p.setPen(QPen(QColor(icon == FeedIcon::verified ? Qt::white : Qt::black), 2.2, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(7, 12.5), QPointF(10.5, 16), QPointF(17, 8.5)}));
        break;
    case FeedIcon::cancelCircle:
        fill();
        p.drawEllipse(QRectF(2, 2, 20, 20));
        p.setPen(QPen(Qt::black, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 8), QPointF(16, 16));
        p.drawLine(QPointF(16, 8), QPointF(8, 16));
        break;
    case FeedIcon::hourglass:
        glyph::drawHourglass(p, 5);
        fill();
        p.drawPolygon(QPolygonF({QPointF(8, 5), QPointF(16, 5), QPointF(12, 9)}));
        break;
    case FeedIcon::brokenImage:
        p.drawPolyline(QPolygonF({QPointF(3, 12), QPointF(3, 3), QPointF(21, 3), QPointF(21, 10)}));
        p.drawPolyline(QPolygonF({QPointF(21, 14), QPointF(21, 21), QPointF(3, 21), QPointF(3, 16)}));
        p.drawPolyline(QPolygonF({QPointF(3, 14), QPointF(9, 10), QPointF(13, 14), QPointF(21, 11)}));
        break;
    case FeedIcon::close:
        glyph::drawCross(p);
        break;
    case FeedIcon::info:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawLine(QPointF(12, 11), QPointF(12, 17));
        fill();
        p.drawEllipse(QPointF(12, 7.5), 1.3, 1.3);
        break;
    case FeedIcon::cloudOff: {
        QPainterPath cloud;
        cloud.moveTo(7, 19);
        cloud.arcTo(QRectF(2, 11, 8, 8), 270, -180);
        cloud.arcTo(QRectF(6, 5, 11, 11), 160, -140);
        cloud.arcTo(QRectF(14, 10, 8, 9), 90, -180);
        cloud.closeSubpath();
        p.drawPath(cloud);
        p.drawLine(QPointF(3, 3), QPointF(21, 21));
        break;
    }
    case FeedIcon::pin: {
        QPainterPath path(QPointF(12, 22));
        path.cubicTo(QPointF(12, 22), QPointF(4, 14), QPointF(4, 9));
        // From the left side the negative sweep runs clockwise over the top of the circle centred
        // at (12, 9), and the two curves meet at the tip (12, 22).
        path.arcTo(QRectF(4, 1, 16, 16), 180, -180);
        path.cubicTo(QPointF(20, 14), QPointF(12, 22), QPointF(12, 22));
        fill();
        p.drawPath(path);
        // A translucent black disc over the fill darkens the pin's centre instead of cutting a
        // hole.
        p.setBrush(QColor(0, 0, 0, 160));
        p.drawEllipse(QPointF(12, 9), 3, 3);
        break;
    }
    case FeedIcon::search:
        p.drawEllipse(QRectF(3, 3, 13, 13));
        p.drawLine(QPointF(14.5, 14.5), QPointF(21, 21));
        break;
    case FeedIcon::sos:
        p.drawEllipse(QRectF(2, 2, 20, 20));
        p.setFont(QFont(QStringLiteral("sans-serif"), 6, QFont::Bold));
        p.drawText(QRectF(2, 2, 20, 20), Qt::AlignCenter, QStringLiteral("SOS"));
        break;
    case FeedIcon::refresh:
        // Angles are in sixteenths of a degree: the arc starts at 60° and sweeps 280°, leaving an
        // 80° gap where the filled arrowhead sits.
        p.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 280 * 16);
        fill();
        p.drawPolygon(QPolygonF({QPointF(15, 2), QPointF(21, 6), QPointF(15, 9)}));
        break;
    case FeedIcon::copy:
        p.drawRoundedRect(QRectF(8, 8, 13, 13), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(5, 16), QPointF(3, 16), QPointF(3, 3), QPointF(16, 3), QPointF(16, 5)}));
        break;
    case FeedIcon::map:
        p.drawPolygon(QPolygonF({QPointF(3, 6), QPointF(9, 3), QPointF(15, 6), QPointF(21, 3), QPointF(21, 18),
                                 QPointF(15, 21), QPointF(9, 18), QPointF(3, 21)}));
        p.drawLine(QPointF(9, 3), QPointF(9, 18));
        p.drawLine(QPointF(15, 6), QPointF(15, 21));
        break;
    case FeedIcon::lock:
        p.drawRoundedRect(QRectF(4, 10, 16, 11), 2, 2);
        // The top half of the 10 by 12 rectangle forms the shackle; the two short lines join its
        // ends at y 9 to the body at y 10.
        p.drawArc(QRectF(7, 3, 10, 12), 0, 180 * 16);
        p.drawLine(QPointF(7, 9), QPointF(7, 10));
        p.drawLine(QPointF(17, 9), QPointF(17, 10));
        break;
    }
    // Every case, thumbDown's transform included, ends at this single restore.
    p.restore();
}

// Captures the icon by value so the QIcon can repaint it later at whatever size and tint it asks
// for.
QIcon feedIcon(FeedIcon icon, const QColor& color) {
    // A disabled button shows its icon at 38 % of the colour.
    return glyph::paintedIcon(
        [icon](QPainter& painter, const QRectF& box, const QColor& tint) { paintFeedIcon(painter, icon, box, tint); },
        color, 0.38);
}

FeedIconView::FeedIconView(FeedIcon icon, int size, const QColor& color, QWidget* parent)
    : QWidget(parent), icon_(icon), color_(color) {
    // The widget is square and fixed, so the icon's box is always size by size.
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void FeedIconView::setColor(const QColor& color) {
    // Repaints only on a real change, so setting the same colour or icon costs nothing.
    if (color_ != color) {
        color_ = color;
        update();
    }
}

void FeedIconView::setIcon(FeedIcon icon) {
    if (icon_ != icon) {
        icon_ = icon;
        update();
    }
}

void FeedIconView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintFeedIcon(painter, icon_, rect(), color_);
}

}  // namespace korvanta
