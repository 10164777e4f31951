#include "features/loyalty/presentation/widgets/loyalty_icons.h"

#include "shared/widgets/glyph_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace korvanta {

namespace {

class LoyaltyIconEngine : public VectorIconEngine {
public:
    LoyaltyIconEngine(LoyaltyIcon icon, QColor color) : icon_(icon), color_(color) {}
    QIconEngine* clone() const override { return new LoyaltyIconEngine(icon_, color_); }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        beginOutlineGlyph(painter, rect, mode, color_);
        QColor color = painter->pen().color();
        switch (icon_) {
        case LoyaltyIcon::flashOn:
        case LoyaltyIcon::flashOff: {
            QPainterPath bolt;
            bolt.moveTo(13, 2);
            bolt.lineTo(5, 13);
            bolt.lineTo(11, 13);
            bolt.lineTo(10, 22);
            bolt.lineTo(19, 10);
            bolt.lineTo(13, 10);
            bolt.closeSubpath();
            if (icon_ == LoyaltyIcon::flashOn) painter->setBrush(color);
            painter->drawPath(bolt);
            if (icon_ == LoyaltyIcon::flashOff) painter->drawLine(QPointF(3, 3), QPointF(21, 21));
            break;
        }
        case LoyaltyIcon::qrScanner: {
            for (const auto& [x, y, dx, dy] : {std::tuple{3, 3, 1, 1}, {21, 3, -1, 1}, {3, 21, 1, -1}, {21, 21, -1, -1}}) {
                painter->drawLine(QPointF(x, y), QPointF(x + 5 * dx, y));
                painter->drawLine(QPointF(x, y), QPointF(x, y + 5 * dy));
            }
            painter->drawLine(QPointF(6, 12), QPointF(18, 12));
            break;
        }
        case LoyaltyIcon::editNote: {
            painter->drawLine(QPointF(4, 6), QPointF(14, 6));
            painter->drawLine(QPointF(4, 11), QPointF(14, 11));
            painter->drawLine(QPointF(4, 16), QPointF(9, 16));
            painter->drawLine(QPointF(12, 20), QPointF(20, 12));
            painter->drawLine(QPointF(12, 20), QPointF(11, 21));
            break;
        }
        case LoyaltyIcon::addCard: {
            painter->drawRoundedRect(QRectF(2, 5, 16, 12), 2, 2);
            painter->drawLine(QPointF(2, 9), QPointF(18, 9));
            painter->drawLine(QPointF(20, 14), QPointF(20, 22));
            painter->drawLine(QPointF(16, 18), QPointF(24, 18));
            break;
        }
        case LoyaltyIcon::add:
            painter->drawLine(QPointF(12, 5), QPointF(12, 19));
            painter->drawLine(QPointF(5, 12), QPointF(19, 12));
            break;
        case LoyaltyIcon::check:
            painter->drawEllipse(QPointF(12, 12), 10, 10);
            painter->drawPolyline(QPolygonF({QPointF(7, 12.5), QPointF(10.5, 16), QPointF(17, 9)}));
            break;
        }
        painter->restore();
    }

private:
    LoyaltyIcon icon_;
    QColor color_;
};

}  // namespace

QIcon loyaltyIcon(LoyaltyIcon icon, const QColor& color) {
    return QIcon(new LoyaltyIconEngine(icon, color));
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
    return {};
}

}  // namespace korvanta
