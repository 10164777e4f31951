// One entry of the route table: a page route ("/chat/:roomId", with child routes whose paths
// continue the parent's) or a shell route (a frame widget around its child routes' pages,
// which consumes no path segment).
#pragma once

#include "platform/router/route_state.h"

#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace korvanta::platform::router {

class Navigator;

// How a page enters and leaves its navigator.
enum class Transition {
    Standard, // slide in from the side while fading in
    None,     // appears and disappears at once (tab pages)
};

// Builds the page of a route. The navigator takes ownership of the returned widget.
using PageBuilder = std::function<QWidget*(const RouteState& state)>;
// Builds a shell around `child`, the navigator that shows the shell's pages; the shell puts it
// into its layout. The state is that of the shell's current page (so its location is the
// current location); later changes reach the shell through RouteAware.
using ShellBuilder = std::function<QWidget*(const RouteState& state, Navigator* child)>;

struct Route {
    QString path;              // "/settings", or relative for a child ("offline-maps"); empty for a shell
    PageBuilder builder;       // set for a page route
    ShellBuilder shellBuilder; // set for a shell route
    Transition transition = Transition::Standard;
    std::vector<Route> routes; // child routes, tried in order

    bool isShell() const { return static_cast<bool>(shellBuilder); }

    static Route page(QString path, PageBuilder builder, Transition transition = Transition::Standard,
                      std::vector<Route> children = {});
    static Route page(QString path, PageBuilder builder, std::vector<Route> children);
    static Route shell(ShellBuilder builder, std::vector<Route> children,
                       Transition transition = Transition::Standard);
};

// A page that wants to hear of later locations while it stays shown (a query that changed,
// or, for a shell, a move between its pages) implements this beside QWidget.
class RouteAware {
public:
    virtual ~RouteAware() = default;
    virtual void routeStateChanged(const RouteState& state) = 0;
};

} // namespace korvanta::platform::router
