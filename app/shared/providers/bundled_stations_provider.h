// The stations shipped with the app as the providers reach them. The service itself is the one
// process-wide object of bundledStationsService(); this provider answers it, so that a test
// container can hand the map feed and the offline packs a service over a list of its own.
#pragma once

#include "platform/state/provider.h"
#include "shared/services/bundled_stations_service.h"

namespace korvanta {

// Default: &bundledStationsService().
extern const platform::state::Provider<BundledStationsService*> bundledStationsServiceProvider;

}  // namespace korvanta
