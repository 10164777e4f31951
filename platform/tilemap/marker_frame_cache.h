// MarkerFrameCache: a marker layer's last drawn pixels, for a frame painted again with nothing
// changed (an overlay above the map animating, a sheet sliding over it): when the layer puts the
// same pictures at the same places over pixels equal to last time's, the result is copied back
// instead of drawn, which is the same frame bit for bit. Pixels are kept only once a frame has
// come twice in a row, so a pan or zoom, where every frame differs, pays only for a comparison
// of the marker list.
#pragma once

#include "platform/tilemap/marker_blend.h"

#include <QRect>
#include <QtGlobal>

#include <cstddef>
#include <vector>

namespace korvanta::platform::tilemap {

class MarkerFrameCache {
public:
    // One picture of the layer as drawn: which picture, where (device pixels).
    struct Entry {
        const void* content;
        qint64 picture;  // the cached picture's QPixmap::cacheKey
        int x;
        int y;
        bool operator==(const Entry&) const = default;
    };

    // Copies the last frame's markers back and tells true when `entries` and the pixels beneath
    // are what they were; otherwise notes `entries` for the frame about to be drawn, keeping
    // the pixels beneath when the same frame came before (then call drawn() after drawing).
    bool reuse(const MarkerBlend& blend, std::vector<Entry> entries);
    // After a frame reuse() did not serve: keeps its drawn pixels when it kept those beneath.
    void drawn(const MarkerBlend& blend);
    // Keeps nothing (for frames whose markers cannot be cached, such as live content).
    void clear();

    // Nothing larger than this many pixels is kept (two copies of it are), and nothing for
    // fewer pictures than this, which are cheap to draw anyway.
    static constexpr qint64 kMaxPixels = 2560LL * 1600LL;
    static constexpr std::size_t kMinEntries = 256;

private:
    std::vector<Entry> entries_;
    QRect area_;
    QPoint offset_;
    bool kept_ = false;     // beneath_ and drawn_ hold the frame of entries_
    bool keeping_ = false;  // beneath_ holds the frame being drawn
    std::vector<quint32> beneath_;
    std::vector<quint32> drawn_;
};

}  // namespace korvanta::platform::tilemap
