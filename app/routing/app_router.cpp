/*
 * Builds the application's routes and its one router from the provider container. routerProvider
 * reads routerSessionProvider once and puts together a RouterConfig: the table from appRouteTable,
 * a first location from initialAppLocation, a redirect closure that asks the session's functions
 * at every move and passes their answers to appRedirect, and errorPage for unmatched locations.
 * Each page builder captures the container by address and creates a new screen on each visit, so
 * the container must outlive the router. appRouteSampleLocations lists one filled-in location per
 * page of the table for the screen gallery.
 */
#include "routing/app_router.h"

#include "features/admin/presentation/screens/moderation_screen.h"
#include "features/analytics/presentation/screens/station_analytics_screen.h"
#include "features/map/presentation/map_companions.h"
#include "features/auth/presentation/screens/eula_screen.h"
#include "features/auth/presentation/screens/login_screen.h"
#include "features/auth/presentation/screens/otp_screen.h"
#include "features/auth/presentation/screens/welcome_screen.h"
#include "features/chat/presentation/screens/chat_list_screen.h"
#include "features/chat/presentation/screens/chat_room_screen.h"
#include "features/feed/presentation/screens/create_post_screen.h"
#include "features/feed/presentation/screens/feed_screen.h"
#include "features/fuel_hero/presentation/screens/fuel_hero_screen.h"
#include "features/loyalty/presentation/screens/loyalty_cards_screen.h"
#include "features/loyalty/presentation/screens/loyalty_hub_screen.h"
#include "features/map/presentation/screens/map_screen.h"
#include "features/notifications/presentation/screens/notifications_screen.h"
#include "features/obd/presentation/screens/obd_connect_screen.h"
#include "features/obd/presentation/screens/obd_hub_screen.h"
#include "features/profile/presentation/screens/badges_screen.h"
#include "features/profile/presentation/screens/edit_profile_screen.h"
#include "features/profile/presentation/screens/profile_screen.h"
#include "features/profile/presentation/screens/user_profile_screen.h"
#include "features/road/presentation/screens/on_the_road_screen.h"
#include "features/road/presentation/screens/parts_stores_screen.h"
#include "features/settings/presentation/screens/offline_maps_screen.h"
#include "features/settings/presentation/screens/settings_screen.h"
#include "features/vehicle/presentation/screens/vehicle_hub_screen.h"
#include "platform/router/error_page.h"
#include "routing/app_redirect.h"
#include "shared/navigation/app_routes.h"
#include "shared/services/app_settings_store.h"
#include "core/backend_session.h"
#include "shared/widgets/main_shell.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace korvanta {

namespace {

using platform::router::Navigator;
using platform::router::Route;
using platform::router::RouteState;
using platform::router::Router;
using platform::router::RouterConfig;
using platform::router::Transition;

// A page that has no arguments of its own.
template <class Screen>
Route screenRoute(const QString& path, ProviderContainer* container, std::vector<Route> children = {},
                  Transition transition = Transition::Standard) {
    // The builder ignores the route state and passes only the container, so a screen used here
    // needs a constructor taking the container alone; children are nested under `path`.
    return Route::page(
        path, [container](const RouteState&) -> QWidget* { return new Screen(*container); }, transition,
        std::move(children));
}

// "Page not found: " + the path (or the failure's text) centred on an empty page, across its
// whole width so a long path wraps at the page's edges.
QWidget* errorPage(const RouteState& state) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("routerErrorPage"));
    auto* column = new QVBoxLayout(page);
    // 24 pixels at the sides keep a wrapped path off the page edges; there is no vertical margin
    // because the stretches below centre the label.
    column->setContentsMargins(24, 0, 24, 0);
    auto* label = new QLabel(page);
    // The location comes from outside (links, other screens): never read it as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(platform::router::errorPageText(state));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Equal stretches above and below keep the label vertically centred whatever the page height.
    column->addStretch();
    column->addWidget(label);
    column->addStretch();
    return page;
}

// Passes through the state's answer for the query parameter `name`, so a screen can tell an absent
// parameter from an empty one.
std::optional<QString> optionalQuery(const RouteState& state, const QString& name) {
    return state.queryParameter(name);
}

}  // namespace

// Neither lambda caches anything: each call asks the container or the store again. The container
// is captured by address; the closure holds its own share of the settings store.
RouterSession RouterSession::live(ProviderContainer& container, std::shared_ptr<AppSettingsStore> settings) {
    return RouterSession{
        // Read at every move: the session of the moment, not of the router's making.
        [c = &container] { return c->read(backendSessionProvider).isSignedIn(); },
        [settings = std::move(settings)] { return settings->get(settings_keys::eulaAccepted); },
    };
}

// Builds the live session from the container the provider runs in and the settings store that
// container serves.
const Provider<RouterSession> routerSessionProvider(
    [](Ref& ref) { return RouterSession::live(ref.container(), ref.watch(appSettingsStoreProvider)); });

QString initialAppLocation(const RouterSession& session) {
    // An unset isSignedIn counts as signed out, so a default-constructed RouterSession starts at
    // "/welcome".
    return session.isSignedIn && session.isSignedIn() ? AppRoutes::map : AppRoutes::welcome;
}

std::vector<Route> appRouteTable(ProviderContainer& container) {
    ProviderContainer* c = &container;
    std::vector<Route> routes;
    routes.push_back(screenRoute<WelcomeScreen>(AppRoutes::welcome, c));
    // The shared QPointer lets the acceptance callback check whether the terms page still exists:
    // once the page is destroyed it reads null, and a late acceptance does not move the router.
    // The router is checked the same way.
    routes.push_back(Route::page(AppRoutes::eula, [c](const RouteState& state) -> QWidget* {
        // Acceptance moves on only while the terms page is still there.
        auto page = std::make_shared<QPointer<QWidget>>();
        QPointer<Router> router(state.router);
        auto* screen = new EulaScreen(*c, [page, router] {
            if (*page && router) {
                router->go(AppRoutes::map);
            }
        });
        *page = screen;
        return screen;
    }));
    routes.push_back(screenRoute<LoginScreen>(AppRoutes::login, c));
    // A zero-size page of its own, so the location matches a route and takes no space on screen.
    routes.push_back(Route::page(AppRoutes::miniapp, [](const RouteState&) -> QWidget* {
        auto* empty = new QWidget;
        empty->setObjectName(QStringLiteral("miniappPage"));
        empty->setFixedSize(0, 0);
        return empty;
    }));
    routes.push_back(Route::page(AppRoutes::otp, [c](const RouteState& state) -> QWidget* {
        // OtpScreen builds its arguments from the whole query map; fields the query lacks are left
        // to OtpScreen to handle.
        return new OtpScreen(*c, OtpScreen::argsFromQuery(state.queryParameters));
    }));
    // MainShell receives the child navigator that hosts the five tab pages below. Neither the tabs
    // nor the shell animate, so switching tabs swaps pages at once.
    routes.push_back(Route::shell(
        [c](const RouteState& state, Navigator* child) -> QWidget* { return new MainShell(*c, child, state); },
        {
            Route::page(
                AppRoutes::map,
                [c](const RouteState&) -> QWidget* {
                    auto* screen = new MapScreen(*c);
                    // The companions are installed before the screen is returned, so they are
                    // present from the map's first show.
                    installMapCompanions(*screen, *c);
                    return screen;
                },
                Transition::None),
            screenRoute<FeedScreen>(AppRoutes::feed, c, {}, Transition::None),
            screenRoute<ChatListScreen>(AppRoutes::chat, c, {}, Transition::None),
            screenRoute<FuelHeroScreen>(AppRoutes::fuelHero, c, {}, Transition::None),
            screenRoute<ProfileScreen>(AppRoutes::profile, c, {}, Transition::None),
        },
        Transition::None));
    routes.push_back(screenRoute<CreatePostScreen>(AppRoutes::createPost, c));
    // ":roomId" is taken from the path; "name" and "prefill" are optional query parameters and may
    // be absent.
    routes.push_back(Route::page(QStringLiteral("/chat/:roomId"), [c](const RouteState& state) -> QWidget* {
        return new ChatRoomScreen(*c, state.pathParameter(QStringLiteral("roomId")),
                                  optionalQuery(state, QStringLiteral("name")),
                                  optionalQuery(state, QStringLiteral("prefill")));
    }));
    routes.push_back(screenRoute<BadgesScreen>(AppRoutes::badges, c));
    routes.push_back(Route::page(QStringLiteral("/users/:userId"), [c](const RouteState& state) -> QWidget* {
        return new UserProfileScreen(*c, state.pathParameter(QStringLiteral("userId")),
                                     optionalQuery(state, QStringLiteral("name")));
    }));
    routes.push_back(screenRoute<EditProfileScreen>(AppRoutes::editProfile, c));
    routes.push_back(screenRoute<NotificationsScreen>(AppRoutes::notifications, c));
    // The child paths are relative ("offline-maps", "cards", "connect"), so they resolve beneath
    // the parent path.
    routes.push_back(screenRoute<SettingsScreen>(AppRoutes::settings, c,
                                                 {screenRoute<OfflineMapsScreen>(QStringLiteral("offline-maps"), c)}));
    routes.push_back(screenRoute<LoyaltyHubScreen>(AppRoutes::loyalty, c,
                                                   {screenRoute<LoyaltyCardsScreen>(QStringLiteral("cards"), c)}));
    routes.push_back(screenRoute<OnTheRoadScreen>(AppRoutes::road, c));
    routes.push_back(screenRoute<PartsStoresScreen>(AppRoutes::parts, c));
    routes.push_back(screenRoute<ObdHubScreen>(AppRoutes::obd, c,
                                               {screenRoute<ObdConnectScreen>(QStringLiteral("connect"), c)}));
    routes.push_back(screenRoute<VehicleHubScreen>(AppRoutes::vehicle, c));
    routes.push_back(
        Route::page(QStringLiteral("/station/:stationId/analytics"), [c](const RouteState& state) -> QWidget* {
            return new StationAnalyticsScreen(*c, state.pathParameter(QStringLiteral("stationId")));
        }));
    routes.push_back(screenRoute<ModerationScreen>(AppRoutes::moderation, c));
    return routes;
}

// Keep this list in table order and add one entry per page; the location helpers fill in path
// parameters and queries.
QStringList appRouteSampleLocations() {
    return {
        AppRoutes::welcome,
        AppRoutes::eula,
        AppRoutes::login,
        AppRoutes::otpVerificationLocation(QStringLiteral("driver@example.com"), QStringLiteral("d*****@example.com"),
                                           QStringLiteral("email")),
        AppRoutes::map,
        AppRoutes::feed,
        AppRoutes::chat,
        AppRoutes::fuelHero,
        AppRoutes::profile,
        AppRoutes::createPost,
        AppRoutes::chatRoomLocation(QStringLiteral("00000000-0000-4000-8000-000000000001"), QStringLiteral("Общий чат")),
        AppRoutes::badges,
        AppRoutes::userProfileLocation(QStringLiteral("user-1"), QStringLiteral("Алексей")),
        AppRoutes::editProfile,
        AppRoutes::notifications,
        AppRoutes::settings,
        AppRoutes::offlineMaps,
        AppRoutes::loyalty,
        AppRoutes::loyaltyCards,
        AppRoutes::road,
        AppRoutes::parts,
        AppRoutes::obd,
        AppRoutes::obdConnect,
        AppRoutes::vehicle,
        AppRoutes::stationAnalyticsLocation(QStringLiteral("station-1")),
        AppRoutes::moderation,
    };
}

const Provider<std::shared_ptr<Router>> routerProvider([](Ref& ref) {
    // The session is read once, when the router is built, but its functions are called on every
    // move, so the redirect sees sign-in and acceptance as they are at that moment.
    const RouterSession session = ref.read(routerSessionProvider);
    RouterConfig config;
    config.routes = appRouteTable(ref.container());
    config.initialLocation = initialAppLocation(session);
    config.redirect = [session](const RouteState& requested) -> std::optional<QString> {
        // The same guard as initialAppLocation: an unset function counts as signed out.
        const bool signedIn = session.isSignedIn && session.isSignedIn();
        // Acceptance matters only to a signed-in user; the box is read only then.
        const bool accepted = signedIn && session.termsAccepted && session.termsAccepted();
        return appRedirect(requested.path, signedIn, accepted);
    };
    config.errorBuilder = &errorPage;
    return std::make_shared<Router>(std::move(config));
});

}  // namespace korvanta
