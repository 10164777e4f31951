/*
 * Lookup helpers on RouteState, and the exception that marks a location matching no route.
 */
#include "platform/router/route_state.h"

namespace korvanta::platform::router {

std::optional<QString> RouteState::queryParameter(const QString& name) const {
    const auto it = queryParameters.constFind(name);
    if (it == queryParameters.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

bool RouteState::isNotFound() const {
    if (!error) {
        return false;
    }
    try {
        // The type inside an exception_ptr can only be learned by rethrowing it. Any other type of
        // error answers false.
        std::rethrow_exception(error);
    } catch (const RouteNotFoundException&) {
        return true;
    } catch (...) {
        return false;
    }
}

RouteNotFoundException::RouteNotFoundException(const QString& path)
    : korvanta::Exception(QStringLiteral("Page not found: ") + path) {}

} // namespace korvanta::platform::router
