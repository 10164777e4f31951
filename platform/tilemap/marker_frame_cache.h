// MarkerFrameCache: a marker layer's last frame, the pixels beneath its markers and the pixels
// after them, so the next frame draws only what it must:
// - painted again with nothing changed (an overlay above the map animating, a sheet sliding over
//   it): the same pictures at the same places over pixels equal to last time's, so the result
//   is copied back;
// - panned by whole pixels: where the view overlaps the last one, the pictures that reach it are
//   last time's moved by the pan and the pixels beneath are last time's moved too, so last
//   frame's result is copied there moved, and only the newly uncovered edges are drawn.
// Both are checked picture by picture and pixel by pixel, so the frame is the same bit for bit
// as one drawn whole; anything else (a zoom, new markers, tiles arriving) is drawn whole. A
// layer's first frame keeps nothing: screens often replace their layers before a second one.
#pragma once

#include "platform/tilemap/marker_blend.h"

#include <QPointF>
#include <QRect>
#include <QtGlobal>

#include <cstddef>
#include <vector>

namespace korvanta::platform::tilemap {

class MarkerFrameCache {
public:
    // One picture of the layer as drawn: which picture, and its box in the painter's coordinates.
    struct Entry {
        const void* content;
        qint64 picture;  // the cached picture's QPixmap::cacheKey
        int x;
        int y;
        int width;
        int height;
        bool operator==(const Entry&) const = default;
    };
    // Where the frame's top-left lies on the world and the world's size in pixels.
    struct View {
        QPointF origin;
        double world = 0.0;
    };

    // Before drawing a frame of `entries`: copies whatever last frame's pixels serve and tells
    // which parts of blend.area() still need the markers drawn (none: the frame is complete).
    // Call finished() once they are drawn.
    std::vector<QRect> prepare(const MarkerBlend& blend, std::vector<Entry> entries, View view);
    // After the parts prepare() named are drawn: keeps the frame for the next one.
    void finished(const MarkerBlend& blend);
    // Keeps nothing (for frames whose markers cannot be kept, such as live content).
    void clear();

    // Nothing larger than this many pixels is kept (two copies of it are), and nothing for
    // fewer pictures than this, which are cheap to draw anyway.
    static constexpr qint64 kMaxPixels = 2560LL * 1600LL;
    static constexpr std::size_t kMinEntries = 256;

private:
    // The whole-pixel pan from the last frame to `view`, if it is one.
    bool panFrom(View view, QPoint& delta) const;
    // Whether the pictures reaching `overlap` (the new frame's coordinates) are last frame's
    // moved by `delta`, in the same order.
    bool samePicturesMoved(const std::vector<Entry>& entries, QPoint offset, QRect overlap, QPoint delta) const;

    std::vector<Entry> entries_;
    QRect area_;
    QPoint offset_;
    View view_;
    bool seen_ = false;      // a frame of this layer came before
    bool kept_ = false;      // beneath_ and drawn_ hold the frame of entries_
    bool drawing_ = false;   // a frame prepare() did not complete is being drawn
    std::vector<quint32> beneath_;
    std::vector<quint32> drawn_;
    std::vector<quint32> spare_;  // the next beneath_, kept to spare an allocation per frame
};

}  // namespace korvanta::platform::tilemap
