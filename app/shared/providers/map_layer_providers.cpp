/*
 * Creates the three shared map state cells: both roadside layers start hidden and no fly-to focus
 * is set.
 */
#include "shared/providers/map_layer_providers.h"

namespace korvanta {

const platform::state::StateProvider<bool> mapShowRoadPoiLayerProvider(false);
const platform::state::StateProvider<bool> mapShowPartsStoresLayerProvider(false);
const platform::state::StateProvider<std::optional<RoadMapFocus>> roadMapFocusProvider(
    std::optional<RoadMapFocus>{});

}  // namespace korvanta
