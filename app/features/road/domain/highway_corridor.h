// The federal highway corridors a driver can jump the road search to.
#pragma once

#include <QStringView>

#include <array>

namespace korvanta {

struct HighwayCorridor {
    QStringView id;
    QStringView labelKey;  // translation key of the highway's name
    double lat = 0.0;      // the point searched around
    double lng = 0.0;
};

inline constexpr std::array<HighwayCorridor, 4> highwayCorridors = {{
    {u"m4", u"road.highway_m4", 55.52, 37.82},
    {u"m11", u"road.highway_m11", 59.85, 30.55},
    {u"m7", u"road.highway_m7", 55.75, 38.85},
    {u"m1", u"road.highway_m1", 55.42, 36.75},
}};

}  // namespace korvanta
