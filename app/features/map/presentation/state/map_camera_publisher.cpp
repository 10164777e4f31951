/*
 * Turns map camera moves into published viewport boxes. cameraChanged stores the latest camera and
 * gesture flag and restarts the state's viewportDebounce, whose timeout runs settle, so a burst of
 * moves is checked once with the last camera. settle widens the visible bounds, asks
 * shouldRefreshViewport, and skips drags that stay inside the kept box at a similar span.
 * publishBounds writes the box to mapViewportBoundsProvider and can keep it in
 * state_.viewportBounds, which later settles compare against. showArea also sets the country and
 * zoom, moves the camera and reloads the stations.
 */
#include "features/map/presentation/state/map_camera_publisher.h"

#include "features/map/presentation/state/map_screen_state.h"
#include "features/map/presentation/utils/map_viewport.h"
#include "shared/providers/app_settings_providers.h"
#include "shared/providers/map_layer_providers.h"

#include <cmath>

namespace korvanta {

using platform::tilemap::LatLng;
using platform::tilemap::MapCamera;

namespace {

// Whether the visible box lies inside the published one: a pan that keeps it there needs no
// new stations.
bool inside(const MapViewportBounds& outer, const platform::tilemap::LatLngBounds& visible) {
    return visible.south >= outer.minLat && visible.north <= outer.maxLat && visible.west >= outer.minLng &&
           visible.east <= outer.maxLng;
}

bool spansChanged(const MapViewportBounds& previous, const MapViewportBounds& next, double fraction) {
    const double latSpan = std::abs(previous.maxLat - previous.minLat);
    const double lngSpan = std::abs(previous.maxLng - previous.minLng);
    return std::abs(std::abs(next.maxLat - next.minLat) - latSpan) > fraction * latSpan ||
           std::abs(std::abs(next.maxLng - next.minLng) - lngSpan) > fraction * lngSpan;
}

}  // namespace

MapCameraPublisher::MapCameraPublisher(MapScreenState& state) : state_(state) {
    // Restarting the timer on each change delays settle until the moves pause.
    connect(&state_.viewportDebounce, &QTimer::timeout, this, [this] { settle(); });
}

void MapCameraPublisher::cameraChanged(const MapCamera& camera, bool hasGesture) {
    pendingCamera_ = camera;
    pendingGesture_ = hasGesture;
    state_.viewportDebounce.start();
}

void MapCameraPublisher::settle() {
    const std::optional<MapViewportBounds>& published = state_.viewportBounds;
    const platform::tilemap::LatLngBounds visible = pendingCamera_.visibleBounds();
    // Containment is tested on the raw visible bounds, while the span test compares the widened
    // box.
    const MapViewportBounds box = expandBounds(visible);
    if (!shouldRefreshViewport(published, box, pendingGesture_)) return;
    // A drag that keeps the view inside the published box at about the same scale needs no
    // new stations: the map only repaints.
    if (pendingGesture_ && published && inside(*published, visible) && !spansChanged(*published, box, 0.08)) {
        return;
    }
    publishBounds(box, true);
}

void MapCameraPublisher::publishBounds(const MapViewportBounds& box, bool remember) {
    // With remember false the provider gets the box, but settle keeps comparing against the older
    // kept box.
    if (remember) state_.viewportBounds = box;
    state_.container().set(mapViewportBoundsProvider, std::optional<MapViewportBounds>(box));
}

void MapCameraPublisher::moveCamera(LatLng center, double zoom) {
    state_.mapController->move(center, zoom);
}

void MapCameraPublisher::showArea(const MapViewportBounds& box, LatLng center, double zoom) {
    state_.container().set(selectedMapCountryProvider, QStringLiteral("RU"));
    publishBounds(box, true);
    state_.zoom = zoom;
    // Bounds and zoom are stored before the move, and the invalidate forces the stations feed to
    // reload for the new box.
    moveCamera(center, zoom);
    state_.container().invalidate(mapStationsProvider);
}

}  // namespace korvanta
