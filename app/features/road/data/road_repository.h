// RoadRepository: the road feature's answers to "which parts stores, which roadside places and
// which tow services lie around a point", joining the backend's curated rows (two stored
// procedures) with what OpenStreetMap's Overpass service knows. The backend's rows come first
// and win over near duplicates from OpenStreetMap. It keeps no state and caches nothing.
#pragma once


#include "features/road/data/road_osm_service.h"
#include "features/road/domain/parts_store.h"
#include "features/road/domain/roadside_poi.h"
#include "platform/async/task.h"
#include "platform/state/state.h"
#include "shared/repositories/backend_repository.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace korvanta {


class RoadRepository : public BackendRepository {
public:
    // Items with equal names (lower-cased, trimmed) closer than this are one place; the backend's
    // copy is kept. Exactly this far apart keeps both.
    static constexpr double kPartsStoreMergeMeters = 100.0;
    static constexpr double kPoiMergeMeters = 80.0;

    // `session` may have no client (the backend was never initialised): every look-up then fails with
    // "Supabase is not initialized". `osm` must not be null.
    RoadRepository(BackendSession session, std::shared_ptr<RoadOsmService> osm);
    virtual ~RoadRepository();

    // The backend's stores ("rpc_nearby_parts_stores"), then OpenStreetMap's, merged, each with
    // its distance from the point, nearest first; with `sameDayOnly` only same-day stores. A
    // backend failure is logged and reaches the caller.
    virtual Task<QList<PartsStore>> nearbyPartsStores(double latitude, double longitude,
                                                      double radiusKm, bool sameDayOnly = false);
    // The backend's places ("rpc_nearby_roadside_poi"; "p_types" only for a non-empty kind list,
    // "p_highway" only for a non-empty highway). With `includeOsm`, OpenStreetMap's places of
    // the same kinds are merged in and the answer is sorted by distance; without it the
    // backend's rows come as they are. A backend failure is logged and reaches the caller.
    virtual Task<QList<RoadsidePoi>> nearbyPoi(double latitude, double longitude, double radiusKm,
                                               QStringList types, bool includeOsm,
                                               std::optional<QString> highwayId = std::nullopt);
    // Tow services: the backend's "repair" places with a tow-like name merged with
    // OpenStreetMap's tow services, or every backend "repair" place when that is empty; each
    // with its distance, nearest first. Both look-ups run at once; when the backend fails the
    // Overpass request still running is cancelled and its answer never arrives.
    virtual Task<QList<RoadsidePoi>> nearbyTowServices(double latitude, double longitude,
                                                       double radiusKm);

    // The merges: `first` (the backend's) then `second`, dropping every item that lies closer
    // than the threshold to an item already kept with the same lower-cased, trimmed name; then
    // distances from the point and an ascending sort by distance.
    static QList<PartsStore> mergePartsStores(const QList<PartsStore>& first,
                                              const QList<PartsStore>& second, double latitude,
                                              double longitude);
    static QList<RoadsidePoi> mergePoi(const QList<RoadsidePoi>& first,
                                       const QList<RoadsidePoi>& second, double latitude,
                                       double longitude);
    // The lower-cased name contains "эвак", "evac" or "tow".
    static bool isTowName(const QString& name);
    // The great-circle distance used for every distance here (haversine, 6,378,137 m sphere).
    static double distanceMeters(double fromLat, double fromLng, double toLat, double toLng);

protected:
    // For test doubles that answer every call themselves.
    RoadRepository() = default;

private:
    Task<QList<PartsStore>> fetchDbPartsStores(double latitude, double longitude, double radiusKm,
                                               bool sameDayOnly);
    Task<QList<RoadsidePoi>> fetchDbPoi(QStringList types, double latitude, double longitude,
                                        double radiusKm, std::optional<QString> highwayId);

    std::shared_ptr<RoadOsmService> osm_;
};

// The Overpass client of the run, over the run's network manager.
extern const Provider<std::shared_ptr<RoadOsmService>> roadOsmServiceProvider;
// The road repository of the run, over the process-wide backend client and roadOsmServiceProvider.
extern const Provider<std::shared_ptr<RoadRepository>> roadRepositoryProvider;

}  // namespace korvanta
