#include "platform/tilemap/marker_content.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace korvanta::platform::tilemap {
namespace {

// Nothing a marker shows needs a bigger picture; a larger size is clamped rather than allocated.
constexpr qreal kMaxEdge = 1024.0;

QSizeF sane(QSizeF size) {
    if (!size.isValid() || !std::isfinite(size.width()) || !std::isfinite(size.height())) {
        return {};
    }
    return {std::min(size.width(), kMaxEdge), std::min(size.height(), kMaxEdge)};
}

}  // namespace

MarkerContent::MarkerContent(Kind kind, QSizeF size, PaintFunction paint)
    : kind_(kind), size_(sane(size)), paint_(std::move(paint)) {}

std::shared_ptr<const MarkerContent> MarkerContent::cached(QSizeF size, PaintFunction paint) {
    return std::shared_ptr<const MarkerContent>(new MarkerContent(Kind::Cached, size, std::move(paint)));
}

std::shared_ptr<const MarkerContent> MarkerContent::live(QSizeF size, PaintFunction paint) {
    return std::shared_ptr<const MarkerContent>(new MarkerContent(Kind::Live, size, std::move(paint)));
}

std::shared_ptr<const MarkerContent> MarkerContent::fromPixmap(QPixmap pixmap) {
    const QSizeF size = pixmap.deviceIndependentSize();
    return cached(size, [pixmap = std::move(pixmap)](QPainter& painter, const QSizeF&) {
        painter.drawPixmap(QPointF(0, 0), pixmap);
    });
}

std::shared_ptr<const MarkerContent> MarkerContent::fromPicture(QPicture picture) {
    const QRect box = picture.boundingRect();
    return cached(box.size(), [picture = std::move(picture), box](QPainter& painter, const QSizeF&) {
        painter.drawPicture(-box.topLeft(), picture);
    });
}

const QPixmap& MarkerContent::pixmap(qreal devicePixelRatio) const {
    if (devicePixelRatio <= 0.0 || !std::isfinite(devicePixelRatio)) {
        devicePixelRatio = 1.0;
    }
    if (cacheRatio_ != devicePixelRatio) {
        cacheRatio_ = devicePixelRatio;
        cache_ = QPixmap();
        const QSize pixels(int(std::ceil(size_.width() * devicePixelRatio)),
                           int(std::ceil(size_.height() * devicePixelRatio)));
        if (!pixels.isEmpty() && paint_) {
            QPixmap pixmap(pixels);
            pixmap.setDevicePixelRatio(devicePixelRatio);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                                   QPainter::TextAntialiasing);
            paint_(painter, size_);
            painter.end();
            cache_ = std::move(pixmap);
        }
    }
    return cache_;
}

void MarkerContent::draw(QPainter& painter, QPointF topLeft) const {
    if (size_.isEmpty() || !paint_) {
        return;
    }
    if (kind_ == Kind::Live) {
        painter.save();
        painter.translate(topLeft);
        painter.setClipRect(QRectF(QPointF(0, 0), size_), Qt::IntersectClip);
        paint_(painter, size_);
        painter.restore();
        return;
    }
    const QPixmap& picture = pixmap(painter.device() ? painter.device()->devicePixelRatio() : 1.0);
    if (!picture.isNull()) {
        painter.drawPixmap(QPointF(std::round(topLeft.x()), std::round(topLeft.y())), picture);
    }
}

}  // namespace korvanta::platform::tilemap
