// Plug-in on the channel "korvanta/deep_links": incoming deep links (addresses that open
// the application).
// Linux offers no such service to this program yet, so every method answers the error
// "unavailable" and the application's fallbacks run.
#pragma once

#include "plugins/common/unavailable_service_plugin.h"

namespace korvanta::plugins {

using DeepLinksPlugin = UnavailablePlugin<runtime::channels::kDeepLinks, "Deep links">;

}  // namespace korvanta::plugins
