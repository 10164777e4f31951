/*
 * Road-page state: hands the base class its two reload functions and the road layer, and turns
 * each filter change into a query update followed by a reload of the places list alone.
 */
#include "features/road/presentation/state/on_the_road_screen_state.h"

#include "features/road/domain/highway_corridor.h"
#include "features/road/presentation/providers/road_providers.h"
#include "shared/providers/map_layer_providers.h"

namespace korvanta {

namespace {

// A refresh reloads the places and the nearest tow services.
void reloadPlacesAndTow(ProviderContainer& container) {
    container.invalidate(roadsidePoiProvider);
    container.invalidate(nearestTowPoiProvider);
}

// After a change of the search only the places list reloads; the nearest tow services keep their
// last result.
void reloadPlaces(ProviderContainer& container) {
    container.invalidate(roadsidePoiProvider);
}

}  // namespace

OnTheRoadScreenState::OnTheRoadScreenState(ProviderContainer& container, QObject* parent)
    : RoadSearchState(container, &reloadPlacesAndTow, &reloadPlaces, mapShowRoadPoiLayerProvider, parent) {}

void OnTheRoadScreenState::toggleType(const QString& kind) {
    container_.read(roadQueryProvider.notifier()).toggleType(kind);
    reloadList();
}

void OnTheRoadScreenState::selectM4() {
    // The first entry of highwayCorridors is taken as the M-4 corridor, so the list must not be
    // empty.
    container_.read(roadQueryProvider.notifier()).selectHighway(highwayCorridors.front());
    reloadList();
}

void OnTheRoadScreenState::openOnMap(const RoadsidePoi& place) {
    focusRoadPoiOnMap(container_, place);
    goToMap();
}

}  // namespace korvanta
