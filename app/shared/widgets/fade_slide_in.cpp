/*
 * Plays a one-time entrance for a child widget: it fades in while sliding up into place.
 * FadeSlideIn drives a 0-to-1 animation that starts after a delay once the widget is first shown.
 * Each animation step goes through setProgress to FadeSlideEffect, which paints the child as a
 * pixmap with that opacity and shifted down by the remaining offset. When the animation finishes,
 * or reduced motion is turned on, settle() removes the effect so the child paints directly. Under
 * reduced motion at construction, no effect is installed at all.
 */
#include "shared/widgets/fade_slide_in.h"

#include "core/theme/motion.h"
#include "shared/widgets/layout_child.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QVBoxLayout>

namespace korvanta {

// Draws the widget faded and shifted down; the shifted part may spill below the widget into
// its parent, as a translation would.
class FadeSlideEffect : public QGraphicsEffect {
public:
    explicit FadeSlideEffect(QObject* parent) : QGraphicsEffect(parent) {}

    void setState(double opacity, double shift) {
        if (opacity == opacity_ && shift == shift_) return;
        // The bounding rect depends only on the shift, so it is recomputed only when the shift
        // changes; an opacity-only change just repaints.
        const bool grew = shift != shift_;
        opacity_ = opacity;
        shift_ = shift;
        if (grew) updateBoundingRect();
        update();
    }

    // The rect is extended downward by the shift so the lowered pixmap is not clipped at the
    // widget's bottom edge.
    QRectF boundingRectFor(const QRectF& rect) const override { return rect.adjusted(0, 0, 0, shift_); }

protected:
    void draw(QPainter* painter) override {
        if (opacity_ <= 0.0) return;
        // Fully opaque and unshifted: the source is drawn as it is, with no pixmap round trip.
        if (opacity_ >= 1.0 && shift_ == 0.0) {
            drawSource(painter);
            return;
        }
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (pixmap.isNull()) return;
        painter->save();
        painter->setOpacity(painter->opacity() * opacity_);
        painter->drawPixmap(QPointF(offset) + QPointF(0, shift_), pixmap);
        painter->restore();
    }

private:
    double opacity_ = 0;
    double shift_ = 0;
};

FadeSlideIn::FadeSlideIn(QWidget* child, int delayMs, double offset, int durationMs, QWidget* parent)
    : QWidget(parent), delayMs_(qMax(0, delayMs)), offset_(offset), durationMs_(qMax(1, durationMs)) {
    bareColumn(this);
    setChild(child);

    delay_.setSingleShot(true);
    // Reduced motion is checked again here because it may have been switched on during the delay.
    connect(&delay_, &QTimer::timeout, this, [this] {
        if (Motion::reduced()) {
            settle();
            return;
        }
        animation_.start();
    });
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    animation_.setDuration(durationMs_);
    animation_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setProgress(value.toDouble()); });
    connect(&animation_, &QVariantAnimation::finished, this, &FadeSlideIn::settle);
    // Reduced motion asked for mid-way: show the child in place at once.
    connect(Motion::instance(), &Motion::reducedChanged, this, [this](bool reduced) {
        // Only an entrance that has already begun is cut short here; one that has not begun checks
        // reduced motion itself in begin().
        if (reduced && started_ && !settled_) settle();
    });

    if (Motion::reduced()) {
        // Nothing to animate: the child shows as it is from the start.
        progress_ = 1;
        settled_ = true;
        // started_ is set so showEvent never calls begin() for a widget that is already settled.
        started_ = true;
    } else {
        effect_ = new FadeSlideEffect(this);
        setGraphicsEffect(effect_);
        // Progress 0 makes the child invisible from the first paint until the entrance runs.
        setProgress(0);
    }
}

FadeSlideIn::~FadeSlideIn() {
    // Both are stopped first so that neither the timer nor the animation calls back into this
    // widget while it is being torn down.
    delay_.stop();
    animation_.stop();
}

void FadeSlideIn::setChild(QWidget* child) {
    replaceLayoutChild(*this, child_, child);
}

// Uses the eased progress. Example: progress 0.5, offset 16, height 100 gives (1 − 0.5) × 0.16 ×
// 100 = 8 px below its place.
double FadeSlideIn::currentOffset() const { return (1.0 - progress_) * offsetFraction() * height(); }

void FadeSlideIn::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show starts the entrance; hiding and showing again does not replay it.
    if (!started_) begin();
}

void FadeSlideIn::begin() {
    started_ = true;
    if (Motion::reduced()) {
        settle();
        return;
    }
    delay_.start(delayMs_);
}

void FadeSlideIn::setProgress(double value) {
    progress_ = value;
    if (effect_) effect_->setState(value, currentOffset());
}

void FadeSlideIn::settle() {
    // Both are stopped because settle can also come from reduced motion in the middle of an
    // entrance.
    delay_.stop();
    animation_.stop();
    progress_ = 1;
    settled_ = true;
    if (effect_) {
        effect_ = nullptr;
        setGraphicsEffect(nullptr);  // deletes the effect; the child now paints directly
    }
    update();
}

}  // namespace korvanta
