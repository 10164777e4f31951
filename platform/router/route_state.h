// What a page builder, a shell builder and the redirect learn about a location: the location
// itself, the route that matched it, its decoded path and query parameters and an optional
// extra object handed along with the move.
#pragma once

#include "platform/core/exception.h"

#include <QHash>
#include <QString>

#include <any>
#include <exception>
#include <optional>

namespace korvanta::platform::router {

class Router;

struct RouteState {
    QString location;        // the whole location moved to (path and query)
    QString path;            // its path, as written
    QString matchedLocation; // the part of the path matched by this route and its parents
    QString fullPath;        // the matched pattern, e.g. "/chat/:roomId"
    QHash<QString, QString> pathParameters;  // percent-decoded
    QHash<QString, QString> queryParameters; // decoded; last value of a repeated key
    std::any extra;          // handed over by go/push; empty when none
    std::exception_ptr error; // set on the error page: not found, too many redirects, ...
    Router* router = nullptr; // the router that made this state; outlives every page

    // The decoded path parameter, empty when the route has none of that name.
    QString pathParameter(const QString& name) const { return pathParameters.value(name); }
    std::optional<QString> queryParameter(const QString& name) const;
    QString queryParameter(const QString& name, const QString& fallback) const {
        return queryParameters.value(name, fallback);
    }
    // The extra object when it holds a T, else nullptr.
    template <class T>
    const T* extraAs() const {
        return std::any_cast<T>(&extra);
    }
    // Whether the error is a location that matched no route.
    bool isNotFound() const;
};

// The error of a location that matched no route. Its message is "Page not found: " + path.
class RouteNotFoundException : public korvanta::Exception {
public:
    explicit RouteNotFoundException(const QString& path);
};

} // namespace korvanta::platform::router
