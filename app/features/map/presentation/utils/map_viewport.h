// The rules of the map's view: the widened box it publishes for the station feed, when a new box
// is worth publishing, the start boxes, and the small derived values of the map screen (station
// count hints, the night test, the overlay radius, the locate notices).
#pragma once

#include "features/map/presentation/providers/map_stations_provider.h"
#include "platform/tilemap/lat_lng.h"
#include "shared/providers/user_location_provider.h"

#include <QString>

#include <optional>

namespace korvanta {

inline constexpr double kMoscowLatitude = 55.7558;
inline constexpr double kMoscowLongitude = 37.6173;
inline constexpr double kDefaultViewportHalfSpan = 0.55;
inline constexpr double kDefaultZoom = 10.0;
inline constexpr double kLocateZoom = 11.5;
inline constexpr double kLocateHalfSpan = 0.9;
inline constexpr double kLocateButtonZoom = 13.0;
inline constexpr double kFocusZoom = 12.5;
inline constexpr double kPickedStationZoom = 14.0;
inline constexpr double kIntentHintMaxZoom = 7.0;
inline constexpr double kZoomRedrawStep = 0.15;
inline constexpr int kWideBannerMinStations = 500;  // shown above this many

// The visible bounds widened by 35 % of each span on every side (not clamped).
MapViewportBounds expandBounds(const platform::tilemap::LatLngBounds& visible);
// Whether the next box differs enough from the previous one: its centre moved more than 6 %
// (12 % without a gesture) of the previous span, or a span changed by more than 8 % (15 %).
bool shouldRefreshViewport(const std::optional<MapViewportBounds>& previous,
                           const MapViewportBounds& next, bool hasGesture);
// A box of ± halfSpan degrees around a point.
MapViewportBounds boxAround(double latitude, double longitude, double halfSpan);
// The Moscow box the map starts with.
MapViewportBounds defaultRussiaBounds();

// The station count of a country when no list is at hand (0 for a country without a hint);
// the code is trimmed and upper-cased first.
int stationCountHint(const QString& countryCode);
// The list's length, else the map country's hint.
int effectiveStationCount(qsizetype listSize, const QString& countryCode);
// Night unless the mode is "auto"; then the weather's night at a known position, else the
// application theme.
bool isMapNight(const QString& themeMode, bool hasUserPosition, bool weatherIsDay, bool themeIsDark);
// "map.theme_mode" as stored: absent or "day" reads as "night"; any other text as it is.
QString readMapThemeMode(const std::optional<QString>& stored);

// Radius of the roadside overlays: the road query's radius from zoom 12, + 10 km from 10, else
// + 25 km; parts stores take a further 25 km.
double overlayRadiusKm(double queryRadiusKm, double zoom);
inline constexpr double kPartsExtraRadiusKm = 25.0;

// The notice of a locate that found no position, by status.
QString locateNoticeKey(UserLocationStatus status);

}  // namespace korvanta
