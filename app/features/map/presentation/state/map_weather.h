// MapWeather: when the map screen asks for the weather and when its chip's clock ticks. Camera
// moves ask through the state's weather debounce; a fix and a city jump ask at once (force).
// The request itself is installed from outside (setRequest); its reply lands in the state's
// weather fields. The clock ticks once a reply is in.
#pragma once

#include "platform/tilemap/map_controller.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <optional>

namespace korvanta {

class MapScreenState;

class MapWeather : public QObject {
public:
    using Request = std::function<void(platform::tilemap::LatLng, bool force)>;

    explicit MapWeather(MapScreenState& state);

    void setRequest(Request request) { request_ = std::move(request); }
    // Asks for the point once the camera has rested.
    void schedule(platform::tilemap::LatLng point);
    // Asks for the point now, even near the last weather point.
    void requestNow(platform::tilemap::LatLng point);
    // The place's local time now: the server's time plus the time since the reply plus the
    // place's offset; none before the first reply.
    std::optional<QDateTime> localTime() const;

private:
    MapScreenState& state_;
    Request request_;
    platform::tilemap::LatLng pendingPoint_;
};

}  // namespace korvanta
