/*
 * Draws the wallet's line icons and names them. paintLoyaltyIcon draws each icon as strokes and
 * paths in a fixed coordinate range of about 0 to 24, after glyph::beginGrid has prepared the
 * painter for the target box. loyaltyIcon wraps that painter in glyph::paintedIcon to build a
 * QIcon. loyaltyIconName gives each enumerator a fixed string, which widgets store as a property
 * so the icon can be checked.
 */
#include "features/loyalty/presentation/widgets/loyalty_icons.h"

#include "shared/widgets/line_glyph.h"

#include <QPainter>
#include <QPainterPath>

#include <tuple>

namespace korvanta {

namespace {

// Every case ends with break rather than return, so control always reaches the closing restore,
// which undoes the painter state set up for this icon.
void paintLoyaltyIcon(QPainter& painter, LoyaltyIcon icon, const QRectF& box, const QColor& color) {
    glyph::beginGrid(painter, box, color);
    switch (icon) {
    case LoyaltyIcon::flashOn:
    case LoyaltyIcon::flashOff:
        // On and off share one bolt outline. Only the "on" bolt gets a brush, so it is filled; the
        // "off" bolt stays an outline with a slash across it.
        if (icon == LoyaltyIcon::flashOn) painter.setBrush(color);
        painter.drawPath(glyph::pathThrough({{13, 2}, {5, 13}, {11, 13}, {10, 22}, {19, 10}, {13, 10}}, true));
        if (icon == LoyaltyIcon::flashOff) painter.drawLine(QPointF(3, 3), QPointF(21, 21));
        break;
    case LoyaltyIcon::qrScanner:
        // Each tuple is a corner plus the signs that point inward. For example, (21, 3, -1, 1)
        // draws from (21, 3) left to (16, 3) and down to (21, 8), giving four L-shaped corners of
        // a viewfinder.
        for (const auto& [x, y, dx, dy] : {std::tuple{3, 3, 1, 1}, {21, 3, -1, 1}, {3, 21, 1, -1}, {21, 21, -1, -1}}) {
            painter.drawLine(QPointF(x, y), QPointF(x + 5 * dx, y));
            painter.drawLine(QPointF(x, y), QPointF(x, y + 5 * dy));
        }
        // The horizontal line across the middle, at y 12, marks the scan line inside the corners.
        painter.drawLine(QPointF(6, 12), QPointF(18, 12));
        break;
    case LoyaltyIcon::editNote:
        painter.drawLine(QPointF(4, 6), QPointF(14, 6));
        painter.drawLine(QPointF(4, 11), QPointF(14, 11));
        painter.drawLine(QPointF(4, 16), QPointF(9, 16));
        // A pencil stroke drawn diagonally over the short last text line, with a short tip added
        // at its lower end.
        painter.drawLine(QPointF(12, 20), QPointF(20, 12));
        painter.drawLine(QPointF(12, 20), QPointF(11, 21));
        break;
    case LoyaltyIcon::addCard:
        painter.drawRoundedRect(QRectF(2, 5, 16, 12), 2, 2);
        painter.drawLine(QPointF(2, 9), QPointF(18, 9));
        // A plus centred at (20, 18) overlaps the card's lower right corner.
        painter.drawLine(QPointF(20, 14), QPointF(20, 22));
        painter.drawLine(QPointF(16, 18), QPointF(24, 18));
        break;
    case LoyaltyIcon::add:
        glyph::drawPlus(painter);
        break;
    case LoyaltyIcon::check:
        painter.drawEllipse(QPointF(12, 12), 10, 10);
        painter.drawPolyline(QPolygonF({QPointF(7, 12.5), QPointF(10.5, 16), QPointF(17, 9)}));
        break;
    }
    painter.restore();
}

}  // namespace

QIcon loyaltyIcon(LoyaltyIcon icon, const QColor& color) {
    return glyph::paintedIcon(
        [icon](QPainter& painter, const QRectF& box, const QColor& tint) { paintLoyaltyIcon(painter, icon, box, tint); },
        color, 0.4);
}

QString loyaltyIconName(LoyaltyIcon icon) {
    switch (icon) {
    case LoyaltyIcon::flashOn: return QStringLiteral("flash_on");
    case LoyaltyIcon::flashOff: return QStringLiteral("flash_off");
    case LoyaltyIcon::qrScanner: return QStringLiteral("qr_code_scanner");
    case LoyaltyIcon::editNote: return QStringLiteral("edit_note");
    case LoyaltyIcon::addCard: return QStringLiteral("add_card");
    case LoyaltyIcon::add: return QStringLiteral("add");
    case LoyaltyIcon::check: return QStringLiteral("check_circle");
    }
    // Each enumerator returns inside the switch. This empty string is reached only for a value
    // outside the enum.
    return {};
}

}  // namespace korvanta
