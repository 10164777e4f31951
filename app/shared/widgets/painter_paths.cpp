/*
 * Builds painter paths from point lists: polylinePath wraps addPolyline in a fresh path, and
 * polygonPath closes that path back to its first point.
 */
#include "shared/widgets/painter_paths.h"

namespace korvanta {

void addPolyline(QPainterPath& path, const QList<QPointF>& points) {
    bool first = true;
    for (const QPointF& point : points) {
        // Opening a new subpath keeps separate polylines from being joined.
        if (first) {
            path.moveTo(point);
            first = false;
        } else {
            path.lineTo(point);
        }
    }
}

QPainterPath polylinePath(const QList<QPointF>& points) {
    QPainterPath path;
    addPolyline(path, points);
    return path;
}

QPainterPath polygonPath(const QList<QPointF>& points) {
    QPainterPath path = polylinePath(points);
    path.closeSubpath();
    return path;
}

}  // namespace korvanta
