// Plug-in on the channel "korvanta/connectivity": network reachability.
// Linux offers no such service to this program yet, so every method answers the error
// "unavailable" and the application's fallbacks run.
#pragma once

#include "plugins/common/unavailable_service_plugin.h"

namespace korvanta::plugins {

using ConnectivityPlugin = UnavailablePlugin<runtime::channels::kConnectivity, "Network reachability">;

}  // namespace korvanta::plugins
