// The router engine: matching (letter case, path parameters, child and shell routes), the page
// stack under go/push/pop, the redirect (order, limit of five, failures) and not-found pages.
#include "platform/router/error_page.h"
#include "platform/router/router.h"

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

namespace korvanta::platform::router {
namespace {

// Page builder that returns an empty widget; these tests inspect only the router's stack, never
// the widgets.
QWidget* blank(const RouteState&) {
    return new QWidget;
}

// Shell builder that ignores the child navigator it is given.
QWidget* blankShell(const RouteState&, Navigator*) {
    return new QWidget;
}

// A table shaped like the application's: top-level pages, a shell of tab pages, child routes.
std::vector<Route> appRoutes() {
    // "/chat" and "/feed" are tabs, while "/chat/:roomId" and "/feed/create" are separate
    // top-level pages. The match table shows "/chat" picks the tab, "/chat/42" picks the parameter
    // route, and "/chat/1/2" matches nothing, so a route matches only when every segment is used.
    return {
        Route::page(QStringLiteral("/welcome"), blank),
        Route::page(QStringLiteral("/otp"), blank),
        Route::shell(blankShell,
                     {
                         Route::page(QStringLiteral("/map"), blank, Transition::None),
                         Route::page(QStringLiteral("/feed"), blank, Transition::None),
                         Route::page(QStringLiteral("/chat"), blank, Transition::None),
                     }),
        Route::page(QStringLiteral("/feed/create"), blank),
        Route::page(QStringLiteral("/chat/:roomId"), blank),
        Route::page(QStringLiteral("/settings"), blank,
                    {Route::page(QStringLiteral("offline-maps"), blank)}),
        Route::page(QStringLiteral("/station/:stationId/analytics"), blank),
        Route::page(QStringLiteral("/r/:n"), blank),
    };
}

// The default "/map" starts every router inside the shell.
RouterConfig config(QString initial = QStringLiteral("/map")) {
    RouterConfig c;
    c.routes = appRoutes();
    c.initialLocation = std::move(initial);
    return c;
}

// Keys of the pages, shells shown as "shell[...]".
QString describe(const std::vector<Page>& pages) {
    // Recursive. A shell's children are its own tab stack and are written in brackets, so
    // "shell[/map,/feed]" means two tab pages stacked inside one shell.
    QStringList parts;
    for (const Page& page : pages) {
        if (page.isShell()) {
            parts << QStringLiteral("shell[") + describe(page.children) + u']';
        } else if (!page.route) {
            parts << QStringLiteral("error:") + page.state.path;
        } else {
            // matchedLocation is the concrete location, e.g. "/chat/7", not the pattern
            // "/chat/:roomId".
            parts << page.state.matchedLocation;
        }
    }
    return parts.join(u',');
}

// Matching ignores letter case and a trailing slash in literal segments, and ignores the query.
// Parameter values keep their case and have percent escapes decoded but not '+'; a malformed
// escape stays as written ("50%25%zz" gives "50%%zz"). Relative, empty and root paths never match.
TEST(RouterMatch, Table) {
    const Router router(config());
    struct Case {
        const char* location;
        const char* fullPath; // nullptr: no match
        const char* paramName;
        const char* paramValue;
    };
    const Case cases[] = {
        {"/map", "/map", nullptr, nullptr},
        {"/MAP", "/map", nullptr, nullptr},
        {"/map/", "/map", nullptr, nullptr},
        {"/Feed/Create", "/feed/create", nullptr, nullptr},
        {"/CHAT/AbC", "/chat/:roomId", "roomId", "AbC"}, // parameter values keep their case
        {"/chat/%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82", "/chat/:roomId", "roomId", "Привет"},
        {"/chat/a+b", "/chat/:roomId", "roomId", "a+b"},
        {"/chat/a%2Bb%20c", "/chat/:roomId", "roomId", "a+b c"},
        {"/chat/50%25%zz", "/chat/:roomId", "roomId", "50%%zz"},
        {"/chat/42?name=x", "/chat/:roomId", "roomId", "42"},
        {"/settings/offline-maps", "/settings/offline-maps", nullptr, nullptr},
        {"/SETTINGS/Offline-Maps", "/settings/offline-maps", nullptr, nullptr},
        {"/station/st-9/analytics", "/station/:stationId/analytics", "stationId", "st-9"},
        {"/chat", "/chat", nullptr, nullptr},
        {"/chat/1/2", nullptr, nullptr, nullptr},
        {"/settings/other", nullptr, nullptr, nullptr},
        {"/station//analytics", nullptr, nullptr, nullptr}, // an empty segment is no parameter
        {"/nowhere", nullptr, nullptr, nullptr},
        {"map", nullptr, nullptr, nullptr},
        {"", nullptr, nullptr, nullptr},
        {"/", nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        // match only examines the location; it does not move the router.
        const std::optional<RouteMatch> match = router.match(QString::fromUtf8(c.location));
        if (!c.fullPath) {
            EXPECT_FALSE(match.has_value());
            continue;
        }
        ASSERT_TRUE(match.has_value());
        // The last level is the deepest matched route, and its fullPath is the pattern as written
        // in the table (lower case).
        EXPECT_EQ(match->levels.back().fullPath, QString::fromUtf8(c.fullPath));
        if (c.paramName) {
            EXPECT_EQ(match->pathParameters.value(QString::fromUtf8(c.paramName)),
                      QString::fromUtf8(c.paramValue));
        } else {
            EXPECT_TRUE(match->pathParameters.isEmpty());
        }
    }
}

TEST(RouterMatch, LevelsOfChildAndShellRoutes) {
    const Router router(config());
    // A child route gives one level per route from parent to child. Each level keeps the part of
    // the location it matched in the case written ("/Settings").
    const auto child = router.match(QStringLiteral("/Settings/offline-maps"));
    ASSERT_TRUE(child);
    ASSERT_EQ(child->levels.size(), 2u);
    EXPECT_EQ(child->levels[0].matchedLocation, QStringLiteral("/Settings"));
    EXPECT_EQ(child->levels[1].matchedLocation, QStringLiteral("/Settings/offline-maps"));

    // A tab gives the shell as the first level and the tab page as the second.
    const auto tab = router.match(QStringLiteral("/feed"));
    ASSERT_TRUE(tab);
    ASSERT_EQ(tab->levels.size(), 2u);
    EXPECT_TRUE(tab->levels[0].route->isShell());
    EXPECT_EQ(tab->levels[1].fullPath, QStringLiteral("/feed"));
}

TEST(RouterState, CarriesParametersQueryAndExtra) {
    Router router(config());
    // The second argument is an extra value carried on the state. extraAs returns a pointer only
    // when the stored type matches, so asking for int gives nullptr.
    router.go(QStringLiteral("/chat/%D0%90?name=%D0%98%D0%B2%D0%B0%D0%BD+%D0%9F"), QString(QStringLiteral("hello")));
    const RouteState& state = router.currentState();
    // location and path keep the escapes as written. Only path parameter and query values are
    // decoded, and a '+' in the query becomes a space.
    EXPECT_EQ(state.location, QStringLiteral("/chat/%D0%90?name=%D0%98%D0%B2%D0%B0%D0%BD+%D0%9F"));
    EXPECT_EQ(state.path, QStringLiteral("/chat/%D0%90"));
    EXPECT_EQ(state.fullPath, QStringLiteral("/chat/:roomId"));
    EXPECT_EQ(state.pathParameter(QStringLiteral("roomId")), QStringLiteral("А"));
    EXPECT_EQ(state.queryParameter(QStringLiteral("name")), QStringLiteral("Иван П"));
    EXPECT_FALSE(state.queryParameter(QStringLiteral("prefill")).has_value());
    // With a fallback argument, queryParameter returns the fallback when the key is absent instead
    // of an empty optional.
    EXPECT_EQ(state.queryParameter(QStringLiteral("prefill"), QStringLiteral("none")), QStringLiteral("none"));
    ASSERT_NE(state.extraAs<QString>(), nullptr);
    EXPECT_EQ(*state.extraAs<QString>(), QStringLiteral("hello"));
    EXPECT_EQ(state.extraAs<int>(), nullptr);
    EXPECT_EQ(state.router, &router);
}

TEST(RouterStack, GoPushPop) {
    Router router(config());
    // Records each locationChanged emission so the full order of locations can be checked at the
    // end.
    QSignalSpy locations(&router, &Router::locationChanged);
    EXPECT_EQ(describe(router.pages()), QStringLiteral("shell[/map]"));
    // A single shell holding one tab leaves nothing to pop, so pop returns false and changes
    // nothing.
    EXPECT_FALSE(router.canPop());
    EXPECT_FALSE(router.pop());

    router.push(QStringLiteral("/chat/7"));
    EXPECT_EQ(describe(router.pages()), QStringLiteral("shell[/map],/chat/7"));
    EXPECT_EQ(router.currentLocation(), QStringLiteral("/chat/7"));
    EXPECT_TRUE(router.canPop());

    // A tab pushed onto a tab goes into the shell's own stack.
    router.pop();
    // Pushing a tab while a tab of the same shell is on top stacks it inside that shell instead of
    // adding a second shell. Popping then returns to the earlier tab.
    router.push(QStringLiteral("/feed"));
    EXPECT_EQ(describe(router.pages()), QStringLiteral("shell[/map,/feed]"));
    EXPECT_TRUE(router.pop());
    EXPECT_EQ(router.currentLocation(), QStringLiteral("/map"));

    // go replaces the whole stack; a child route stands on its parent's page.
    router.push(QStringLiteral("/chat/7"));
    router.go(QStringLiteral("/settings/offline-maps"));
    // The child route's parent page is placed beneath it, so the stack can be popped back to
    // "/settings".
    EXPECT_EQ(describe(router.pages()), QStringLiteral("/settings,/settings/offline-maps"));
    EXPECT_TRUE(router.canPop());
    EXPECT_TRUE(router.pop());
    EXPECT_EQ(describe(router.pages()), QStringLiteral("/settings"));
    EXPECT_EQ(router.currentLocation(), QStringLiteral("/settings"));
    EXPECT_FALSE(router.pop());

    router.go(QStringLiteral("/feed"));
    EXPECT_EQ(describe(router.pages()), QStringLiteral("shell[/feed]"));

    QStringList seen;
    for (const auto& args : locations) {
        seen << args.at(0).toString();
    }
    // Each successful push, pop and go emitted once with the new current location. The two pops
    // that returned false emitted nothing.
    EXPECT_EQ(seen, (QStringList{"/chat/7", "/map", "/feed", "/map", "/chat/7", "/settings/offline-maps",
                                 "/settings", "/feed"}));
}

TEST(RouterStack, KeysStayForKeptPagesAndDifferForPushedOnes) {
    Router router(config(QStringLiteral("/settings")));
    // Keys identify page instances. A kept page keeps its key across moves, which is what lets a
    // navigator reuse its widget.
    const QString settingsKey = router.pages().front().key;
    router.go(QStringLiteral("/settings/offline-maps"));
    EXPECT_EQ(router.pages().front().key, settingsKey); // the parent page stays

    router.push(QStringLiteral("/chat/1"));
    // Pushing the same location twice gives two separate pages with different keys.
    router.push(QStringLiteral("/chat/1"));
    const auto& pages = router.pages();
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_NE(pages[2].key, pages[3].key);

    // Two shells in one stack keep distinct keys.
    router.go(QStringLiteral("/map"));
    router.push(QStringLiteral("/chat/1"));
    // "/chat/1" lies between, so the pushed tab "/feed" starts a new shell instead of joining the
    // one at the bottom.
    router.push(QStringLiteral("/feed"));
    EXPECT_EQ(describe(router.pages()), QStringLiteral("shell[/map],/chat/1,shell[/feed]"));
    EXPECT_NE(router.pages()[0].key, router.pages()[2].key);
    // The shell's state is that of its own top page.
    EXPECT_EQ(router.pages()[2].state.location, QStringLiteral("/feed"));
}

TEST(RouterRedirect, RunsBeforeEveryMoveInOrder) {
    QStringList asked;
    // The initial location also goes through redirect. "/" is sent to "/welcome", and redirect is
    // then asked about "/welcome" itself, which it accepts.
    RouterConfig c = config(QStringLiteral("/"));
    // redirect receives the requested state and returns either a new location or nullopt to accept
    // the request.
    c.redirect = [&](const RouteState& requested) -> std::optional<QString> {
        asked << requested.location;
        if (requested.path == QStringLiteral("/")) {
            return QStringLiteral("/welcome");
        }
        if (requested.path == QStringLiteral("/feed") &&
            requested.queryParameter(QStringLiteral("signedIn")) != QStringLiteral("1")) {
            return QStringLiteral("/otp?from=feed");
        }
        return std::nullopt;
    };
    Router router(std::move(c));
    EXPECT_EQ(asked, (QStringList{"/", "/welcome"}));
    EXPECT_EQ(router.currentLocation(), QStringLiteral("/welcome"));

    asked.clear();
    // A redirected push: "/feed" without signedIn=1 becomes "/otp?from=feed", which is pushed on
    // top of "/welcome" in place of the feed.
    router.push(QStringLiteral("/feed"));
    EXPECT_EQ(asked, (QStringList{"/feed", "/otp?from=feed"}));
    EXPECT_EQ(describe(router.pages()), QStringLiteral("/welcome,/otp"));

    asked.clear();
    router.pop(); // popping is no move to a location: no redirect
    EXPECT_TRUE(asked.isEmpty());

    // With signedIn=1 the redirect accepts, and currentLocation keeps the query.
    router.go(QStringLiteral("/feed?signedIn=1"));
    EXPECT_EQ(router.currentLocation(), QStringLiteral("/feed?signedIn=1"));
}

TEST(RouterRedirect, FiveInARowAreFollowedASixthIsAnError) {
    // "/r/N" redirects to "/r/N+1" until N reaches `last`.
    for (const int last : {5, 6}) {
        SCOPED_TRACE(last);
        int calls = 0;
        RouterConfig c = config(QStringLiteral("/welcome"));
        // Each "/r/N" request is redirected to "/r/N+1" while N < last, so going to "/r/0" makes
        // `last` redirects in a row.
        c.redirect = [&, last](const RouteState& requested) -> std::optional<QString> {
            ++calls;
            if (!requested.path.startsWith(QStringLiteral("/r/"))) {
                return std::nullopt;
            }
            const int n = requested.path.mid(3).toInt();
            return n < last ? std::optional<QString>(QStringLiteral("/r/%1").arg(n + 1)) : std::nullopt;
        };
        Router router(std::move(c));
        router.go(QStringLiteral("/r/0"));
        // With last = 5, all five redirects from "/r/0" to "/r/5" are followed, and "/r/5" is
        // accepted.
        if (last == 5) {
            EXPECT_EQ(router.currentLocation(), QStringLiteral("/r/5"));
            EXPECT_FALSE(router.currentState().error);
        } else {
            // With last = 6, the sixth redirect is refused. The top page is an error page with no
            // route, not the not-found kind, and its text starts with "Bad state: Too many
            // redirects".
            ASSERT_TRUE(router.currentState().error);
            EXPECT_FALSE(router.currentState().isNotFound());
            EXPECT_EQ(router.pages().back().route, nullptr);
            EXPECT_TRUE(errorPageText(router.currentState()).startsWith(QStringLiteral("Bad state: Too many redirects")));
        }
    }
}

TEST(RouterRedirect, ALoopEndsOnTheErrorPageAndAFailingRedirectToo) {
    RouterConfig loop = config(QStringLiteral("/welcome"));
    // "/map" and "/feed" redirect to each other without end; the redirect limit turns the loop
    // into the error state instead of hanging.
    loop.redirect = [](const RouteState& r) -> std::optional<QString> {
        if (r.path == QStringLiteral("/welcome")) {
            return std::nullopt;
        }
        return r.path == QStringLiteral("/map") ? QStringLiteral("/feed") : QStringLiteral("/map");
    };
    Router looping(std::move(loop));
    looping.go(QStringLiteral("/map"));
    EXPECT_TRUE(looping.currentState().error);

    RouterConfig failing = config(QStringLiteral("/welcome"));
    // A redirect that throws ends the move on the error page, whose text is the exception's error
    // text.
    failing.redirect = [](const RouteState& r) -> std::optional<QString> {
        if (r.path == QStringLiteral("/map")) {
            throw korvanta::Exception(QStringLiteral("box closed"));
        }
        return std::nullopt;
    };
    Router router(std::move(failing));
    router.go(QStringLiteral("/map"));
    EXPECT_EQ(errorPageText(router.currentState()), QStringLiteral("Exception: box closed"));
    // The router keeps working afterwards.
    router.go(QStringLiteral("/welcome"));
    EXPECT_FALSE(router.currentState().error);
}

TEST(RouterNotFound, ShowsThePathOnTheErrorPage) {
    Router router(config());
    // The not-found text shows the path with its escapes undecoded and without the query, while
    // currentLocation keeps the query.
    router.go(QStringLiteral("/nowhere/%D0%AF?x=1"));
    ASSERT_EQ(router.pages().size(), 1u);
    const Page& page = router.pages().front();
    EXPECT_EQ(page.route, nullptr);
    EXPECT_TRUE(page.state.isNotFound());
    EXPECT_EQ(errorPageText(page.state), QStringLiteral("Page not found: /nowhere/%D0%AF"));
    EXPECT_EQ(router.currentLocation(), QStringLiteral("/nowhere/%D0%AF?x=1"));

    // Pushed on top of a page, it can be popped like any page.
    router.go(QStringLiteral("/map"));
    // A not-found page pushed onto "/map" sits on the stack like any matched page and pops the
    // same way.
    router.push(QStringLiteral("/missing"));
    EXPECT_TRUE(router.canPop());
    router.pop();
    EXPECT_EQ(router.currentLocation(), QStringLiteral("/map"));
}

} // namespace
} // namespace korvanta::platform::router
