/*
 * Factories that fill a Route. Page routes set a path and a builder; shell routes set only the
 * shell builder, so isShell tells them apart and a shell's path stays empty.
 */
#include "platform/router/route.h"

#include <utility>

namespace korvanta::platform::router {

Route Route::page(QString path, PageBuilder builder, Transition transition,
                  std::vector<Route> children) {
    Route route;
    route.path = std::move(path);
    route.builder = std::move(builder);
    route.transition = transition;
    route.routes = std::move(children);
    return route;
}

Route Route::page(QString path, PageBuilder builder, std::vector<Route> children) {
    // Lets child routes be passed without naming a transition; Standard is used.
    return page(std::move(path), std::move(builder), Transition::Standard, std::move(children));
}

Route Route::shell(ShellBuilder builder, std::vector<Route> children, Transition transition) {
    Route route;
    route.shellBuilder = std::move(builder);
    route.transition = transition;
    route.routes = std::move(children);
    return route;
}

} // namespace korvanta::platform::router
