// Plug-in on the channel "korvanta/analytics": the analytics bridge.
// Linux offers no such service to this program yet, so every method answers the error
// "unavailable" and the application's fallbacks run.
#pragma once

#include "plugins/common/unavailable_service_plugin.h"

namespace korvanta::plugins {

using AnalyticsPlugin = UnavailablePlugin<runtime::channels::kAnalytics, "Analytics">;

}  // namespace korvanta::plugins
