// MapCameraPublisher: the map screen's camera moves and the viewport it publishes. Camera
// changes settle through the state's viewport debounce; a settled view publishes its widened
// box (mapViewportBoundsProvider) unless a drag kept it inside the last one at about the same
// scale. Works on MapScreenState's fields (zoom, viewportBounds, viewportDebounce).
#pragma once

#include "features/map/presentation/providers/map_stations_provider.h"
#include "platform/tilemap/map_controller.h"

#include <QObject>

namespace korvanta {

class MapScreenState;

class MapCameraPublisher : public QObject {
public:
    explicit MapCameraPublisher(MapScreenState& state);

    // A camera change: kept, and published once the debounce settles.
    void cameraChanged(const platform::tilemap::MapCamera& camera, bool hasGesture);
    // Publishes the box (and, with remember, keeps it as the view's published box).
    void publishBounds(const MapViewportBounds& box, bool remember);
    void moveCamera(platform::tilemap::LatLng center, double zoom);
    // The map country "RU", the box published and kept, the camera at the centre and zoom,
    // the feed reloaded.
    void showArea(const MapViewportBounds& box, platform::tilemap::LatLng center, double zoom);

private:
    void settle();

    MapScreenState& state_;
    platform::tilemap::MapCamera pendingCamera_;
    bool pendingGesture_ = false;
};

}  // namespace korvanta
