// The camera controller of a map: holds the camera (centre, fractional zoom, viewport), moves it
// immediately (no animation) and tells listeners about every change together with whether a
// gesture of the user caused it. A screen's state object may own one and drive it before any view
// exists; the view attaches to it and feeds it its size and the user's gestures.
#pragma once

#include "platform/tilemap/map_camera.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace korvanta::platform::tilemap {

class MapController : public QObject {
    Q_OBJECT

public:
    using PositionChangedCallback = std::function<void(const MapCamera& camera, bool hasGesture)>;

    explicit MapController(QObject* parent = nullptr);

    const MapCamera& camera() const { return camera_; }
    LatLng center() const { return camera_.center; }
    double zoom() const { return camera_.zoom; }
    LatLngBounds visibleBounds() const { return camera_.visibleBounds(); }
    // A view has given the camera a non-empty viewport; before that the bounds are just the centre.
    bool isLaidOut() const { return !camera_.viewportSize.isEmpty(); }

    // Jumps to the point at the zoom (clamped to the zoom range; latitude clamped, longitude
    // wrapped). Reports the change with hasGesture false; answers false and reports nothing when
    // the camera stays as it was or a value is not finite.
    bool move(LatLng center, double zoom);
    // The same for a gesture's result (hasGesture true); used by the view.
    bool moveByGesture(const MapCamera& next);

    // Zoom limits of the camera; by default 0 to 22, wide enough for every tile service.
    void setZoomRange(double minZoom, double maxZoom);
    double minZoom() const { return minZoom_; }
    double maxZoom() const { return maxZoom_; }

    // Set by the view whenever it is resized; a change is reported with hasGesture false.
    void setViewportSize(QSizeF size);

    // Called for every change, before positionChanged is emitted.
    void setOnPositionChanged(PositionChangedCallback callback);

signals:
    void positionChanged(const korvanta::platform::tilemap::MapCamera& camera, bool hasGesture);

private:
    bool apply(MapCamera next, bool hasGesture);

    MapCamera camera_;
    double minZoom_ = 0.0;
    double maxZoom_ = 22.0;
    PositionChangedCallback onPositionChanged_;
};

// Tells a camera change first to `callback` (run from a copy, so it may replace itself) and then
// through `owner`'s positionChanged signal, unless the callback deleted `owner` (a screen closing
// on a move): then nothing more touches it.
template <class Owner>
void reportPositionChanged(Owner* owner, const MapController::PositionChangedCallback& callback,
                           const MapCamera& camera, bool hasGesture) {
    QPointer<Owner> self(owner);
    if (callback) {
        const MapController::PositionChangedCallback copy = callback;
        copy(camera, hasGesture);
    }
    if (self) {
        emit self->positionChanged(camera, hasGesture);
    }
}

}  // namespace korvanta::platform::tilemap
