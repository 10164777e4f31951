// The records of what a map view draws above its tiles: markers (content centred on a point,
// with an optional tap action and tooltip) and circles sized in metres on the ground, grouped in
// layers that are drawn bottom to top. Screens rebuild these lists on every state change and hand
// them over wholesale; markers of one kind share one MarkerContent, so a rebuild copies pointers,
// not pictures.
#pragma once

#include "platform/tilemap/lat_lng.h"
#include "platform/tilemap/marker_content.h"

#include <QColor>
#include <QList>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <variant>

namespace korvanta::platform::tilemap {

struct Marker {
    LatLng point;
    // Drawn centred in the marker's box.
    std::shared_ptr<const MarkerContent> content;
    // The box centred on the point, which is also what a tap or hover hits; empty: the content's size.
    QSizeF size;
    // Shown on hover, as plain text.
    QString toolTip;
    // Called for a tap on the marker; a marker without one lets taps through to the map.
    std::function<void()> onTap;
};

struct Circle {
    LatLng center;
    double radiusMeters = 0.0;
    QColor fillColor = Qt::transparent;
    QColor borderColor = Qt::transparent;
    double borderWidth = 0.0;
};

struct MarkerLayer {
    QList<Marker> markers;
};

struct CircleLayer {
    QList<Circle> circles;
};

using MapLayer = std::variant<MarkerLayer, CircleLayer>;

}  // namespace korvanta::platform::tilemap
