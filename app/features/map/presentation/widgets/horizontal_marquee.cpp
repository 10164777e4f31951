#include "features/map/presentation/widgets/horizontal_marquee.h"

#include "core/theme/motion.h"
#include "features/map/presentation/utils/business_offers.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace korvanta {

HorizontalMarquee::HorizontalMarquee(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    setObjectName(QStringLiteral("horizontalMarquee"));
    setMinimumHeight(24);
    // It paints every pixel of its strip (the sheet's colour under the text), so a frame of the
    // ticker repaints only the strip, never the map under the sheet.
    setAttribute(Qt::WA_OpaquePaintEvent);
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    animation_.setDuration(kPeriodMs);
    animation_.setLoopCount(-1);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        // Repaint only when the text lands on another device pixel.
        if (int(std::floor(shift() * devicePixelRatioF())) != paintedShift_) update();
    });
}

void HorizontalMarquee::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    pictureStale_ = true;
    update();
}

QString HorizontalMarquee::segment() const {
    return text_ + QString::fromUtf8(kTickerSeparator);
}

void HorizontalMarquee::setProgress(double value) {
    progress_ = value;
    update();
}

double HorizontalMarquee::shift() const {
    return (width() + kRunOut) * progress_;
}

void HorizontalMarquee::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (window() != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = window();
        if (watchedWindow_ && watchedWindow_ != this) watchedWindow_->installEventFilter(this);
    }
    updateRunning();
}

void HorizontalMarquee::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateRunning();
}

void HorizontalMarquee::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::StyleChange) {
        pictureStale_ = true;
        update();
    }
}

bool HorizontalMarquee::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_) {
        switch (event->type()) {
        case QEvent::WindowStateChange:
        case QEvent::Hide:
        case QEvent::Show:
            updateRunning();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HorizontalMarquee::updateRunning() {
    const QWidget* top = window();
    const bool visible = isVisible() && top && top->isVisible() && !top->isMinimized();
    if (visible && !Motion::reduced()) {
        if (animation_.state() == QAbstractAnimation::Paused) {
            animation_.resume();
        } else if (animation_.state() != QAbstractAnimation::Running) {
            animation_.start();
        }
    } else if (animation_.state() == QAbstractAnimation::Running) {
        animation_.pause();
    }
}

const QPixmap& HorizontalMarquee::segmentPicture() {
    const double ratio = devicePixelRatioF();
    if (!pictureStale_ && !picture_.isNull() && picture_.devicePixelRatio() == ratio && picture_.height() == int(height() * ratio)) {
        return picture_;
    }
    const QString seg = segment();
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
    const QPixmap& picture = segmentPicture();
    const double ratio = devicePixelRatioF();
    paintedShift_ = int(std::floor(shift() * ratio));
    const double step = picture.width() / picture.devicePixelRatio() - 2 + kGap;
    QPainter p(this);
    p.setClipRect(rect());
    p.fillRect(rect(), QColor::fromRgba(kBackground));
    double x = -double(paintedShift_) / ratio;
    for (int i = 0; i < 3; ++i) {
        p.drawPixmap(QPointF(x, 0), picture);
        x += step;
    }
}

}  // namespace korvanta
