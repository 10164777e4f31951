// The router's default error page: "Page not found: " + path for a location that matched no
// route, the error's text for any other failed move (too many redirects, a failing redirect).
#pragma once

#include "platform/router/route_state.h"

class QWidget;

namespace korvanta::platform::router {

QWidget* buildDefaultErrorPage(const RouteState& state);

// The text the default error page shows.
QString errorPageText(const RouteState& state);

} // namespace korvanta::platform::router
