// MarkerBlend: draws rows of cached marker pictures straight into the pixels of the image a
// raster painter paints on, with the arithmetic of the painter's own source-over blending, so
// the frame is bit for bit the one the painter would draw. A crowded marker layer then costs a
// blend of the rows that show instead of a painter call and a blend of every picture's box.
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

    // Draws the rows of the picture set in `rows` (bit r of word r / 64 for row r, all within
    // area()) with its top-left corner at device position `at`, clipped to the area's columns.
    void draw(const MarkerContent::CoverageMasks& masks, QPoint at, const quint64* rows) const {
        drawRows(masks, at, rows, 0, masks.height);
    }
    // The same for the picture's rows firstRow to lastRow - 1 only.
    void drawRows(const MarkerContent::CoverageMasks& masks, QPoint at, const quint64* rows, int firstRow,
                  int lastRow) const;

    // The same painter, drawing only within `part` of the area.
    MarkerBlend restrictedTo(QRect part) const {
        MarkerBlend copy = *this;
        copy.area_ &= part;
        return copy;
    }

    // The area's pixels row by row: copied out, compared, copied back.
    void read(std::vector<quint32>& pixels) const;
    bool equals(const std::vector<quint32>& pixels) const;
    // Only the pixels of `part` (within the area), into `pixels` laid out over the whole area.
    void readPart(QRect part, std::vector<quint32>& pixels) const;
    void write(const std::vector<quint32>& pixels) const;
    // The same with `pixels` read from this area before the view moved by `delta`, for the part
    // `overlap` (within the area, and within the area moved by delta): whether the area's
    // pixels there equal them moved, moving them into the area, or into `into` (the area's size).
    bool equalsMoved(const std::vector<quint32>& pixels, QRect overlap, QPoint delta) const;
    void writeMoved(const std::vector<quint32>& pixels, QRect overlap, QPoint delta) const;
    void copyMoved(const std::vector<quint32>& pixels, QRect overlap, QPoint delta, std::vector<quint32>& into) const;


private:
    MarkerBlend(uchar* bits, qsizetype stride, QRect area, QPoint offset)
        : bits_(bits), stride_(stride), area_(area), offset_(offset) {}

    uchar* bits_;
    qsizetype stride_;
    QRect area_;
    QPoint offset_;
};

}  // namespace korvanta::platform::tilemap
