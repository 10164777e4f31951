// Installs what the map screen opens into one map screen: the station detail panel, the
// driving assistant sheet, the weather reading and place search, and the displayed station
// texts for its text filter. The route of the map tab calls it for every map screen it builds.
#pragma once

#include "platform/state/state.h"

namespace korvanta {

class MapScreen;

void installMapCompanions(MapScreen& screen, ProviderContainer& container);

}  // namespace korvanta
