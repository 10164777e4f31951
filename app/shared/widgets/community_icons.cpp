/*
 * Draws each CommunityIcon as vector strokes and fills on the grid that glyph::beginGrid prepares
 * on the painter, and wraps that drawing for icons, pixmaps and a small widget. paintCommunityIcon
 * is the one drawing routine. communityIcon and communityPixmap pass it to the glyph helpers
 * through a closure, and CommunityIconView calls it from its paint event with its own rect. Shapes
 * are outlined by default; fill() adds a brush of the given colour for parts that must be solid,
 * and the painter state is restored on the way out.
 */
#include "shared/widgets/community_icons.h"

#include "shared/widgets/glyph_icons.h"
#include "shared/widgets/line_glyph.h"

#include <QPainter>
#include <QPainterPath>

namespace korvanta {

namespace {

glyph::Paint painterOf(CommunityIcon icon) {
    // The icon is captured by value, so the closure outlives this call and the glyph helpers
    // supply the box and colour when they paint.
    return [icon](QPainter& painter, const QRectF& box, const QColor& color) {
        paintCommunityIcon(painter, icon, box, color);
    };
}

}  // namespace

void paintCommunityIcon(QPainter& p, CommunityIcon icon, const QRectF& box, const QColor& color) {
    // Every case draws after this setup; the restore at the end, or the early one for the trophy,
    // undoes it.
    glyph::beginGrid(p, box, color);
    // The brush stays set for every later shape of the same case until it is cleared or the state
    // is restored, so a case calls this just before the shapes that must be solid.
    const auto fill = [&] {
        p.setBrush(color);
    };
    switch (icon) {
    case CommunityIcon::globe:
        // Coordinates are grid units, and the round shapes centre on (12, 12).
        p.drawEllipse(QPointF(12, 12), 9, 9);
        // A narrow ellipse of the same height draws the meridians.
        p.drawEllipse(QPointF(12, 12), 4, 9);
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        p.drawLine(QPointF(5, 7.5), QPointF(19, 7.5));
        p.drawLine(QPointF(5, 16.5), QPointF(19, 16.5));
        break;
    case CommunityIcon::flag: {
        p.drawLine(QPointF(5, 3), QPointF(5, 21));
        QPainterPath path;
        path.moveTo(5, 4);
        path.cubicTo(9, 2, 12, 6, 19, 4);
        path.lineTo(19, 13);
        path.cubicTo(12, 15, 9, 11, 5, 13);
        path.closeSubpath();
        // The brush is set after the pole line, which uses only the pen, so the banner alone comes
        // out filled.
        fill();
        p.drawPath(path);
        break;
    }
    case CommunityIcon::fuelPump:
        p.drawRoundedRect(QRectF(4, 3, 10, 18), 1.5, 1.5);
        fill();
        p.drawRect(QRectF(6.5, 5.5, 5, 4));
        // The brush is cleared so the hose and base after the filled window stay strokes only.
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(3, 21), QPointF(15, 21));
        p.drawPolyline(QPolygonF({QPointF(14, 9), QPointF(17, 9), QPointF(17, 17), QPointF(19.5, 17),
                                  QPointF(19.5, 7), QPointF(17, 4.5)}));
        break;
    case CommunityIcon::person:
        // The brush is set before the head, so both the head and the shoulders are solid.
        fill();
        p.drawEllipse(QPointF(12, 8), 4, 4);
        {
            QPainterPath body;
            body.moveTo(4, 21);
            // The curve bows up between the two bottom corners, and closing it draws a flat base.
            body.cubicTo(4, 15, 20, 15, 20, 21);
            body.closeSubpath();
            p.drawPath(body);
        }
        break;
    case CommunityIcon::chatBubble:
    case CommunityIcon::chatBubbleFilled: {
        QPainterPath path;
        path.addRoundedRect(QRectF(3, 4, 18, 13), 3, 3);
        path.moveTo(7, 17);
        path.lineTo(7, 21);
        path.lineTo(11.5, 17);
        // Only the filled variant gets a brush; both variants share the same outline.
        if (icon == CommunityIcon::chatBubbleFilled) fill();
        // simplified() merges the tail with the rounded rectangle into one outline, so no seam is
        // stroked where they overlap.
        p.drawPath(path.simplified());
        break;
    }
    case CommunityIcon::pin:
    case CommunityIcon::pinOutlined: {
        const QPainterPath head = glyph::pathThrough({{8, 3}, {16, 3}, {15, 10}, {18, 14}, {6, 14}, {9, 10}}, true);
        if (icon == CommunityIcon::pin) fill();
        p.drawPath(head);
        p.drawLine(QPointF(12, 14), QPointF(12, 21));
        break;
    }
    case CommunityIcon::eyeOff: {
        QPainterPath eye;
        eye.moveTo(2, 12);
        eye.quadTo(12, 2, 22, 12);
        eye.quadTo(12, 22, 2, 12);
        p.drawPath(eye);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        p.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    }
    case CommunityIcon::restore:
    case CommunityIcon::refresh: {
        // Qt arc angles are in sixteenths of a degree, counterclockwise from three o'clock. The
        // arc starts at 60° and sweeps 290°, leaving a 70° gap at the upper right where the
        // arrowhead sits.
        p.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 290 * 16);
        fill();
        p.drawPolygon(QPolygonF({QPointF(14, 2.5), QPointF(19, 4.5), QPointF(15, 8.5)}));
        if (icon == CommunityIcon::restore) {
            // The clock hands are drawn as strokes only, over the circular arrow.
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(QPolygonF({QPointF(12, 8), QPointF(12, 12), QPointF(15, 14)}));
        }
        break;
    }
    case CommunityIcon::search:
        glyph::drawMagnifier(p);
        break;
    case CommunityIcon::clear:
    case CommunityIcon::close:
        // clear and close share the same cross.
        glyph::drawCross(p);
        break;
    case CommunityIcon::send:
        fill();
        p.drawPolygon(QPolygonF({QPointF(3, 4), QPointF(21, 12), QPointF(3, 20), QPointF(5.5, 12)}));
        break;
    case CommunityIcon::hourglass:
        glyph::drawHourglass(p, 6);
        break;
    case CommunityIcon::cloudOff: {
        QPainterPath cloud;
        cloud.moveTo(7, 19);
        cloud.cubicTo(2, 19, 2, 12, 7, 12);
        cloud.cubicTo(7, 6, 16, 5, 17, 11);
        cloud.cubicTo(22, 11, 22, 19, 17, 19);
        cloud.closeSubpath();
        p.drawPath(cloud);
        // The slash runs across the whole grid, corner to corner.
        p.drawLine(QPointF(3, 3), QPointF(21, 21));
        break;
    }
    case CommunityIcon::sos:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 7), QPointF(12, 13));
        fill();
        // A small filled dot under the stroke; info and report build their dots the same way.
        p.drawEllipse(QPointF(12, 16.5), 1, 1);
        break;
    case CommunityIcon::bell: {
        QPainterPath bell = glyph::pathThrough({{5, 17}, {6.5, 15}, {6.5, 10}});
        bell.cubicTo(6.5, 3.5, 17.5, 3.5, 17.5, 10);
        bell.lineTo(17.5, 15);
        bell.lineTo(19, 17);
        bell.closeSubpath();
        p.drawPath(bell);
        // A lower half-circle below the rim: it starts at 180° and sweeps 180°.
        p.drawArc(QRectF(10, 17.5, 4, 4), 180 * 16, 180 * 16);
        break;
    }
    case CommunityIcon::lorry:
        p.drawRect(QRectF(2, 6, 12, 10));
        p.drawPolyline(QPolygonF({QPointF(14, 9), QPointF(18, 9), QPointF(21, 12.5), QPointF(21, 16), QPointF(14, 16)}));
        fill();
        p.drawEllipse(QPointF(6.5, 18), 2, 2);
        p.drawEllipse(QPointF(17, 18), 2, 2);
        break;
    case CommunityIcon::thumbUp:
        fill();
        p.drawRect(QRectF(3, 10, 3.5, 10));
        p.drawPolygon(QPolygonF({QPointF(9, 10), QPointF(13, 3), QPointF(15, 4), QPointF(14, 9),
                                 QPointF(20, 9), QPointF(21, 11), QPointF(18.5, 20), QPointF(9, 20)}));
        break;
    case CommunityIcon::trophy:
        // Restores now and returns instead of breaking, so the final restore does not run a second
        // time. paintGlyph then gets the caller's painter state, box and colour.
        p.restore();
        paintGlyph(p, Glyph::trophy, box, color);
        return;
    case CommunityIcon::info:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 11), QPointF(12, 17));
        fill();
        p.drawEllipse(QPointF(12, 7.5), 1, 1);
        break;
    case CommunityIcon::checkCircle:
        fill();
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        // The pen is replaced with a white one so the tick shows on the filled disc; the final
        // restore brings the previous pen back.
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(7.5, 12.5), QPointF(10.5, 15.5), QPointF(16.5, 9)}));
        break;
    case CommunityIcon::block:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        // The diagonal ends on the circle at 45°: 12 ± 6.4 lies at radius 6.4·√2 ≈ 9.
        p.drawLine(QPointF(5.6, 18.4), QPointF(18.4, 5.6));
        break;
    case CommunityIcon::article:
        p.drawRoundedRect(QRectF(4, 3, 16, 18), 2, 2);
        p.drawLine(QPointF(8, 8), QPointF(16, 8));
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
        p.drawLine(QPointF(8, 16), QPointF(13, 16));
        break;
    case CommunityIcon::reply:
        p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(3, 11), QPointF(9, 17)}));
        {
            QPainterPath tail;
            tail.moveTo(3, 11);
            tail.lineTo(14, 11);
            tail.cubicTo(19, 11, 21, 14, 21, 19);
            p.drawPath(tail);
        }
        break;
    case CommunityIcon::copy:
        p.drawRoundedRect(QRectF(8, 8, 12, 13), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(5, 16), QPointF(4, 16), QPointF(4, 3), QPointF(15, 3), QPointF(15, 5)}));
        break;
    case CommunityIcon::report:
        p.drawPolygon(QPolygonF({QPointF(12, 3), QPointF(21.5, 20), QPointF(2.5, 20)}));
        p.drawLine(QPointF(12, 9), QPointF(12, 14));
        fill();
        p.drawEllipse(QPointF(12, 17), 0.8, 0.8);
        break;
    case CommunityIcon::trash:
        p.drawLine(QPointF(4, 6), QPointF(20, 6));
        p.drawLine(QPointF(9, 6), QPointF(10, 3));
        p.drawLine(QPointF(10, 3), QPointF(14, 3));
        p.drawLine(QPointF(14, 3), QPointF(15, 6));
        p.drawPolygon(QPolygonF({QPointF(6, 6), QPointF(7, 21), QPointF(17, 21), QPointF(18, 6)}));
        break;
    case CommunityIcon::badge:
        fill();
        p.drawPolygon(QPolygonF({QPointF(12, 2), QPointF(14.5, 8.5), QPointF(21.5, 9), QPointF(16, 13.5),
                                 QPointF(18, 21), QPointF(12, 17), QPointF(6, 21), QPointF(8, 13.5),
                                 QPointF(2.5, 9), QPointF(9.5, 8.5)}));
        break;
    }
    // Pairs with beginGrid for every case except the trophy, which has already returned.
    p.restore();
}

QIcon communityIcon(CommunityIcon icon, const QColor& color) {
    return glyph::paintedIcon(painterOf(icon), color);
}

QPixmap communityPixmap(CommunityIcon icon, int size, const QColor& color, qreal devicePixelRatio) {
    return glyph::paintedPixmap(painterOf(icon), size, color, devicePixelRatio);
}

CommunityIconView::CommunityIconView(CommunityIcon icon, int size, QColor color, QWidget* parent)
    : QWidget(parent), icon_(icon), color_(color) {
    // A square of `size` on both sides; the icon is painted into the whole rect.
    setFixedSize(size, size);
    // Clicks pass through to the widget underneath, such as the sheet action button that holds the
    // icon.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CommunityIconView::setIcon(CommunityIcon icon, QColor color) {
    icon_ = icon;
    color_ = color;
    // Schedules a repaint with the new icon and colour.
    update();
}

void CommunityIconView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCommunityIcon(painter, icon_, rect(), color_);
}

}  // namespace korvanta
