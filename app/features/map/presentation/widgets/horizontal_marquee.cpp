/*
 * Drives a ticker strip: the text and its separator are rendered once into a cached pixmap, and
 * paintEvent draws three copies of it side by side, moved left by the current progress rounded
 * down to whole steps. Progress is measured by an elapsed clock against a base value, and a
 * single-shot timer wakes only at the next step boundary. step() repaints only when the step
 * number has changed. updateRunning() starts the clock or freezes it as the text, reduced motion
 * and the on-screen state change, so the strip resumes from where it stood.
 */
#include "features/map/presentation/widgets/horizontal_marquee.h"

#include "core/theme/motion.h"
#include "features/map/presentation/utils/business_offers.h"
#include "shared/widgets/on_screen_watch.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace korvanta {

HorizontalMarquee::HorizontalMarquee(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    setObjectName(QStringLiteral("horizontalMarquee"));
    setMinimumHeight(24);
    // It paints every pixel of its strip (the sheet's colour under the text), so a step of the
    // ticker repaints only the strip, never the map under the sheet.
    setAttribute(Qt::WA_OpaquePaintEvent);
    stepTimer_.setSingleShot(true);
    stepTimer_.setTimerType(Qt::PreciseTimer);  // a late wake shows as a stutter, an early one costs a wake
    connect(&stepTimer_, &QTimer::timeout, this, [this] { step(); });
    // Both the reduced-motion switch and the on-screen watch lead to updateRunning(), which alone
    // changes running_.
    connect(Motion::instance(), &Motion::reducedChanged, this, [this] { updateRunning(); });
    onScreen_ = new OnScreenWatch(this, [this] { updateRunning(); });
}

void HorizontalMarquee::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    // A new text needs a new picture; an empty text also stops the ticker through updateRunning().
    pictureStale_ = true;
    updateRunning();
    update();
}

QString HorizontalMarquee::segment() const {
    return text_ + QString::fromUtf8(kTickerSeparator);
}

double HorizontalMarquee::clockProgress() const {
    if (!running_) return progressBase_;
    // Elapsed time as a fraction of the period is added to the base and wrapped into 0..1: a base
    // of 0.9 after 3200 ms gives 0.9 + 0.2 = 1.1, so 0.1.
    const double run = double(clock_.nsecsElapsed()) / 1e6 / kPeriodMs;
    return std::fmod(progressBase_ + run, 1.0);
}

void HorizontalMarquee::setProgress(double value) {
    progressBase_ = value;
    progress_ = value;
    if (running_) {
        // Restarting the clock makes the clock progress start at the new value, and the pending
        // wake is rescheduled from there.
        clock_.start();
        scheduleStep();
    }
    update();
}

double HorizontalMarquee::shift() const {
    return (width() + kRunOut) * progress();
}

int HorizontalMarquee::stepPixels() const {
    // Device pixels travelled per second, shared over at most kMaxStepsPerSecond steps: at width
    // 400 and ratio 1, 720 × 1000 / 16000 = 45 px/s and 45 / 20 = 2.25, so 3-pixel steps about 67
    // ms apart; a narrow strip gets 1.
    const double perSecond = (width() + kRunOut) * devicePixelRatioF() * 1000.0 / kPeriodMs;
    return std::max(1, int(std::ceil(perSecond / kMaxStepsPerSecond)));
}

double HorizontalMarquee::stepIntervalMs() const {
    const double perMs = (width() + kRunOut) * devicePixelRatioF() / kPeriodMs;
    return stepPixels() / perMs;
}

int HorizontalMarquee::stepAt(double value) const {
    const double travel = (width() + kRunOut) * devicePixelRatioF();
    return int(std::floor(value * travel / stepPixels()));
}

void HorizontalMarquee::step() {
    if (!running_) return;
    progress_ = clockProgress();
    // A wake that brings no new step, for instance after a resize changed the pace, schedules
    // again without repainting.
    if (stepAt(progress_) != paintedStep_) update();
    scheduleStep();
}

void HorizontalMarquee::scheduleStep() {
    if (!running_) return;
    // Wake when the progress reaches the next step (or the end of the period, where it wraps).
    const double now = clockProgress();
    const double travel = (width() + kRunOut) * devicePixelRatioF();
    // Capping at 1 puts the last wake of a period at its end, where clockProgress() wraps to 0.
    // With travel 720, 3-pixel steps and progress 0.5, the step is 120, the next boundary 363/720
    // ≈ 0.5042 and the wait about 67 ms; the ceil and the 1 ms floor keep the wake from coming
    // before the boundary.
    const double next = std::min(1.0, (stepAt(now) + 1) * stepPixels() / travel);
    const double waitMs = std::max(0.0, next - now) * kPeriodMs;
    stepTimer_.start(std::max(1, int(std::ceil(waitMs))));
}

void HorizontalMarquee::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateRunning();
}

void HorizontalMarquee::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateRunning();
}

void HorizontalMarquee::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scheduleStep();  // the pace follows the width
}

void HorizontalMarquee::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::StyleChange) {
        pictureStale_ = true;
        update();
    }
}

void HorizontalMarquee::updateRunning() {
    // An empty strip has nothing to move: it neither wakes nor paints separators alone.
    const bool run = !text_.isEmpty() && !Motion::reduced() && onScreen_->onScreen();
    if (run == running_) return;
    if (run) {
        // The clock counts from progressBase_, so the strip resumes where it stood when it
        // stopped.
        clock_.start();
        running_ = true;
        scheduleStep();
    } else {
        progressBase_ = clockProgress();  // stands where it is until it runs again
        progress_ = progressBase_;
        running_ = false;
        stepTimer_.stop();
    }
}

const QPixmap& HorizontalMarquee::segmentPicture() {
    const double ratio = devicePixelRatioF();
    // The cached picture is kept unless the text, font, palette or style changed, or the pixel
    // ratio or the height differs from when it was drawn.
    if (!pictureStale_ && !picture_.isNull() && picture_.devicePixelRatio() == ratio && picture_.height() == int(height() * ratio)) {
        return picture_;
    }
    const QString seg = segment();
    // Two extra logical pixels of width, which paintEvent subtracts again when spacing the copies.
    const int segWidth = std::max(1, fontMetrics().horizontalAdvance(seg) + 2);
    picture_ = QPixmap(QSize(int(std::ceil(segWidth * ratio)), int(std::ceil(height() * ratio))));
    picture_.setDevicePixelRatio(ratio);
    picture_.fill(Qt::transparent);
    QPainter p(&picture_);
    p.setFont(font());
    p.setPen(QColor(255, 255, 255, 220));
    p.drawText(QRectF(0, 0, segWidth, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, seg);
    p.end();
    pictureStale_ = false;
    ++textRenders_;
    return picture_;
}

void HorizontalMarquee::paintEvent(QPaintEvent*) {
    if (text_.isEmpty()) {
        QPainter(this).fillRect(rect(), QColor::fromRgba(kBackground));
        return;
    }
    const QPixmap& picture = segmentPicture();
    const double ratio = devicePixelRatioF();
    // Recorded so step() can tell whether a wake changes what is shown.
    paintedStep_ = stepAt(progress_);
    const double step = picture.width() / picture.devicePixelRatio() - 2 + kGap;
    QPainter p(this);
    p.setClipRect(rect());
    p.fillRect(rect(), QColor::fromRgba(kBackground));
    // The shift in whole steps, turned from device pixels back into logical ones, so each copy
    // starts on a device pixel edge.
    double x = -double(paintedStep_) * stepPixels() / ratio;
    for (int i = 0; i < 3; ++i) {
        p.drawPixmap(QPointF(x, 0), picture);
        x += step;
    }
}

}  // namespace korvanta
