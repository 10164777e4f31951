/*
 * Holds the road search notifier, the providers built on it, and helpers that derive radii, filter
 * stores and steer the map. Location fixes flow through roadLocationAutoSyncProvider into the
 * search, and the result providers watch the search, so any change to it rebuilds them. Parts
 * stores are fetched by a lookup provider that depends only on the search; a second provider
 * filters that list by chain and text, so typing never fetches again.
 */
#include "features/road/presentation/providers/road_providers.h"

#include "features/road/data/road_repository.h"
#include "features/road/presentation/utils/road_poi_ui.h"
#include "shared/providers/map_layer_providers.h"

#include <algorithm>

namespace korvanta {

RoadQueryNotifier::RoadQueryNotifier() : StateNotifier<RoadQuery>(RoadQuery::initial()) {}

void RoadQueryNotifier::syncFromPosition(double latitude, double longitude) {
    // clearHighway drops any corridor id, so a GPS search is not tied to an earlier highway.
    setState(state().copyWith(
        {.lat = latitude, .lng = longitude, .source = RoadLocationSource::gps, .clearHighway = true}));
}

void RoadQueryNotifier::syncFromPosition(const DevicePosition& position) {
    syncFromPosition(position.latitude, position.longitude);
}

void RoadQueryNotifier::selectHighway(const HighwayCorridor& corridor) {
    // The corridor's id is stored as text; clearHighway stays false, so this highwayId is applied.
    setState(state().copyWith({.lat = corridor.lat,
                               .lng = corridor.lng,
                               .highwayId = corridor.id.toString(),
                               .source = RoadLocationSource::highway}));
}

void RoadQueryNotifier::setRadiusKm(double radiusKm) {
    setState(state().copyWith({.radiusKm = radiusKm}));
}

void RoadQueryNotifier::toggleType(const QString& kind) {
    // Works on a copy of the list that only setTypes writes back. Toggling off the last selected
    // kind empties the list, and setTypes turns that into all default kinds.
    QStringList types = state().types;
    const qsizetype at = types.indexOf(kind);
    if (at >= 0) {
        types.removeAt(at);
    } else {
        types.append(kind);
    }
    setTypes(std::move(types));
}

void RoadQueryNotifier::setTypes(QStringList types) {
    setState(state().copyWith({.types = types.isEmpty() ? defaultRoadPoiTypes() : std::move(types)}));
}

void RoadQueryNotifier::setSameDayParts(bool sameDay) {
    setState(state().copyWith({.sameDayParts = sameDay}));
}

const StateNotifierProvider<RoadQueryNotifier> roadQueryProvider(
    [](Ref&) { return std::make_unique<RoadQueryNotifier>(); });

const StateProvider<QString> partsSearchQueryProvider(QString{});

const StateProvider<std::optional<QString>> partsChainFilterProvider(std::optional<QString>{});

namespace {

void onLocationChanged(ProviderContainer* container, const UserLocationValue& value) {
    const UserLocationState* state = value.valueOrNull();
    // Skips values that are still loading or have no value, states that are not ready, and ready
    // states without a position.
    if (state == nullptr || value.isLoading() || state->status != UserLocationStatus::ready || !state->position) {
        return;
    }
    if (container->read(roadQueryProvider).source == RoadLocationSource::highway) {
        return;  // a chosen corridor is never overridden by the GPS
    }
    container->read(roadQueryProvider.notifier()).syncFromPosition(*state->position);
    container->invalidate(roadsidePoiProvider);
    container->invalidate(nearestTowPoiProvider);
}

Task<QList<RoadsidePoi>> loadRoadsidePoi(Ref ref) {
    const RoadQuery query = ref.watch(roadQueryProvider);
    const std::shared_ptr<RoadRepository> repository = ref.watch(roadRepositoryProvider);
    // The fifth argument is true only for a GPS point; the highway id is passed as it is, empty
    // when there is none.
    co_return co_await repository->nearbyPoi(query.lat, query.lng, query.radiusKm, query.types,
                                             query.source == RoadLocationSource::gps, query.highwayId);
}

Task<QList<RoadsidePoi>> loadNearestTow(Ref ref) {
    const RoadQuery query = ref.watch(roadQueryProvider);
    const std::shared_ptr<RoadRepository> repository = ref.watch(roadRepositoryProvider);
    co_return co_await repository->nearbyTowServices(query.lat, query.lng, towSearchRadiusKm(query.radiusKm));
}

Task<QList<PartsStore>> lookUpPartsStores(Ref ref) {
    // Watching the auto-sync provider here keeps the location listener alive for as long as the
    // store lookup exists.
    ref.watch(roadLocationAutoSyncProvider);
    const RoadQuery query = ref.watch(roadQueryProvider);
    const std::shared_ptr<RoadRepository> repository = ref.watch(roadRepositoryProvider);
    // Example: a 15 km search radius asks for 40 km, 0 asks for 25 and 100 asks for 120.
    co_return co_await repository->nearbyPartsStores(query.lat, query.lng, partsSearchRadiusKm(query.radiusKm),
                                                     query.sameDayParts);
}

Task<QList<PartsStore>> loadPartsStores(Ref ref) {
    // Watched so that a new lookup rebuilds this list; the value itself is awaited through
    // readFuture below, and chain or text changes only filter again.
    ref.watch(partsStoresLookupProvider);
    const std::optional<QString> chain = ref.watch(partsChainFilterProvider);
    const QString text = ref.watch(partsSearchQueryProvider);
    ProviderContainer* container = &ref.container();
    QList<PartsStore> stores = co_await platform::state::readFuture(container, partsStoresLookupProvider);
    co_return filterPartsStores(std::move(stores), chain, text);
}

}  // namespace

const Provider<bool> roadLocationAutoSyncProvider([](Ref& ref) {
    ProviderContainer* container = &ref.container();
    ref.listen(userLocationProvider,
               [container](const UserLocationValue& value) { onLocationChanged(container, value); });
    return true;
});

// The lists go when their last page closes: a look-up still running then (an Overpass request
// can take 18 s) is cancelled with its build instead of finishing for nobody. The search itself
// stays, and the pages look up afresh when they open.
const FutureProvider<QList<RoadsidePoi>> roadsidePoiProvider(&loadRoadsidePoi, Lifetime::AutoDispose);
const FutureProvider<QList<RoadsidePoi>> nearestTowPoiProvider(&loadNearestTow, Lifetime::AutoDispose);
const FutureProvider<QList<PartsStore>> partsStoresLookupProvider(&lookUpPartsStores, Lifetime::AutoDispose);
const FutureProvider<QList<PartsStore>> partsStoresProvider(&loadPartsStores, Lifetime::AutoDispose);

// Both are invalidated: the lookup so it fetches anew, and the filtered list that reads from it.
void reloadPartsStores(ProviderContainer& container) {
    container.invalidate(partsStoresLookupProvider);
    container.invalidate(partsStoresProvider);
}

double towSearchRadiusKm(double radiusKm) {
    // Example: 5 km asks for 15, 30 stays 30, and 80 becomes 60.
    return std::clamp(radiusKm, 15.0, 60.0);
}

double partsSearchRadiusKm(double radiusKm) {
    return std::clamp(radiusKm + 25.0, 25.0, 120.0);
}

QList<PartsStore> filterPartsStores(QList<PartsStore> stores, const std::optional<QString>& chain,
                                    const QString& searchText) {
    if (chain && !chain->isEmpty()) {
        // The chain code must match exactly, case included; an empty filter skips this step.
        stores.removeIf([&](const PartsStore& store) { return store.chainCode != *chain; });
    }
    const QString needle = searchText.trimmed().toLower();
    if (!needle.isEmpty()) {
        // A store stays if any one of its name, address or chain label contains the text. For
        // example, "lenin" keeps a store whose only match is its address.
        stores.removeIf([&](const PartsStore& store) {
            return !store.name.toLower().contains(needle) &&
                   !(store.address && store.address->toLower().contains(needle)) &&
                   !PartsStoreUi::chainLabel(store.chainCode).toLower().contains(needle);
        });
    }
    return stores;
}

void focusRoadPoiOnMap(ProviderContainer& container, const RoadsidePoi& place) {
    // Turns the layer on as well as setting the focus, so the focused place has its marker drawn.
    container.set(mapShowRoadPoiLayerProvider, true);
    container.set(roadMapFocusProvider, std::optional<RoadMapFocus>(RoadMapFocus{place.latitude, place.longitude}));
}

void focusPartsStoreOnMap(ProviderContainer& container, const PartsStore& store) {
    container.set(mapShowPartsStoresLayerProvider, true);
    container.set(roadMapFocusProvider, std::optional<RoadMapFocus>(RoadMapFocus{store.latitude, store.longitude}));
}

Task<UserLocationState> refreshRoadUserLocation(ProviderContainer& container) {
    // Returns the notifier's refresh task directly for the caller to await.
    return container.read(userLocationProvider.notifier()).refresh();
}

}  // namespace korvanta
