/*
 * Viewport arithmetic and small display choices for the map: it widens the visible bounds into a
 * query box, decides whether a new box moved or resized enough to refresh, builds boxes around a
 * point, estimates station counts by country, and picks night mode, overlay radius and location
 * notice keys. No function keeps changing state.
 */
#include "features/map/presentation/utils/map_viewport.h"

#include <QHash>

#include <cmath>

namespace korvanta {

MapViewportBounds expandBounds(const platform::tilemap::LatLngBounds& visible) {
    const double latSpan = std::abs(visible.north - visible.south);
    const double lngSpan = std::abs(visible.east - visible.west);
    MapViewportBounds box;
    // Each side grows by 35% of its span: a visible band from 50 to 60 becomes 46.5 to 63.5.
    box.minLat = visible.south - 0.35 * latSpan;
    box.maxLat = visible.north + 0.35 * latSpan;
    box.minLng = visible.west - 0.35 * lngSpan;
    box.maxLng = visible.east + 0.35 * lngSpan;
    return box;
}

bool shouldRefreshViewport(const std::optional<MapViewportBounds>& previous,
                           const MapViewportBounds& next, bool hasGesture) {
    if (!previous) {
        return true;
    }
    const double prevLatSpan = std::abs(previous->maxLat - previous->minLat);
    const double prevLngSpan = std::abs(previous->maxLng - previous->minLng);
    const double nextLatSpan = std::abs(next.maxLat - next.minLat);
    const double nextLngSpan = std::abs(next.maxLng - next.minLng);
    const double prevLat = (previous->maxLat + previous->minLat) / 2;
    const double prevLng = (previous->maxLng + previous->minLng) / 2;
    const double nextLat = (next.maxLat + next.minLat) / 2;
    const double nextLng = (next.maxLng + next.minLng) / 2;
    // Thresholds are fractions of the previous spans and tighter during a gesture: with a previous
    // height of 10°, the centre must move over 0.6° while gesturing (1.2° otherwise), or the
    // height change by over 0.8° (1.5°).
    const double centre = hasGesture ? 0.06 : 0.12;
    const double span = hasGesture ? 0.08 : 0.15;
    return std::abs(nextLat - prevLat) > centre * prevLatSpan ||
           std::abs(nextLng - prevLng) > centre * prevLngSpan ||
           std::abs(nextLatSpan - prevLatSpan) > span * prevLatSpan ||
           std::abs(nextLngSpan - prevLngSpan) > span * prevLngSpan;
}

MapViewportBounds boxAround(double latitude, double longitude, double halfSpan) {
    return MapViewportBounds{latitude - halfSpan, longitude - halfSpan, latitude + halfSpan,
                             longitude + halfSpan};
}

MapViewportBounds defaultRussiaBounds() {
    return boxAround(kMoscowLatitude, kMoscowLongitude, kDefaultViewportHalfSpan);
}

int stationCountHint(const QString& countryCode) {
    static const QHash<QString, int> hints{
        {"US", 145000}, {"IN", 100200}, {"RU", 29000}, {"DE", 14000}, {"TR", 13100}, {"ES", 12100},
        {"PK", 10500},  {"NG", 8500},   {"ID", 8000},  {"PL", 7950},  {"EG", 3900},  {"BD", 2500},
        {"KE", 2300},   {"LK", 1450},   {"IQ", 1250},  {"AM", 700},
    };
    // Trimmed and upper-cased, so " ru" finds RU; an unknown code gives 0.
    return hints.value(countryCode.trimmed().toUpper(), 0);
}

int effectiveStationCount(qsizetype listSize, const QString& countryCode) {
    // A non-empty list's real size wins; only an empty one falls back to the hint.
    return listSize > 0 ? int(listSize) : stationCountHint(countryCode);
}

bool isMapNight(const QString& themeMode, bool hasUserPosition, bool weatherIsDay, bool themeIsDark) {
    // A stored "night" mode wins; with a known position the weather's day flag decides, else the
    // theme.
    if (themeMode == QLatin1String("night")) return true;
    if (hasUserPosition) return !weatherIsDay;
    return themeIsDark;
}

QString readMapThemeMode(const std::optional<QString>& stored) {
    // A missing stored mode and "day" both read as "night"; any other value passes through.
    if (!stored || *stored == QLatin1String("day")) {
        return QStringLiteral("night");
    }
    return *stored;
}

double overlayRadiusKm(double queryRadiusKm, double zoom) {
    // Radius 12 stays 12 from zoom 12, becomes 22 from zoom 10, and 37 below that.
    if (zoom >= 12) return queryRadiusKm;
    if (zoom >= 10) return queryRadiusKm + 10;
    return queryRadiusKm + 25;
}

QString locateNoticeKey(UserLocationStatus status) {
    switch (status) {
    case UserLocationStatus::serviceDisabled: return QStringLiteral("map.enable_location_in_settings");
    case UserLocationStatus::denied: return QStringLiteral("map.location_access_denied");
    case UserLocationStatus::deniedForever: return QStringLiteral("map.location_denied_hint");
    // Any status not listed above gets the generic detection-failed text.
    default: return QStringLiteral("map.location_detection_failed");
    }
}

}  // namespace korvanta
