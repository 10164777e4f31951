/*
 * Builds marker content from a paint function, a pixmap or a recorded picture, with its size
 * clamped. For the last device pixel ratio asked for it keeps two lazily made caches: the painted
 * pixmap and the coverage masks derived from it. pixmap repaints only when the ratio changes.
 * masks first calls pixmap, then rebuilds whenever the pixmap's ratio differs from the one the
 * masks were built for, so both describe the same picture. draw either runs the paint function
 * live under a clip or blits the cached pixmap at a whole-pixel position; the const methods fill
 * mutable members.
 */
#include "platform/tilemap/marker_content.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace korvanta::platform::tilemap {
namespace {

// Nothing a marker shows needs a bigger picture; a larger size is clamped rather than allocated.
constexpr qreal kMaxEdge = 1024.0;

// An invalid or non-finite size becomes a default QSizeF, which is empty, so nothing is painted or
// drawn; otherwise each edge is capped, e.g. (2000, 30) becomes (1024, 30).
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
    // Built with new because the constructor is private and std::make_shared cannot reach it.
    return std::shared_ptr<const MarkerContent>(new MarkerContent(Kind::Cached, size, std::move(paint)));
}

std::shared_ptr<const MarkerContent> MarkerContent::live(QSizeF size, PaintFunction paint) {
    return std::shared_ptr<const MarkerContent>(new MarkerContent(Kind::Live, size, std::move(paint)));
}

std::shared_ptr<const MarkerContent> MarkerContent::fromPixmap(QPixmap pixmap) {
    // The pixmap's pixel size divided by its own ratio: a 64 by 64 pixmap at ratio 2 gives content
    // of 32 by 32.
    const QSizeF size = pixmap.deviceIndependentSize();
    return cached(size, [pixmap = std::move(pixmap)](QPainter& painter, const QSizeF&) {
        painter.drawPixmap(QPointF(0, 0), pixmap);
    });
}

std::shared_ptr<const MarkerContent> MarkerContent::fromPicture(QPicture picture) {
    const QRect box = picture.boundingRect();
    return cached(box.size(), [picture = std::move(picture), box](QPainter& painter, const QSizeF&) {
        // The bounding rectangle need not start at (0, 0); drawing at its negated corner moves it
        // there, e.g. a box at (-4, -6) is drawn from (4, 6).
        painter.drawPicture(-box.topLeft(), picture);
    });
}

const QPixmap& MarkerContent::pixmap(qreal devicePixelRatio) const {
    // A zero, negative or non-finite ratio is treated as 1.
    if (devicePixelRatio <= 0.0 || !std::isfinite(devicePixelRatio)) {
        devicePixelRatio = 1.0;
    }
    // cacheRatio_ starts at 0 and is never set to 0 again, so the first call always paints;
    // alternating between two ratios repaints on every switch.
    if (cacheRatio_ != devicePixelRatio) {
        cacheRatio_ = devicePixelRatio;
        cache_ = QPixmap();
        // Rounded up so the content fits: 10.3 logical pixels at ratio 1.5 are 15.45 device
        // pixels, painted into 16.
        const QSize pixels(int(std::ceil(size_.width() * devicePixelRatio)),
                           int(std::ceil(size_.height() * devicePixelRatio)));
        if (!pixels.isEmpty() && paint_) {
            QPixmap pixmap(pixels);
            pixmap.setDevicePixelRatio(devicePixelRatio);
            // Unpainted pixels must stay exactly zero, since masks counts only nonzero pixels as
            // visible.
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                                   QPainter::TextAntialiasing);
            paint_(painter, size_);
            // Ends painting before the pixmap is moved into the cache.
            painter.end();
            cache_ = std::move(pixmap);
        }
    }
    return cache_;
}

const MarkerContent::CoverageMasks& MarkerContent::masks(qreal devicePixelRatio) const {
    const QPixmap& picture = pixmap(devicePixelRatio);
    // Compared with cacheRatio_ rather than the argument, because pixmap may have replaced an
    // invalid ratio with 1.
    if (masksRatio_ != cacheRatio_) {
        masksRatio_ = cacheRatio_;
        masks_ = CoverageMasks();
        if (!picture.isNull()) {
            // Converted to the premultiplied format MarkerBlend blends, so the zero test here
            // matches pixels that add nothing there.
            const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            masks_.width = image.width();
            masks_.height = image.height();
            // Rounded up: a width of 70 needs 2 words, with columns 64 to 69 in bits 0 to 5 of the
            // second.
            masks_.words = (image.width() + 63) / 64;
            const std::size_t total = std::size_t(masks_.words) * std::size_t(image.height());
            masks_.visible.assign(total, 0);
            masks_.opaque.assign(total, 0);
            masks_.visibleColumns.assign(std::size_t(masks_.words), 0);
            for (int y = 0; y < image.height(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    const int alpha = qAlpha(line[x]);
                    const std::size_t word = std::size_t(y) * std::size_t(masks_.words) + std::size_t(x / 64);
                    const quint64 bit = quint64(1) << (x % 64);
                    // Blending adds the source to what lies beneath: only a zero pixel adds nothing.
                    if (line[x] != 0) {
                        masks_.visible[word] |= bit;
                        masks_.visibleColumns[std::size_t(x / 64)] |= bit;
                    }
                    // An opaque pixel is also nonzero, so every opaque bit is also a visible bit.
                    if (alpha == 255) {
                        masks_.opaque[word] |= bit;
                    }
                }
            }
            // Kept so drawRows blends the same pixels the masks were taken from.
            masks_.pixels = image;
            masks_.rowFirst.assign(std::size_t(image.height()), 0);
            masks_.rowEnd.assign(std::size_t(image.height()), 0);
            for (int y = 0; y < image.height(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                int first = 0;
                while (first < image.width() && line[first] == 0) {
                    ++first;
                }
                int end = image.width();
                // Stops at first, so a row with no nonzero pixel keeps both bounds at 0.
                while (end > first && line[end - 1] == 0) {
                    --end;
                }
                if (first < end) {
                    masks_.rowFirst[std::size_t(y)] = first;
                    masks_.rowEnd[std::size_t(y)] = end;
                }
            }
        }
    }
    return masks_;
}

void MarkerContent::draw(QPainter& painter, QPointF topLeft) const {
    if (size_.isEmpty() || !paint_) {
        return;
    }
    // Live content is painted in place, translated to topLeft and clipped to its box, with save
    // and restore undoing both.
    if (kind_ == Kind::Live) {
        painter.save();
        painter.translate(topLeft);
        painter.setClipRect(QRectF(QPointF(0, 0), size_), Qt::IntersectClip);
        paint_(painter, size_);
        painter.restore();
        return;
    }
    // The cached picture follows the ratio of the device painted on; a painter with no device uses
    // 1.
    const QPixmap& picture = pixmap(painter.device() ? painter.device()->devicePixelRatio() : 1.0);
    if (!picture.isNull()) {
        painter.drawPixmap(QPointF(std::round(topLeft.x()), std::round(topLeft.y())), picture);
    }
}

}  // namespace korvanta::platform::tilemap
