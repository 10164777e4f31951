// Small map state shared with other screens: the two roadside layer switches and the point the
// map is asked to fly to. The road and parts screens turn a layer on and set the focus before
// they open the map; the map flies there once and clears the focus. They live below both
// features, so the road screens set them without knowing the map.
#pragma once

#include "platform/state/provider.h"

#include <optional>

namespace korvanta {

// A point the map flies to once.
struct RoadMapFocus {
    double latitude = 0.0;
    double longitude = 0.0;

    bool operator==(const RoadMapFocus&) const = default;
};

// Whether the map shows the roadside-places layer (false).
extern const platform::state::StateProvider<bool> mapShowRoadPoiLayerProvider;
// Whether the map shows the parts-stores layer (false).
extern const platform::state::StateProvider<bool> mapShowPartsStoresLayerProvider;
// The point the map should fly to once (none).
extern const platform::state::StateProvider<std::optional<RoadMapFocus>> roadMapFocusProvider;

}  // namespace korvanta
