// What a map marker shows: content painted once into a cached pixmap and blitted on every frame,
// so thousands of markers stay cheap. Markers of one kind (a brand's pin in one status colour,
// a place icon) share one content object, and with it one cached picture. Content that changes on
// its own can be painted live instead, at a higher cost per frame.
#pragma once

#include <QImage>
#include <QPicture>
#include <QPixmap>
#include <QSizeF>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace korvanta::platform::tilemap {

class MarkerContent {
public:
    // Paints the content into a box of the content's size whose top-left corner is (0, 0).
    using PaintFunction = std::function<void(QPainter& painter, const QSizeF& size)>;

    // Painted once per device pixel ratio and cached.
    static std::shared_ptr<const MarkerContent> cached(QSizeF size, PaintFunction paint);
    // Painted on every frame.
    static std::shared_ptr<const MarkerContent> live(QSizeF size, PaintFunction paint);
    // A ready picture; its size in device-independent pixels is the content's size.
    static std::shared_ptr<const MarkerContent> fromPixmap(QPixmap pixmap);
    // A recorded picture, replayed into the cache at its bounding rectangle's size.
    static std::shared_ptr<const MarkerContent> fromPicture(QPicture picture);

    QSizeF size() const { return size_; }
    bool isLive() const { return kind_ == Kind::Live; }
    // Draws the content with its top-left corner at topLeft (rounded to whole pixels when cached,
    // so blits stay sharp and fast).
    void draw(QPainter& painter, QPointF topLeft) const;
    // The cached picture at a device pixel ratio (made on first use).
    const QPixmap& pixmap(qreal devicePixelRatio) const;

    // Which pixels of the cached picture show anything (not fully transparent black) and which
    // hide what lies beneath them (alpha 255), one bit per pixel, `words` 64-bit words per row;
    // the map uses them to skip markers, or the parts of markers, that later markers cover.
    struct CoverageMasks {
        int width = 0;
        int height = 0;
        int words = 0;
        std::vector<quint64> visible;
        std::vector<quint64> opaque;
        std::vector<quint64> visibleColumns;  // the visible bits of all rows together, one row's words
        QImage pixels;  // the picture itself, premultiplied ARGB32
        // Per row, the first visible column and one past the last (both 0 for an empty row).
        std::vector<int> rowFirst;
        std::vector<int> rowEnd;
    };
    // The masks of pixmap(devicePixelRatio) (made on first use, with the picture).
    const CoverageMasks& masks(qreal devicePixelRatio) const;

private:
    enum class Kind { Cached, Live };
    MarkerContent(Kind kind, QSizeF size, PaintFunction paint);

    Kind kind_;
    QSizeF size_;
    PaintFunction paint_;
    mutable QPixmap cache_;
    mutable qreal cacheRatio_ = 0.0;
    mutable CoverageMasks masks_;
    mutable qreal masksRatio_ = 0.0;
};

}  // namespace korvanta::platform::tilemap
