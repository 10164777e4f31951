// routerProvider: the application's one router, built on first read and kept for the run.
// Its first location is "/map" when a user is signed in at that moment, else "/welcome"; it
// does not follow sign-in changes (the sign-in, terms and sign-out flows move themselves). The
// global redirect (app_redirect.h) runs before every move, a location no route matches shows
// "Page not found: " + its path, and more than five redirects in a row end on the error page.
//
// Route table, in order ("shell" routes are tab pages inside MainShell, without transition;
// the others cover the whole window above the shell):
//   /welcome  WelcomeScreen            /eula   EulaScreen (accepted: go "/map" if still shown)
//   /login    LoginScreen              /miniapp an empty view of zero size
//   /otp      OtpScreen (query phone, email, maskedEmail, method, verificationType)
//   shell: /map MapScreen, /feed FeedScreen, /chat ChatListScreen, /fuel-hero FuelHeroScreen,
//          /profile ProfileScreen
//   /feed/create CreatePostScreen      /chat/:roomId ChatRoomScreen (query name, prefill)
//   /badges BadgesScreen               /users/:userId UserProfileScreen (query name)
//   /profile/edit EditProfileScreen    /notifications NotificationsScreen
//   /settings SettingsScreen, child offline-maps OfflineMapsScreen
//   /loyalty LoyaltyHubScreen, child cards LoyaltyCardsScreen
//   /road OnTheRoadScreen              /parts PartsStoresScreen
//   /obd ObdHubScreen, child connect ObdConnectScreen
//   /vehicle VehicleHubScreen          /station/:stationId/analytics StationAnalyticsScreen
//   /admin/moderation ModerationScreen
#pragma once

#include "platform/router/route.h"
#include "platform/router/router.h"
#include "platform/state/state.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace korvanta {

class AppSettingsStore;

// What the first location and the redirect ask about the session, at the moment they ask.
struct RouterSession {
    // Whether a user is signed in (the backend session has a user).
    std::function<bool()> isSignedIn;
    // Whether the terms are accepted ("eula_accepted" in the box "settings", default false).
    std::function<bool()> termsAccepted;

    // The answers of the running application: the backend session `container` serves, and
    // the terms flag as `settings` holds it. The container must outlive the session.
    static RouterSession live(ProviderContainer& container, std::shared_ptr<AppSettingsStore> settings);
};

// The session facts the router reads; tests and the screen gallery override it.
extern const Provider<RouterSession> routerSessionProvider;

extern const Provider<std::shared_ptr<platform::router::Router>> routerProvider;

// The first location: "/map" when signed in, else "/welcome".
QString initialAppLocation(const RouterSession& session);

// The route table; the page builders use `container`, which must outlive the routes.
std::vector<platform::router::Route> appRouteTable(ProviderContainer& container);

// One location for every page of the table, path parameters and queries filled in, in table
// order (the screen gallery renders each).
QStringList appRouteSampleLocations();

}  // namespace korvanta
