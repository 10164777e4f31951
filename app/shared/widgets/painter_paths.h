// Paths from corner points, for the icons drawn on a grid: a closed outline (`polygonPath`) or an
// open stroke (`polylinePath`), each starting at its first point.
#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>


namespace korvanta {

// The closed outline through `points`, in order.
QPainterPath polygonPath(const QList<QPointF>& points);
// The open line through `points`, in order (for strokes and outlines of strokes).
QPainterPath polylinePath(const QList<QPointF>& points);
// Adds to `path` a separate open line through `points`.
void addPolyline(QPainterPath& path, const QList<QPointF>& points);

}  // namespace korvanta
