/*
 * Animates a wrapped child with one QVariantAnimation whose value climbs from 0 to 1 and falls
 * back. apply maps each value to a scale during the first half and a sweep position during the
 * second. These reach the screen either through a ThrobEffect set as this widget's graphics
 * effect, which scales and tints the rendered pixmap, or, with setChildPaintsPulse, only through
 * pulsed() for the child to draw. updateRunning, driven by show, hide, reduced-motion changes and
 * the on-screen watch, installs the effect and runs or pauses the loop; under reduced motion it
 * removes the effect and emits (1, 0).
 */
#include "shared/widgets/throb_badge.h"

#include "shared/widgets/on_screen_watch.h"

#include "core/theme/app_theme.h"
#include "core/theme/motion.h"
#include "shared/widgets/layout_child.h"

#include <QEasingCurve>
#include <QGraphicsEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvanta {

namespace {

// The ease-in-out of the swelling: the standard cubic (0.42, 0) (0.58, 1).
const QEasingCurve& easeInOut() {
    // Built once on first use; the end point (1, 1) closes the single segment, so valueForProgress
    // follows one cubic from 0 to 1.
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
        return c;
    }();
    return curve;
}

}  // namespace

// Draws the widget scaled about its centre and, while the sweep runs, a band of the primary
// colour over its painted pixels only.
class ThrobEffect : public QGraphicsEffect {
public:
    explicit ThrobEffect(QObject* parent) : QGraphicsEffect(parent) {}

    // Repaints only on a change; in the second half the scale stays at kMaxScale and only the
    // shimmer moves.
    void setState(double scale, double shimmer) {
        if (scale == scale_ && shimmer == shimmer_) return;
        scale_ = scale;
        shimmer_ = shimmer;
        update();
    }

    // Widens the effect's area by swellRoom so the scaled pixmap is not clipped to the child's own
    // rect.
    QRectF boundingRectFor(const QRectF& rect) const override {
        return QRectF(rect).marginsAdded(QMarginsF(ThrobBadge::swellRoom(rect.size().toSize())));
    }

protected:
    void draw(QPainter* painter) override {
        // 0 and 1 are the sweep's resting ends, so no band is painted there. At scale 1 with no
        // band the source draws directly, without a pixmap.
        const bool sweeping = shimmer_ > 0.0 && shimmer_ < 1.0;
        if (scale_ == 1.0 && !sweeping) {
            drawSource(painter);
            return;
        }
        QPoint offset;
        QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (pixmap.isNull()) return;
        if (sweeping) {
            QPainter band(&pixmap);
            // SourceAtop tints only pixels that already have alpha, so transparent corners of a
            // rounded badge stay clear.
            band.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            band.fillRect(QRectF(QPointF(0, 0), pixmap.deviceIndependentSize()),
                          ThrobBadge::sweepBand(0, pixmap.deviceIndependentSize().width(), shimmer_));
        }
        const QSizeF size = pixmap.deviceIndependentSize();
        // offset places the pixmap in painter coordinates; scaling about its centre grows it
        // equally on every side.
        const QPointF centre = QPointF(offset) + QPointF(size.width() / 2.0, size.height() / 2.0);
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->translate(centre);
        painter->scale(scale_, scale_);
        painter->drawPixmap(QPointF(-size.width() / 2.0, -size.height() / 2.0), pixmap);
        painter->restore();
    }

private:
    double scale_ = 1.0;
    double shimmer_ = 0.0;
};

ThrobBadge::ThrobBadge(QWidget* child, QWidget* parent) : QWidget(parent) {
    bareColumn(this);
    setChild(child);

    // Forward then backward: 0 -> 1 over one pass and back over the next.
    animation_.setDuration(2 * kPassMs);
    // Key value 1 at the half with 0 at both ends makes the value rise over one pass and fall over
    // the next, so the backward half plays the sweep in reverse, then the shrink.
    animation_.setStartValue(0.0);
    animation_.setKeyValueAt(0.5, 1.0);
    animation_.setEndValue(0.0);
    animation_.setLoopCount(-1);
    connect(&animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { apply(value.toDouble()); });
    connect(Motion::instance(), &Motion::reducedChanged, this, [this] { updateRunning(); });
    onScreen_ = new OnScreenWatch(this, [this] { updateRunning(); });
}

ThrobBadge::~ThrobBadge() { animation_.stop(); }

void ThrobBadge::setChild(QWidget* child) {
    replaceLayoutChild(*this, child_, child);
}

double ThrobBadge::scaleAt(double v) {
    // Worked: v = 0.25 gives f = 0.5; the eased value is 0.5 because the curve is symmetric, so
    // the scale is 1.03. Any v of 0.5 or more gives 1.06.
    const double f = std::clamp(v / 0.5, 0.0, 1.0);
    return 1.0 + (kMaxScale - 1.0) * easeInOut().valueForProgress(f);
}

QMargins ThrobBadge::swellRoom(QSize size) {
    // Scaled about its centre, each side moves out by half of the growth; a pixel more for the
    // smoothed edge.
    const auto room = [](int length) { return int(std::ceil(length * (kMaxScale - 1.0) / 2.0)) + 1; };
    // Worked: a 40 by 20 badge gets ceil(1.2) + 1 = 3 on the left and right, and ceil(0.6) + 1 = 2
    // on the top and bottom.
    return {room(size.width()), room(size.height()), room(size.width()), room(size.height())};
}

// 0 up to v = 0.5, then linear: v = 0.75 gives 0.5.
double ThrobBadge::shimmerAt(double v) { return std::clamp((v - 0.5) / 0.5, 0.0, 1.0); }

QLinearGradient ThrobBadge::sweepBand(double left, double width, double s) {
    // The centre moves from 0.3 widths before the span at s = 0 to 1.3 widths in at s = 1, and the
    // band reaches 0.3 widths each side, so it starts and ends wholly outside. Worked: width 100,
    // s = 0.5 puts the centre at 50 and the band from 20 to 80.
    const double centre = left + (-0.3 + 1.6 * s) * width;
    QLinearGradient gradient(centre - 0.3 * width, 0, centre + 0.3 * width, 0);
    QColor primary = AppTheme::darkTheme().colors.primary;
    QColor clear = primary;
    clear.setAlphaF(0.0f);
    primary.setAlphaF(0.25f);
    gradient.setColorAt(0.0, clear);
    gradient.setColorAt(0.5, primary);
    gradient.setColorAt(1.0, clear);
    return gradient;
}

// 1 when neither the effect nor the child shows the loop.
double ThrobBadge::currentScale() const { return effect_ || childPaintsPulse_ ? scaleAt(value_) : 1.0; }

double ThrobBadge::shimmerProgress() const { return effect_ || childPaintsPulse_ ? shimmerAt(value_) : 0.0; }

// Switching either way removes any installed effect; updateRunning then installs a fresh one only
// if the child no longer paints.
void ThrobBadge::setChildPaintsPulse(bool childPaints) {
    if (childPaints == childPaintsPulse_) return;
    childPaintsPulse_ = childPaints;
    if (effect_) {
        effect_ = nullptr;
        setGraphicsEffect(nullptr);
    }
    updateRunning();
}

void ThrobBadge::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateRunning();
}

void ThrobBadge::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateRunning();
}

void ThrobBadge::updateRunning() {
    const bool run = !Motion::reduced() && onScreen_->onScreen();
    if (run) {
        // The effect is made only on the first run, so a badge that is never shown, or held still,
        // is drawn without one.
        if (!effect_ && !childPaintsPulse_) {
            effect_ = new ThrobEffect(this);
            setGraphicsEffect(effect_);
        }
        if (animation_.state() == QAbstractAnimation::Paused) {
            animation_.resume();
        } else if (animation_.state() == QAbstractAnimation::Stopped) {
            animation_.start();
        }
        return;
    }
    if (Motion::reduced()) {
        // Held still: the child shows unchanged, with no effect in the way.
        animation_.stop();
        // Resetting value_ makes currentScale give 1 and shimmerProgress 0 even in the
        // child-paints mode.
        value_ = 0;
        if (effect_) {
            effect_ = nullptr;
            setGraphicsEffect(nullptr);
        }
        emit pulsed(1.0, 0.0);
        update();
    } else if (animation_.state() == QAbstractAnimation::Running) {
        animation_.pause();
    }
}

// Both outlets read the same v; pulsed fires only in the child-paints mode.
void ThrobBadge::apply(double v) {
    value_ = v;
    if (effect_) effect_->setState(scaleAt(v), shimmerAt(v));
    if (childPaintsPulse_) emit pulsed(scaleAt(v), shimmerAt(v));
}

}  // namespace korvanta
