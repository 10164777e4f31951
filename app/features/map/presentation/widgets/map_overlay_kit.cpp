/*
 * Shared helpers for the map overlays: vector icons painted at double resolution, look-state
 * switching that refreshes a widget and all its descendants, plain-text labels, round icon buttons
 * and a small spinning arc. Overlay widgets call setMapLookState from their render methods, and it
 * does nothing when the state has not changed.
 */
#include "features/map/presentation/widgets/map_overlay_kit.h"

#include "core/theme/app_theme.h"
#include "shared/widgets/kit_style.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace korvanta {

QIcon mapIcon(MapIcon kind, const QColor& color, int size) {
    // The pixmap has twice the logical size and a device pixel ratio of 2, so drawing uses logical
    // coordinates from 0 to size yet stays sharp on dense screens: size 14 gives a 28×28 pixmap.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    // The stroke grows with the size but never drops below 1.5: size 14 gives 1.27, raised to 1.5,
    // and size 22 gives 2.
    QPen pen(color, std::max(1.5, s / 11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF c(s / 2, s / 2);
    switch (kind) {
    case MapIcon::search:
    case MapIcon::explore:
        // Explore draws a globe (outline, equator and a narrow meridian ellipse); search draws a
        // lens and its handle.
        if (kind == MapIcon::explore) {
            p.drawEllipse(c, s * 0.42, s * 0.42);
            p.drawLine(QPointF(s * 0.08, s / 2), QPointF(s * 0.92, s / 2));
            p.drawEllipse(c, s * 0.18, s * 0.42);
        } else {
            p.drawEllipse(QPointF(s * 0.42, s * 0.42), s * 0.28, s * 0.28);
            p.drawLine(QPointF(s * 0.62, s * 0.62), QPointF(s * 0.88, s * 0.88));
        }
        break;
    case MapIcon::close:
        p.drawLine(QPointF(s * 0.25, s * 0.25), QPointF(s * 0.75, s * 0.75));
        p.drawLine(QPointF(s * 0.75, s * 0.25), QPointF(s * 0.25, s * 0.75));
        break;
    case MapIcon::forum: {
        // The back bubble is filled and the front one only outlined over it.
        p.setBrush(color);
        p.drawRoundedRect(QRectF(s * 0.1, s * 0.15, s * 0.55, s * 0.42), s * 0.08, s * 0.08);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(s * 0.35, s * 0.38, s * 0.55, s * 0.42), s * 0.08, s * 0.08);
        break;
    }
    case MapIcon::car: {
        p.setBrush(color);
        QPainterPath body;
        body.addRoundedRect(QRectF(s * 0.1, s * 0.45, s * 0.8, s * 0.3), s * 0.08, s * 0.08);
        p.drawPath(body);
        p.drawRoundedRect(QRectF(s * 0.25, s * 0.25, s * 0.5, s * 0.25), s * 0.08, s * 0.08);
        // The wheels are filled black with no pen, over the body.
        p.setBrush(Qt::black);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(s * 0.3, s * 0.78), s * 0.09, s * 0.09);
        p.drawEllipse(QPointF(s * 0.7, s * 0.78), s * 0.09, s * 0.09);
        break;
    }
    case MapIcon::myLocation:
    case MapIcon::locationOff:
        p.drawEllipse(c, s * 0.3, s * 0.3);
        p.drawLine(QPointF(s / 2, s * 0.05), QPointF(s / 2, s * 0.2));
        p.drawLine(QPointF(s / 2, s * 0.8), QPointF(s / 2, s * 0.95));
        p.drawLine(QPointF(s * 0.05, s / 2), QPointF(s * 0.2, s / 2));
        p.drawLine(QPointF(s * 0.8, s / 2), QPointF(s * 0.95, s / 2));
        // Both share the crosshair; my location adds a filled centre dot, location off a diagonal
        // slash.
        if (kind == MapIcon::myLocation) {
            p.setBrush(color);
            p.drawEllipse(c, s * 0.12, s * 0.12);
        } else {
            p.drawLine(QPointF(s * 0.12, s * 0.12), QPointF(s * 0.88, s * 0.88));
        }
        break;
    case MapIcon::themeAuto:
        p.drawEllipse(c, s * 0.3, s * 0.3);
        p.setBrush(color);
        // Angles are in sixteenths of a degree: the pie starts at the top (90°) and sweeps 180°
        // counter-clockwise, filling the left half.
        p.drawPie(QRectF(s * 0.2, s * 0.2, s * 0.6, s * 0.6), 90 * 16, 180 * 16);
        break;
    case MapIcon::themeNight: {
        QPainterPath moon;
        moon.addEllipse(c, s * 0.34, s * 0.34);
        QPainterPath cut;
        cut.addEllipse(QPointF(s * 0.66, s * 0.36), s * 0.28, s * 0.28);
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        // Subtracting a smaller offset circle from the disc leaves a crescent.
        p.drawPath(moon.subtracted(cut));
        break;
    }
    case MapIcon::city:
        p.drawRect(QRectF(s * 0.15, s * 0.4, s * 0.3, s * 0.5));
        p.drawRect(QRectF(s * 0.45, s * 0.15, s * 0.4, s * 0.75));
        break;
    case MapIcon::navigation: {
        QPainterPath arrow;
        arrow.moveTo(s * 0.85, s * 0.15);
        arrow.lineTo(s * 0.15, s * 0.45);
        arrow.lineTo(s * 0.5, s * 0.5);
        arrow.lineTo(s * 0.55, s * 0.85);
        arrow.closeSubpath();
        p.setBrush(color);
        p.drawPath(arrow);
        break;
    }
    }
    return QIcon(pixmap);
}

namespace {

// Re-reads the widget's style rules as a new style sheet would: its look and, through the style
// change, its cached sizes (a label's size hint keeps its old padding otherwise).
void repolish(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    QEvent change(QEvent::StyleChange);
    QCoreApplication::sendEvent(widget, &change);
}

}  // namespace

void setMapLookState(QWidget* widget, const char* state) {
    // An unchanged state returns before any refresh, so repeated renders with the same state cost
    // nothing.
    if (widget->property("state").toByteArray() == state) return;
    kit::setLookState(widget, state);
    // The widget gets a style change so its cached sizes are recomputed, and each descendant
    // (findChildren searches recursively) is refreshed because its rules may depend on the
    // parent's state.
    QEvent change(QEvent::StyleChange);
    QCoreApplication::sendEvent(widget, &change);
    for (QWidget* child : widget->findChildren<QWidget*>()) repolish(child);
}

QLabel* mapLabel(const QString& text, std::optional<Look> look, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Plain text keeps the text from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    if (look) kit::setLook(label, *look);
    return label;
}

QToolButton* roundMapButton(const QString& name, const QColor& fill, MapIcon icon, int iconSize, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    // Always 40×40 whatever the icon size; the icon is always white and the fill colour goes to
    // the look.
    button->setFixedSize(40, 40);
    button->setIcon(mapIcon(icon, Qt::white, iconSize));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setCursor(Qt::PointingHandCursor);
    kit::setLook(button, Look::MapRoundButton, fill);
    return button;
}

MapSpinner::MapSpinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(18, 18);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // At 50 ms per tick and 30° per step, a full turn takes 12 ticks, 600 ms.
    timer_.setInterval(50);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

void MapSpinner::setSpinning(bool on) {
    setVisible(on);
    // The timer starts only when it is not running, so repeated calls with true do not reset it;
    // false hides the spinner and stops the timer.
    if (on && !timer_.isActive()) timer_.start();
    if (!on) timer_.stop();
}

void MapSpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kMapAccent, 2, Qt::SolidLine, Qt::RoundCap));
    // A 270° arc whose start angle is negated, so it turns clockwise as angle_ grows; angles are
    // in sixteenths of a degree.
    p.drawArc(QRectF(2, 2, 14, 14), -angle_ * 16, 270 * 16);
}

}  // namespace korvanta
