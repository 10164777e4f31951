// The router engine: a location-based route table, the page stack that go/push/pop change,
// a global redirect run before every move and an error page for locations that match no
// route. It holds no widgets; Navigator shows its pages.
#pragma once

#include "platform/router/route.h"
#include "platform/router/route_state.h"

#include <QObject>
#include <QString>

#include <any>
#include <functional>
#include <optional>
#include <vector>

namespace korvanta::platform::router {

// Answers the location to go to instead, or nothing to let the move go ahead. It sees the
// requested location (path, query and extra; no route matched yet).
using Redirect = std::function<std::optional<QString>(const RouteState& requested)>;

struct RouterConfig {
    std::vector<Route> routes;
    QString initialLocation = QStringLiteral("/");
    Redirect redirect;           // optional
    PageBuilder errorBuilder;    // optional; the default shows "Page not found: " + path
    int redirectLimit = 5;       // redirects in a row for one move; one more is an error
};

// One page of a navigator's stack. A shell page holds the pages of its own navigator.
struct Page {
    QString key;                 // stays the same while the page stays (its widget is kept)
    const Route* route = nullptr; // nullptr for the error page
    RouteState state;
    std::vector<Page> children;  // a shell's pages

    bool isShell() const { return route != nullptr && route->isShell(); }
    Transition transition() const { return route ? route->transition : Transition::Standard; }
};

// The routes a location matched, outermost first, with its path parameters.
struct RouteMatch {
    struct Level {
        const Route* route = nullptr;
        QString matchedLocation; // empty for a shell, which consumes no segment
        QString fullPath;
    };
    std::vector<Level> levels;
    QHash<QString, QString> pathParameters;
};

class Router : public QObject {
    Q_OBJECT

public:
    // Moves to the initial location at once (through the redirect).
    explicit Router(RouterConfig config, QObject* parent = nullptr);
    ~Router() override;

    // Replaces the stack with the location's pages.
    void go(const QString& location, std::any extra = {});
    // Puts the location's page on top of the stack.
    void push(const QString& location, std::any extra = {});
    // Removes the top page; false (and nothing happens) when it is the last one.
    bool pop();
    bool canPop() const;

    // The location of the top page, and its state.
    QString currentLocation() const;
    const RouteState& currentState() const { return currentState_; }

    // The root navigator's pages, bottom first.
    const std::vector<Page>& pages() const { return pages_; }

    // Matching alone, without redirect or moving; nothing when no route matches.
    std::optional<RouteMatch> match(const QString& location) const;

    // The builder for error pages (the configured one or the default page).
    const PageBuilder& errorBuilder() const { return errorBuilder_; }

signals:
    // The stack changed (any go, push or pop).
    void changed();
    void locationChanged(const QString& location);

private:
    struct Entry;

    Entry resolve(const QString& location, std::any extra, bool pushed);
    Entry makeEntry(const QString& location, std::any extra, bool pushed);
    void rebuildPages();
    void publish(const QString& previousLocation);

    RouterConfig config_;
    PageBuilder errorBuilder_;
    std::vector<Entry> entries_;
    std::vector<Page> pages_;
    RouteState currentState_;
    quint64 nextSerial_ = 1;
};

} // namespace korvanta::platform::router
