// The symbols of the road screens, named after the icon set the designs use (local_parking,
// tire_repair, ...). Drawn in code (font symbols and small vector shapes) so they take any
// colour and stay sharp at any size.
#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

namespace korvanta {

enum class RoadIcon {
    localParking,
    localCafe,
    forest,
    localPoliceOutlined,
    build,
    tireRepair,
    localCarWash,
    placeOutlined,
    map,
    mapOutlined,
    navigation,
    phone,
    publicGlobe,
    schedule,
    search,
    travelExplore,
    radar,
    altRoute,
    myLocation,
    locationSearching,
    locationOff,
    locationDisabled,
    locationCity,
    refresh,
    emergency,
    supportAgent,
    send,
    storefront,
    buildCircle,
    star,
    localShipping,
    filterOff,
    personAdd,
    share,
    chevronRight,
    twoGis,
    route,
};

// The icon's name in the icon set ("local_parking", "tire_repair", ...).
QString roadIconName(RoadIcon icon);
// Paints the symbol filling `box` in `color`.
void paintRoadIcon(QPainter& painter, RoadIcon icon, const QRectF& box, const QColor& color);
// The symbol as an icon that renders sharply at every size.
QIcon roadIcon(RoadIcon icon, const QColor& color);

}  // namespace korvanta
