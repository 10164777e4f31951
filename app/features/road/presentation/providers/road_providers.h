// The road feature's shared state: the one road search of the run (roadQueryProvider), the
// parts page's search text and chain filter, the automatic move of the search point to each
// new location fix, and the three result lists the road screens watch. Also the two helpers
// that point the map at a place or a store, and the location refresh the road screens share.
#pragma once

#include "features/road/domain/highway_corridor.h"
#include "features/road/domain/parts_store.h"
#include "features/road/domain/road_query.h"
#include "features/road/domain/roadside_poi.h"
#include "platform/async/task.h"
#include "platform/state/state.h"
#include "shared/providers/user_location_provider.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvanta {

class RoadQueryNotifier : public StateNotifier<RoadQuery> {
public:
    RoadQueryNotifier();

    // The fix's point, source gps, highway cleared; kinds, radius and same-day kept.
    void syncFromPosition(double latitude, double longitude);
    void syncFromPosition(const DevicePosition& position);
    // The corridor's point, its id, source highway.
    void selectHighway(const HighwayCorridor& corridor);
    // No clamp here: the screens offer 5 to 80 km.
    void setRadiusKm(double radiusKm);
    // Removes the kind's first occurrence, or appends it; an emptied list falls back to the
    // default kinds.
    void toggleType(const QString& kind);
    void setTypes(QStringList types);
    void setSameDayParts(bool sameDay);
};

// The road search of the run (kept alive): starts at RoadQuery::initial().
extern const StateNotifierProvider<RoadQueryNotifier> roadQueryProvider;
// The parts page's search text, trimmed by the page ("").
extern const StateProvider<QString> partsSearchQueryProvider;
// The parts page's chain code filter (none); "" filters nothing either.
extern const StateProvider<std::optional<QString>> partsChainFilterProvider;
// Once built (by the road and parts pages), moves the search to every later ready fix of
// userLocationProvider unless a highway corridor is chosen, and reloads the two place lists.
extern const Provider<bool> roadLocationAutoSyncProvider;
// The three lists below are dropped when no page watches them (a running look-up is cancelled).
// Roadside places at the search point and radius (OpenStreetMap's only with a GPS point).
extern const FutureProvider<QList<RoadsidePoi>> roadsidePoiProvider;
// Tow services within clamp(radius, 15, 60) km.
extern const FutureProvider<QList<RoadsidePoi>> nearestTowPoiProvider;
// Parts stores within clamp(radius + 25, 25, 120) km of the search point, nearest first: one
// look-up per search point, radius and same-day flag, kept while only the text or the chain
// filter changes.
extern const FutureProvider<QList<PartsStore>> partsStoresLookupProvider;
// The looked-up stores filtered by chain and text.
extern const FutureProvider<QList<PartsStore>> partsStoresProvider;
// Looks the stores up again (refresh, retry).
void reloadPartsStores(ProviderContainer& container);

// The radii the result providers ask for.
double towSearchRadiusKm(double radiusKm);
double partsSearchRadiusKm(double radiusKm);
// The stores that pass the chain filter (none or "" passes all) and the text (trimmed,
// lower-cased; matched against name, address and chain label), in their order.
QList<PartsStore> filterPartsStores(QList<PartsStore> stores, const std::optional<QString>& chain,
                                    const QString& searchText);

// Turns the map's roadside-places layer on and asks the map to fly to the place. No navigation.
void focusRoadPoiOnMap(ProviderContainer& container, const RoadsidePoi& place);
// The same with the parts-stores layer and the store.
void focusPartsStoreOnMap(ProviderContainer& container, const PartsStore& store);
// Runs a fresh location attempt and answers it; never fails.
Task<UserLocationState> refreshRoadUserLocation(ProviderContainer& container);

}  // namespace korvanta
