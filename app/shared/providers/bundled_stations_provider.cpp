/*
 * Hands readers the address of the process-wide bundled stations service, which a container may
 * override.
 */
#include "shared/providers/bundled_stations_provider.h"

namespace korvanta {

const platform::state::Provider<BundledStationsService*> bundledStationsServiceProvider(
    [](platform::state::Ref&) { return &bundledStationsService(); });

}  // namespace korvanta
