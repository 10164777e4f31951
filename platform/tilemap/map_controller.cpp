/*
 * Keeps the one camera of a map and funnels every change, whether a jump, a gesture result, new
 * zoom limits or a resize, through apply. apply rejects non-finite values, clamps the zoom to the
 * limits, normalises the centre and reports only a camera that really differs from the current
 * one, first to the callback and then through the signal.
 */
#include "platform/tilemap/map_controller.h"

#include <algorithm>
#include <cmath>

namespace korvanta::platform::tilemap {

MapController::MapController(QObject* parent) : QObject(parent) {}

bool MapController::move(LatLng center, double zoom) {
    MapCamera next = camera_;
    next.center = center;
    next.zoom = zoom;
    return apply(next, false);
}

bool MapController::moveByGesture(const MapCamera& next) {
    MapCamera adjusted = next;
    // The viewport stays the controller's own: a gesture's result cannot change it.
    adjusted.viewportSize = camera_.viewportSize;
    return apply(adjusted, true);
}

void MapController::setZoomRange(double minZoom, double maxZoom) {
    if (!std::isfinite(minZoom) || !std::isfinite(maxZoom)) {
        return;
    }
    // The limits are put in order and kept within 0 to 30: setZoomRange(25, 40) gives 25 to 30.
    // Reapplying the camera afterwards pulls its zoom inside the new range.
    minZoom_ = std::clamp(std::min(minZoom, maxZoom), 0.0, 30.0);
    maxZoom_ = std::clamp(std::max(minZoom, maxZoom), minZoom_, 30.0);
    apply(camera_, false);
}

void MapController::setViewportSize(QSizeF size) {
    if (!size.isValid()) {
        // A size with a negative side becomes the empty default, so isLaidOut reads false.
        size = QSizeF();
    }
    MapCamera next = camera_;
    next.viewportSize = size;
    apply(next, false);
}

void MapController::setOnPositionChanged(PositionChangedCallback callback) {
    onPositionChanged_ = std::move(callback);
}

bool MapController::apply(MapCamera next, bool hasGesture) {
    if (!next.center.isFinite() || !std::isfinite(next.zoom)) {
        return false;
    }
    next.zoom = std::clamp(next.zoom, minZoom_, maxZoom_);
    next = next.normalized();
    // Equality covers centre, zoom and viewport, so a move that clamping turns into no move
    // reports nothing.
    if (next == camera_) {
        return false;
    }
    camera_ = next;
    // Listeners get this camera even if one of them moves the map again.
    const MapCamera reported = camera_;
    reportPositionChanged(this, onPositionChanged_, reported, hasGesture);
    return true;
}

}  // namespace korvanta::platform::tilemap
