// MarkerBlend: draws cached marker pictures straight into the pixels of the image a raster
// painter paints on, only at the pixels that show, with the arithmetic of the painter's own
// source-over blending, so the frame is bit for bit the one the painter would draw. A crowded
// marker layer then costs about one write per pixel it shows instead of a painter call and a
// blend of every picture's whole box.
//
// Only where that holds: a raster painter on a premultiplied ARGB32 or RGB32 image, moved by
// whole pixels only, at full opacity with normal blending and at most a rectangular clip.
#pragma once

#include "platform/tilemap/marker_content.h"

#include <QPoint>
#include <QRect>
#include <QtGlobal>

#include <optional>
#include <vector>

class QPainter;

namespace korvanta::platform::tilemap {

class MarkerBlend {
public:
    // Nothing when the painter's target or state does not allow drawing into its pixels.
    static std::optional<MarkerBlend> forPainter(QPainter& painter);

    // The device pixels that may change (the image within every clip).
    QRect area() const { return area_; }
    // Where the painter's logical (0, 0) lies on the image.
    QPoint offset() const { return offset_; }

    // Draws the pixels of the picture in `shown` (one bit per pixel, masks.height rows of
    // masks.words words, all within area()) with its top-left corner at device position `at`.
    void draw(const MarkerContent::CoverageMasks& masks, QPoint at, const quint64* shown) const {
        drawRows(masks, at, shown, 0, masks.height);
    }
    // The area's pixels row by row: copied out, compared, copied back.
    void read(std::vector<quint32>& pixels) const;
    bool equals(const std::vector<quint32>& pixels) const;
    void write(const std::vector<quint32>& pixels) const;

    // The same for the picture's rows firstRow to lastRow - 1 only.
    void drawRows(const MarkerContent::CoverageMasks& masks, QPoint at, const quint64* shown, int firstRow,
                  int lastRow) const;

private:
    MarkerBlend(uchar* bits, qsizetype stride, QRect area, QPoint offset)
        : bits_(bits), stride_(stride), area_(area), offset_(offset) {}

    uchar* bits_;
    qsizetype stride_;
    QRect area_;
    QPoint offset_;
};

}  // namespace korvanta::platform::tilemap
