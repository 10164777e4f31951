#include "features/road/presentation/state/on_the_road_screen_state.h"

#include "features/road/domain/highway_corridor.h"
#include "features/road/presentation/providers/road_providers.h"
#include "shared/providers/map_layer_providers.h"

namespace korvanta {

OnTheRoadScreenState::OnTheRoadScreenState(ProviderContainer& container, QObject* parent)
    : QObject(parent), container_(container) {}

OnTheRoadScreenState::~OnTheRoadScreenState() = default;

Task<void> OnTheRoadScreenState::runRefresh(ProviderContainer* container) {
    const UserLocationState state = co_await refreshRoadUserLocation(*container);
    if (state.status == UserLocationStatus::ready && state.position) {
        container->read(roadQueryProvider.notifier()).syncFromPosition(*state.position);
    }
    container->invalidate(roadsidePoiProvider);
    container->invalidate(nearestTowPoiProvider);
}

void OnTheRoadScreenState::bootstrapLocation() {
    scope_.launch(runRefresh(&container_));
}

Task<void> OnTheRoadScreenState::refresh() {
    return runRefresh(&container_);
}

void OnTheRoadScreenState::toggleType(const QString& kind) {
    container_.read(roadQueryProvider.notifier()).toggleType(kind);
    container_.invalidate(roadsidePoiProvider);
}

void OnTheRoadScreenState::expandRadius() {
    container_.read(roadQueryProvider.notifier()).setRadiusKm(80);
    container_.invalidate(roadsidePoiProvider);
}

void OnTheRoadScreenState::selectM4() {
    container_.read(roadQueryProvider.notifier()).selectHighway(highwayCorridors.front());
    container_.invalidate(roadsidePoiProvider);
}

void OnTheRoadScreenState::openOnMap(const RoadsidePoi& place) {
    focusRoadPoiOnMap(container_, place);
    emit navigateRequested(QStringLiteral("/map"));
}

void OnTheRoadScreenState::showLayerOnMap() {
    container_.set(mapShowRoadPoiLayerProvider, true);
    emit navigateRequested(QStringLiteral("/map"));
}

}  // namespace korvanta
