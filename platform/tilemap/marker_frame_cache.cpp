/*
 * Decides, frame by frame, how much of a marker layer must be drawn again. prepare() compares the
 * new entries, offset, view and pixels beneath with what the last frame kept. An identical frame
 * is written back from drawn_, and a whole-pixel pan copies drawn_ and beneath_ moved and names
 * only the uncovered edges. Anything else names the whole area. finished() must follow each
 * prepare() once the named parts are drawn: it stores the drawn pixels and sets kept_, which the
 * next prepare() needs before it reuses anything.
 */
#include "platform/tilemap/marker_frame_cache.h"

#include <cmath>
#include <cstring>

namespace korvanta::platform::tilemap {
namespace {

// The parts of `area` outside `overlap` (a rectangle inside it): at most two bands.
std::vector<QRect> outside(QRect area, QRect overlap) {
    std::vector<QRect> parts;
    if (overlap.top() > area.top()) {
        parts.emplace_back(area.left(), area.top(), area.width(), overlap.top() - area.top());
    }
    if (overlap.bottom() < area.bottom()) {
        parts.emplace_back(area.left(), overlap.bottom() + 1, area.width(), area.bottom() - overlap.bottom());
    }
    if (overlap.left() > area.left()) {
        parts.emplace_back(area.left(), overlap.top(), overlap.left() - area.left(), overlap.height());
    }
    if (overlap.right() < area.right()) {
        parts.emplace_back(overlap.right() + 1, overlap.top(), area.right() - overlap.right(), overlap.height());
    }
    return parts;
}

}  // namespace

bool MarkerFrameCache::panFrom(View view, QPoint& delta) const {
    // A different world size means a zoom, which no pan can match.
    if (view.world != view_.world) {
        return false;
    }
    // Pixels move opposite to the origin: an origin 5 pixels further right gives delta.x -5.
    const QPointF moved = view_.origin - view.origin;
    const double dx = std::round(moved.x());
    const double dy = std::round(moved.y());
    // Only a pan by whole pixels moves every picture by whole pixels.
    if (std::abs(moved.x() - dx) > 1e-6 || std::abs(moved.y() - dy) > 1e-6 || std::abs(dx) > 1e6 ||
        std::abs(dy) > 1e6) {
        return false;
    }
    // The 1e6 bound above keeps both conversions within int.
    delta = QPoint(int(dx), int(dy));
    return true;
}

bool MarkerFrameCache::samePicturesMoved(const std::vector<Entry>& entries, QPoint offset, QRect overlap,
                                         QPoint delta) const {
    const auto reaches = [](const Entry& entry, QPoint at, QRect region) {
        return QRect(entry.x + at.x(), entry.y + at.y(), entry.width, entry.height).intersects(region);
    };
    // Walks both lists in step: each new entry reaching the overlap must equal the next old entry
    // that reached it in last frame's coordinates, shifted by the pan. Entries off the overlap are
    // skipped on both sides, since the edges are drawn anew. Example: with equal offsets, an old x
    // of 40 and delta.x -5 must now be 35.
    const QRect oldOverlap = overlap.translated(-delta);
    auto old = entries_.begin();
    for (const Entry& entry : entries) {
        if (!reaches(entry, offset, overlap)) {
            continue;
        }
        while (old != entries_.end() && !reaches(*old, offset_, oldOverlap)) {
            ++old;
        }
        if (old == entries_.end()) {
            return false;
        }
        Entry moved = *old;
        moved.x += delta.x() + offset_.x() - offset.x();
        moved.y += delta.y() + offset_.y() - offset.y();
        if (!(moved == entry)) {
            return false;
        }
        ++old;
    }
    // An old picture left over that reached the overlap has gone from the new frame, so its pixels
    // cannot be reused.
    for (; old != entries_.end(); ++old) {
        if (reaches(*old, offset_, oldOverlap)) {
            return false;
        }
    }
    return true;
}

std::vector<QRect> MarkerFrameCache::prepare(const MarkerBlend& blend, std::vector<Entry> entries, View view) {
    const QRect area = blend.area();
    drawing_ = false;
    // Layers below kMinEntries pictures or above kMaxPixels keep nothing and are drawn whole.
    if (entries.size() < kMinEntries || qint64(area.width()) * area.height() > kMaxPixels) {
        clear();
        return {area};
    }
    // kept_ needs a finished() after the last prepare(), and an equal area keeps the buffers'
    // sizes valid.
    if (kept_ && area == area_) {
        if (entries == entries_ && blend.offset() == offset_ && blend.equals(beneath_)) {
            blend.write(drawn_);
            // An empty list tells the caller nothing is left to draw.
            return {};
        }
        QPoint delta;
        if (panFrom(view, delta) && blend.offset() == offset_) {
            const QRect overlap = area & area.translated(delta);
            if (!overlap.isEmpty() && samePicturesMoved(entries, blend.offset(), overlap, delta) &&
                blend.equalsMoved(beneath_, overlap, delta)) {
                // What lies beneath now: last frame's, moved, and the uncovered edges as they are.
                const std::vector<QRect> parts = outside(area, overlap);
                // spare_ is filled with the overlap moved from beneath_, then with the edges read
                // from the blend as they are now.
                spare_.resize(beneath_.size());
                blend.copyMoved(beneath_, overlap, delta, spare_);
                for (const QRect& part : parts) {
                    blend.readPart(part, spare_);
                }
                std::swap(beneath_, spare_);
                blend.writeMoved(drawn_, overlap, delta);
                entries_ = std::move(entries);
                view_ = view;
                drawing_ = true;
                return parts;
            }
        }
    }
    // Drawn whole: what lies beneath is kept for the next frame, unless this is the layer's
    // first (screens replace their layers on every change, often before a second frame).
    entries_ = std::move(entries);
    area_ = area;
    offset_ = blend.offset();
    view_ = view;
    kept_ = false;
    // On a layer's first frame drawing_ stays false, so finished() keeps nothing and kept_ stays
    // false.
    drawing_ = seen_;
    if (drawing_) {
        blend.read(beneath_);
    }
    seen_ = true;
    return {area};
}

void MarkerFrameCache::finished(const MarkerBlend& blend) {
    if (!drawing_) {
        return;
    }
    blend.read(drawn_);
    drawing_ = false;
    kept_ = true;
}

void MarkerFrameCache::clear() {
    entries_.clear();
    seen_ = false;
    kept_ = false;
    drawing_ = false;
    // Assigning empty vectors releases the buffers' memory, not just their contents.
    beneath_ = {};
    drawn_ = {};
    spare_ = {};
}

}  // namespace korvanta::platform::tilemap
