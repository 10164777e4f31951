#include "features/map/presentation/widgets/horizontal_marquee.h"

#include "core/theme/motion.h"
#include "features/map/presentation/utils/business_offers.h"

#include <QPainter>

namespace korvanta {

HorizontalMarquee::HorizontalMarquee(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    setObjectName(QStringLiteral("horizontalMarquee"));
    setMinimumHeight(24);
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    animation_.setDuration(kPeriodMs);
    animation_.setLoopCount(-1);
    connect(&animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setProgress(value.toDouble()); });
}

void HorizontalMarquee::setText(const QString& text) {
    text_ = text;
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
    if (!Motion::reduced() && animation_.state() != QAbstractAnimation::Running) {
        animation_.start();
    }
}

void HorizontalMarquee::hideEvent(QHideEvent* event) {
    animation_.stop();
    QWidget::hideEvent(event);
}

void HorizontalMarquee::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setClipRect(rect());
    p.setPen(QColor(255, 255, 255, 220));
    const QString seg = segment();
    const int segWidth = fontMetrics().horizontalAdvance(seg);
    double x = -shift();
    for (int i = 0; i < 3; ++i) {
        p.drawText(QRectF(x, 0, segWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, seg);
        x += segWidth + kGap;
    }
}

}  // namespace korvanta
