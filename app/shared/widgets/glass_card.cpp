/*
 * Paints the frosted cards. The rounded pane is filled first with the frost tint, then with the
 * white layer (a flat colour in GlassCard, a diagonal gradient in GlassCardV2), and finally
 * stroked with a 1-point border. The card's own vertical layout holds the single child inside the
 * padding, and setChild swaps that child through replaceLayoutChild.
 */
#include "shared/widgets/glass_card.h"

#include "shared/widgets/layout_child.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace korvanta {

namespace {

// Plain white with its alpha set as a fraction from 0 to 1; used for the V2 gradient stops and
// border.
QColor whiteAt(double opacity) {
    QColor c = Qt::white;
    c.setAlphaF(float(opacity));
    return c;
}

}  // namespace

GlassCard::GlassCard(QWidget* child, QMargins padding, double radius, QWidget* parent)
    : QWidget(parent), padding_(padding), radius_(radius) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding_);
    // Spacing 0: the layout holds one child, so only the padding margins decide where it sits.
    layout->setSpacing(0);
    setChild(child);
}

void GlassCard::setChild(QWidget* child) {
    replaceLayoutChild(*this, child_, child);
}

QColor GlassCard::fillColor() { return QColor::fromRgba(0x14FFFFFF); }
QColor GlassCard::borderColor() { return QColor::fromRgba(0x33FFFFFF); }
QColor GlassCard::frostColor() { return QColor::fromRgba(0x8C121316); }

void GlassCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1-point border is drawn on the half-pixel line inside the edge.
    paintPane(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void GlassCard::paintPane(QPainter& painter, const QRectF& pane) {
    QPainterPath shape;
    shape.addRoundedRect(pane, radius_, radius_);
    // Order matters: the frost tint goes down first so the white layer lies on top of it, and the
    // stroke comes last so the fills do not cover the border.
    painter.fillPath(shape, frostColor());
    painter.fillPath(shape, fillColor());
    painter.strokePath(shape, QPen(borderColor(), 1.0));
}

GlassCardV2::GlassCardV2(QWidget* child, QMargins padding, double radius, QWidget* parent)
    : GlassCard(child, padding, radius, parent) {}

QColor GlassCardV2::gradientStart() { return whiteAt(0.12); }
QColor GlassCardV2::gradientEnd() { return whiteAt(0.08); }
QColor GlassCardV2::borderColorV2() { return whiteAt(0.22); }

void GlassCardV2::paintPane(QPainter& painter, const QRectF& pane) {
    QPainterPath shape;
    shape.addRoundedRect(pane, radius(), radius());
    painter.fillPath(shape, frostColor());
    // The gradient runs from corner to corner of the pane, so its angle follows the card's aspect
    // ratio.
    QLinearGradient sheen(pane.topLeft(), pane.bottomRight());
    sheen.setColorAt(0.0, gradientStart());
    sheen.setColorAt(1.0, gradientEnd());
    painter.fillPath(shape, sheen);
    painter.strokePath(shape, QPen(borderColorV2(), 1.0));
}

}  // namespace korvanta
