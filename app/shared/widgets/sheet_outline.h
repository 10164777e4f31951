// The outline of a sheet that rises from the bottom edge: its top corners rounded, its sides and
// bottom square and running one pixel below the widget, so no seam shows along the bottom.
#pragma once

#include <QPainterPath>
#include <QRectF>

namespace korvanta {

QPainterPath bottomSheetOutline(const QRectF& rect, qreal radius);

}  // namespace korvanta
