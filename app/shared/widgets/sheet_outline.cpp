/*
 * Traces the outline from the bottom-left corner, up, across the top and down again, closing along
 * a line one pixel below the rectangle.
 */
#include "shared/widgets/sheet_outline.h"

namespace korvanta {

QPainterPath bottomSheetOutline(const QRectF& r, qreal radius) {
    QPainterPath path;
    path.moveTo(r.left(), r.bottom() + 1);
    path.lineTo(r.left(), r.top() + radius);
    // The sharp corner itself serves as the curve's control point.
    path.quadTo(r.left(), r.top(), r.left() + radius, r.top());
    path.lineTo(r.right() - radius, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + radius);
    path.lineTo(r.right(), r.bottom() + 1);
    path.closeSubpath();
    return path;
}

}  // namespace korvanta
