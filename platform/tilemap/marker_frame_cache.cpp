#include "platform/tilemap/marker_frame_cache.h"

namespace korvanta::platform::tilemap {

bool MarkerFrameCache::reuse(const MarkerBlend& blend, std::vector<Entry> entries) {
    const QRect area = blend.area();
    if (entries.size() < kMinEntries || qint64(area.width()) * area.height() > kMaxPixels) {
        clear();
        return false;
    }
    const bool same = entries == entries_ && area == area_ && blend.offset() == offset_;
    if (same && kept_ && blend.equals(beneath_)) {
        blend.write(drawn_);
        return true;
    }
    keeping_ = false;
    if (same) {
        // The second frame in a row with these markers: worth keeping for the next one.
        blend.read(beneath_);
        keeping_ = true;
    } else {
        entries_ = std::move(entries);
        area_ = area;
        offset_ = blend.offset();
    }
    kept_ = false;
    return false;
}

void MarkerFrameCache::drawn(const MarkerBlend& blend) {
    if (!keeping_) {
        return;
    }
    blend.read(drawn_);
    keeping_ = false;
    kept_ = true;
}

void MarkerFrameCache::clear() {
    entries_.clear();
    kept_ = false;
    keeping_ = false;
    beneath_ = {};
    drawn_ = {};
}

}  // namespace korvanta::platform::tilemap
