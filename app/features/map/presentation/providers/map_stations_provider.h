// The map's station feed. The map publishes the bounds it shows (mapViewportBoundsProvider) and
// mapStationsProvider answers the stations for them, choosing the source in a fixed order: the
// active offline region pack, the stations shipped with the app, the cached or freshly fetched
// stations of the bounds, and finally the stations of the whole map country. Pack and shipped
// stations get the latest crowd status laid over them when the backend answers. The feed never
// fails: a source that fails is skipped (the repository logs its own failures).
#pragma once

#include "platform/async/task.h"
#include "platform/state/state.h"
#include "shared/models/fuel_station.h"
#include "shared/repositories/station_repository.h"
#include "shared/services/bundled_stations_service.h"

#include <QDateTime>
#include <QHash>
#include <QList>

#include <memory>
#include <optional>

namespace korvanta {

// The box of the view in degrees: south, west, north and east edges.
// The map's visible bounds: the same four edges the station reads take.
using MapViewportBounds = StationBounds;

// The view's bounds as the map screen last published them (none at first).
extern const StateProvider<std::optional<MapViewportBounds>> mapViewportBoundsProvider;
// The stations of the published view. Recomputed on every change of the map country, the
// bounds, the offline revision counter or the active region id, and on every invalidation;
// only the newest computation's answer is published.
extern const FutureProvider<QList<FuelStation>> mapStationsProvider;

// The live statuses the feed last had from the backend, by station. When a later status request
// fails, these are laid over the stations instead, so a status known a minute ago stays on the
// map (its confirmation time tells its age) rather than turning into "no data".
class MapLiveStatusMemory {
public:
    static constexpr qsizetype kMaxStations = 50000;
    void remember(const QList<FuelStation>& liveRows);
    // The remembered rows of these stations.
    QList<FuelStation> rowsFor(const QList<FuelStation>& stations) const;
    qsizetype size() const { return rows_.size(); }

private:
    QHash<QString, FuelStation> rows_;
};

// Whether the backend answered the feed's latest run: any read of it that answered (statuses,
// the bounds, the country) makes the map online; a run whose every read failed makes it
// offline, and the map keeps the remembered statuses, says so once, and asks again until it
// answers. A run that needed no backend read (a wide view over shipped stations) ends it too:
// it shows no backend statuses to warn of.
struct MapLiveStatusHealth {
    bool offline = false;
    std::optional<QDateTime> lastLiveUtc;  // when statuses last came from the backend
    bool operator==(const MapLiveStatusHealth&) const = default;
};

extern const Provider<std::shared_ptr<MapLiveStatusMemory>> mapLiveStatusMemoryProvider;
extern const StateProvider<MapLiveStatusHealth> mapLiveStatusHealthProvider;

// The feed's limits.
inline constexpr double kMapFeedMaxSpanDegrees = 20.0;       // a view this wide shows nothing
inline constexpr double kMapFeedNearSpanDegrees = 10.0;      // overlay and bounds fetch below it
inline constexpr double kMapFeedWideLatitudeSpan = 5.0;      // more than this: the larger limit
inline constexpr int kMapFeedRowLimit = 3000;
inline constexpr int kMapFeedWideRowLimit = 5000;
inline constexpr int kMapFeedLiveStatusLimit = 500;

// A shipped station as a FuelStation: empty brand and country code become none, created
// 1 January 2026 00:00 local time, everything else at its default.
FuelStation bundledToFuelStation(const BundledStation& shipped);
// The stations inside the view (all four edges inclusive), in their order.
QList<FuelStation> filterToViewport(const QList<FuelStation>& stations, const MapViewportBounds& view);
// Lays the live rows over the stations of the same id (a later live row of an id wins): the
// confirmation count, verified flag, fuel types and source metadata always, the last
// confirmation, status confidence, latest status and wait, address and city when the live row
// has them. Other stations, and the order, stay as they are; live rows without a station add
// nothing.
QList<FuelStation> overlayLiveStatus(QList<FuelStation> stations, const QList<FuelStation>& liveRows);

}  // namespace korvanta
