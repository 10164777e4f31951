// The walk that draws a crowded marker layer straight into the painter's pixels: from the
// top-most picture down it finds, picture by picture, the rows with a visible pixel no later
// opaque pixel hides (pictures with none are skipped), then draws the pictures bottom to top,
// those rows only. The frame is the one the painter would draw with every picture whole: a row
// left out would only have drawn pixels that opaque pixels drawn later replace, and fully
// transparent pixels change nothing.
//
// A layer of cached pictures only is cut into strips of rows walked and drawn side by side on
// the thread pool (each strip's pixels are its own); live content goes through the painter in
// its turn, so such a layer is walked and drawn in one piece on the calling thread.
#pragma once

#include "platform/tilemap/marker_blend.h"
#include "platform/tilemap/marker_content.h"

#include <QPoint>
#include <QPointF>

#include <vector>

class QPainter;

namespace korvanta::platform::tilemap {

struct MarkerPlacement {
    const MarkerContent::CoverageMasks* masks;  // a cached picture; null for live content
    QPoint at;                                   // the cached picture's top-left, device pixels
    const MarkerContent* live;                   // live content, drawn through the painter
    QPointF topLeft;                             // live content's top-left, the painter's coordinates
};

// Draws `placements` (bottom to top in list order) into the blend's area; `widest` is the
// widest cached picture in pixels.
void drawMarkerPlacements(QPainter& painter, const MarkerBlend& blend, const std::vector<MarkerPlacement>& placements,
                          int widest);

}  // namespace korvanta::platform::tilemap
