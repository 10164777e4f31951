// MarkerCoverage: which pixels of a device area the markers drawn so far hide completely. A
// marker layer is walked from the top-most marker down; a marker whose every visible pixel is
// already hidden (or off the area) would change no pixel of the frame and need not be drawn.
// Only exact for pictures drawn 1:1 at whole device pixels with normal blending: an opaque
// pixel replaces what lies beneath it, a fully transparent one leaves it.
#pragma once

#include "platform/tilemap/marker_content.h"

#include <QtGlobal>

#include <vector>

namespace korvanta::platform::tilemap {

class MarkerCoverage {
public:
    // An area of width x height device pixels; pictures up to maxPictureWidth pixels wide.
    MarkerCoverage(int width, int height, int maxPictureWidth);

    // Whether every visible pixel of a picture with these masks, top-left at (x, y), is hidden
    // already or lies off the area.
    bool hides(const MarkerContent::CoverageMasks& masks, int x, int y) const;
    // Marks the opaque pixels of such a picture as hidden.
    void cover(const MarkerContent::CoverageMasks& masks, int x, int y);
    // Both at once, for a walk that draws only the rows that show: sets in `rows`
    // ((masks.height + 63) / 64 words, bit r of word r / 64 for row r) the rows of the picture with
    // a visible pixel not hidden yet, marks the picture's opaque pixels hidden, and tells whether
    // any row shows.
    bool reveal(const MarkerContent::CoverageMasks& masks, int x, int y, quint64* rows);

private:
    bool offArea(const MarkerContent::CoverageMasks& masks, int x, int y) const noexcept;

    int width_;
    int height_;
    int margin_; // columns on each side, set as hidden, so a picture overhanging an edge reads them
    int words_;  // per row
    std::vector<quint64> bits_;
    // Per band of kBandRows rows, the columns hidden in every row of the band: a picture whose
    // visible columns are all hidden there needs no look at the band's rows.
    static constexpr int kBandRows = 8;
    std::vector<quint64> bands_;
    void refreshBand(int band, int word);
};

}  // namespace korvanta::platform::tilemap
