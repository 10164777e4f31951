// The router of the application: the redirect as one table, the one-time-code location's
// encoding, every route of the table showing its screen with its title and arguments, the
// first location, the not-found page, and the terms page's acceptance reaching the map and
// surviving a restart (real clicks).
#include "features/auth/presentation/screens/eula_screen.h"
#include "features/auth/presentation/screens/otp_screen.h"
#include "features/chat/presentation/screens/chat_room_screen.h"
#include "features/profile/presentation/screens/user_profile_screen.h"
#include "platform/router/location.h"
#include "routing/app_redirect.h"
#include "shared/navigation/app_routes.h"
#include "shared/widgets/kit_controls.h"
#include "shared/widgets/main_shell.h"
#include "shared/widgets/pending_screen.h"
#include "tests/app/routing/routing_test_support.h"
#include "tests/support/event_wait.h"

#include <QLabel>

namespace korvanta::testing {
namespace {

using platform::router::parseLocation;

// ---- the redirect --------------------------------------------------------------------------

TEST(AppRedirectTest, EveryCaseInOrder) {
    struct Case {
        QString path;
        bool signedIn;
        bool accepted;
        std::optional<QString> expected;
    };
    const std::optional<QString> none;
    const QList<Case> cases{
        // 1. the car screen always leads to the map (and from there the later steps decide)
        {"/carplay", false, false, "/map"},
        {"/carplay", true, true, "/map"},
        // 2. the root, relative locations and the mini-app
        {"/", false, false, "/welcome"},
        {"", false, false, "/welcome"},
        {"map", true, true, "/map"},
        {"welcome", false, false, "/welcome"},
        {"/", true, true, "/map"},
        {"/", true, false, "/eula"},
        {"", true, false, "/eula"},
        {"/miniapp", false, true, "/welcome"},
        {"/miniapp", true, true, "/map"},
        {"/miniapp", true, false, "/eula"},
        // 4. signed out: only the sign-in pages stay, compared exactly
        {"/welcome", false, false, none},
        {"/login", false, false, none},
        {"/otp", false, true, none},
        {"/eula", false, false, "/welcome"},
        {"/map", false, true, "/welcome"},
        {"/chat/42", false, false, "/welcome"},
        {"/Welcome", false, false, "/welcome"},
        {"/nowhere", false, false, "/welcome"},
        // 5. signed in on the welcome or login page
        {"/welcome", true, true, "/map"},
        {"/welcome", true, false, "/eula"},
        {"/login", true, true, "/map"},
        {"/login", true, false, "/eula"},
        // the code page keeps a signed-in user, accepted or not
        {"/otp", true, false, none},
        {"/otp", true, true, none},
        // 6. signed in without acceptance: the terms page from everywhere else
        {"/feed", true, false, "/eula"},
        {"/map", true, false, "/eula"},
        {"/nowhere", true, false, "/eula"},
        {"/eula", true, false, none},
        // 7. everything else goes ahead, the terms page included once accepted
        {"/eula", true, true, none},
        {"/feed", true, true, none},
        {"/chat/42", true, true, none},
        {"/nowhere", true, true, none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(appRedirect(c.path, c.signedIn, c.accepted), c.expected)
            << "path \"" << c.path.toStdString() << "\" signed in " << c.signedIn << " accepted " << c.accepted;
    }
}

// ---- the one-time-code location --------------------------------------------------------------

TEST(AppRoutesTest, OtpLocationKeepsOrderAndEncodesEveryValue) {
    EXPECT_EQ(AppRoutes::otpVerificationLocation("a+b@x.ru", "a***@x.ru", "email"),
              "/otp?email=a%2Bb%40x.ru&maskedEmail=a%2A%2A%2A%40x.ru&verificationType=email&method=email");
    const QList<QStringList> addresses{
        {"driver+fuel@example.com", "d***@example.com", "email"},
        {"first last@example.com", "f***@example.com", "magiclink"},
        {"водитель@пример.рф", "в***@пример.рф", "email"},
        {"a&b=c%20d#e?f@x.ru", "a***@x.ru", "signup"},
        {"", "", "email"},
    };
    for (const QStringList& a : addresses) {
        const QString location = AppRoutes::otpVerificationLocation(a[0], a[1], a[2]);
        const auto parsed = parseLocation(location);
        EXPECT_EQ(parsed.path, "/otp") << location.toStdString();
        EXPECT_EQ(parsed.queryParameters.value("email"), a[0]) << location.toStdString();
        EXPECT_EQ(parsed.queryParameters.value("maskedEmail"), a[1]);
        EXPECT_EQ(parsed.queryParameters.value("verificationType"), a[2]);
        EXPECT_EQ(parsed.queryParameters.value("method"), "email");
        // Nothing but the four pairs: no value spilled into a key of its own.
        EXPECT_EQ(parsed.queryParameters.size(), 4) << location.toStdString();
        const OtpScreenArgs args = OtpScreen::argsFromQuery(parsed.queryParameters);
        EXPECT_EQ(args.email, a[0]);
        EXPECT_EQ(args.maskedEmail, a[1]);
    }
}

TEST(AppRoutesTest, LocationsWithArgumentsKeepThemInside) {
    EXPECT_EQ(AppRoutes::chatRoomLocation("room 1/2", "Москва", "SOS: нужен бензин"),
              "/chat/room%201%2F2?name=%D0%9C%D0%BE%D1%81%D0%BA%D0%B2%D0%B0&prefill=SOS%3A+%D0%BD%D1%83%D0%B6%D0%B5%D0%BD+"
              "%D0%B1%D0%B5%D0%BD%D0%B7%D0%B8%D0%BD");
    EXPECT_EQ(AppRoutes::chatRoomLocation("r1"), "/chat/r1");
    EXPECT_EQ(AppRoutes::userProfileLocation("u?1", "A&B"), "/users/u%3F1?name=A%26B");
    EXPECT_EQ(AppRoutes::stationAnalyticsLocation("s/1"), "/station/s%2F1/analytics");
}

// ---- the route table -------------------------------------------------------------------------

using AppRouterTest = RoutingTest;

TEST_F(AppRouterTest, FirstLocationFollowsTheSession) {
    showApp();
    EXPECT_EQ(location(), "/welcome");
    EXPECT_STREQ(navigator().currentPage()->metaObject()->className(), "korvanta::WelcomeScreen");
    app.reset();
    container.reset();

    facts->signedIn = true;
    facts->accepted = true;
    showApp();
    EXPECT_EQ(location(), "/map");
    EXPECT_NE(qobject_cast<MainShell*>(navigator().currentPage()), nullptr);
    EXPECT_STREQ(visiblePage()->metaObject()->className(), "korvanta::MapScreen");

    // Signed in without acceptance: the first location is redirected to the terms.
    app.reset();
    container.reset();
    facts->accepted = false;
    showApp();
    EXPECT_EQ(location(), "/eula");
    EXPECT_NE(qobject_cast<EulaScreen*>(navigator().currentPage()), nullptr);
}

TEST_F(AppRouterTest, EveryRouteShowsItsScreenWithItsTitle) {
    facts->signedIn = true;
    facts->accepted = true;
    showApp();
    struct Expected {
        QString location;
        const char* screen;     // class of the visible page
        QString titleKey;       // its title, empty for the sign-in pages
        int rootPages;          // pages on the root stack
    };
    const QList<Expected> table{
        {"/welcome", "", "", 0},  // redirected: a signed-in user lands on the map
        {"/map", "korvanta::MapScreen", "map.title", 1},
        {"/feed", "korvanta::FeedScreen", "feed.title", 1},
        {"/chat", "korvanta::ChatListScreen", "chat.title", 1},
        {"/fuel-hero", "korvanta::FuelHeroScreen", "fuel_hero.title", 1},
        {"/profile", "korvanta::ProfileScreen", "profile.title", 1},
        {"/feed/create", "korvanta::CreatePostScreen", "post.create", 1},
        {"/chat/r1", "korvanta::ChatRoomScreen", "chat.title", 1},
        {"/badges", "korvanta::BadgesScreen", "badges.title", 1},
        {"/users/u1", "korvanta::UserProfileScreen", "profile.title", 1},
        {"/profile/edit", "korvanta::EditProfileScreen", "profile.edit_profile", 1},
        {"/notifications", "korvanta::NotificationsScreen", "notifications.title", 1},
        {"/settings", "korvanta::SettingsScreen", "settings.title", 1},
        {"/settings/offline-maps", "korvanta::OfflineMapsScreen", "settings.offline_maps_page_title", 2},
        {"/loyalty", "korvanta::LoyaltyHubScreen", "loyalty.title", 1},
        {"/loyalty/cards", "korvanta::LoyaltyCardsScreen", "loyalty.my_cards", 2},
        {"/road", "korvanta::OnTheRoadScreen", "road.title", 1},
        {"/parts", "korvanta::PartsStoresScreen", "road.parts_title", 1},
        {"/obd", "korvanta::ObdHubScreen", "obd.title", 1},
        {"/OBD/Connect", "korvanta::ObdConnectScreen", "obd.connect_title", 2},
        {"/vehicle", "korvanta::VehicleHubScreen", "vehicle.title", 1},
        {"/station/s1/analytics", "korvanta::StationAnalyticsScreen", "analytics.title", 1},
    };
    for (const Expected& e : table) {
        go(e.location);
        if (e.titleKey.isEmpty()) {
            EXPECT_EQ(location(), "/map") << e.location.toStdString();
            continue;
        }
        EXPECT_EQ(location(), e.location);
        QWidget* page = visiblePage();
        ASSERT_NE(page, nullptr) << e.location.toStdString();
        EXPECT_STREQ(page->metaObject()->className(), e.screen) << e.location.toStdString();
        QString title = pending_screen::shownTitle(page);
        if (title.isEmpty()) {
            // A finished feature page: the title of its page frame.
            if (auto* frame = page->findChild<FeatureScaffold*>()) title = frame->titleText();
            if (title.isEmpty()) title = page->windowTitle();  // a finished page without a title bar names itself
        }
        EXPECT_EQ(title, t(e.titleKey)) << e.location.toStdString();
        EXPECT_NE(title, e.titleKey) << "untranslated title at " << e.location.toStdString();
        EXPECT_EQ(static_cast<int>(router().pages().size()), e.rootPages) << e.location.toStdString();
    }
    // The moderation page sends anyone but an administrator to the profile tab.
    go("/admin/moderation");
    EXPECT_EQ(location(), "/profile");
    // The roadside pages carry their classes' names.
    go("/road");
    EXPECT_EQ(visiblePage()->objectName(), "OnTheRoadScreen");
    go("/parts");
    EXPECT_EQ(visiblePage()->objectName(), "PartsStoresScreen");
    // The sample locations of the gallery all match a route.
    for (const QString& sample : appRouteSampleLocations()) {
        EXPECT_TRUE(router().match(sample).has_value()) << sample.toStdString();
    }
}

TEST_F(AppRouterTest, PathAndQueryArgumentsReachTheScreens) {
    facts->signedIn = true;
    facts->accepted = true;
    showApp();
    go(AppRoutes::chatRoomLocation("room/7", "  Водители М-4 ", "SOS: нужен дизель"));
    auto* room = qobject_cast<ChatRoomScreen*>(visiblePage());
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->roomId(), "room/7");
    EXPECT_EQ(room->name(), std::optional<QString>("  Водители М-4 "));
    EXPECT_EQ(room->prefill(), std::optional<QString>("SOS: нужен дизель"));
    EXPECT_EQ(room->title(), "Водители М-4");

    // Without a query: no name, no prefill, the translated fallback title.
    go("/chat/r2");
    room = qobject_cast<ChatRoomScreen*>(visiblePage());
    ASSERT_NE(room, nullptr);
    EXPECT_FALSE(room->name().has_value());
    EXPECT_FALSE(room->prefill().has_value());
    EXPECT_EQ(room->title(), t("chat.title"));

    go("/users/u%2042?name=%D0%90%D0%BD%D0%BD%D0%B0");
    auto* user = qobject_cast<UserProfileScreen*>(visiblePage());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->userId(), "u 42");
    EXPECT_EQ(user->name(), std::optional<QString>("Анна"));
    go("/users/u1");
    user = qobject_cast<UserProfileScreen*>(visiblePage());
    ASSERT_NE(user, nullptr);
    EXPECT_FALSE(user->name().has_value());

    // "/otp" without a query: the e-mail code page with empty texts.
    go("/otp");
    auto* otp = qobject_cast<OtpScreen*>(visiblePage());
    ASSERT_NE(otp, nullptr);
    const OtpScreenArgs args = OtpScreen::argsFromQuery({});
    EXPECT_EQ(otp->state().args.email, args.email);
    EXPECT_TRUE(otp->state().args.email.isEmpty());
}

TEST_F(AppRouterTest, RedirectsRunBeforeEveryMove) {
    showApp();  // signed out
    go("/chat/42?name=Global");
    EXPECT_EQ(location(), "/welcome");
    go("/eula");
    EXPECT_EQ(location(), "/welcome");
    go("/carplay");
    EXPECT_EQ(location(), "/welcome");
    go("/login");
    EXPECT_EQ(location(), "/login");
    go(AppRoutes::otpVerificationLocation("a+b@x.ru", "a***@x.ru", "email"));
    EXPECT_EQ(location(), "/otp?email=a%2Bb%40x.ru&maskedEmail=a%2A%2A%2A%40x.ru&verificationType=email&method=email");
    auto* otp = qobject_cast<OtpScreen*>(visiblePage());
    ASSERT_NE(otp, nullptr);
    EXPECT_EQ(otp->state().args.email, "a+b@x.ru");

    // Signing in on the login page does not move by itself; the next move is redirected.
    go("/login");
    facts->signedIn = true;
    settle();
    EXPECT_EQ(location(), "/login");
    go("/feed");
    EXPECT_EQ(location(), "/eula");
    facts->accepted = true;
    for (const QString& root : {QString("/"), QString("/miniapp"), QString("/carplay"), QString("/login")}) {
        go(root);
        EXPECT_EQ(location(), "/map") << root.toStdString();
    }
    // A signed-in user who has accepted may still open the terms page.
    go("/eula");
    EXPECT_EQ(location(), "/eula");
}

TEST_F(AppRouterTest, UnknownLocationShowsPageNotFound) {
    facts->signedIn = true;
    facts->accepted = true;
    showApp();
    go("/nowhere/at-all?x=1");
    QWidget* page = navigator().currentPage();
    ASSERT_NE(page, nullptr);
    QStringList texts;
    for (QLabel* label : page->findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains("Page not found: /nowhere/at-all")) << texts.join('|').toStdString();
    // Signed out, the redirect wins over the missing route.
    facts->signedIn = false;
    go("/nowhere/at-all");
    EXPECT_EQ(location(), "/welcome");
}

TEST_F(AppRouterTest, AcceptingTheTermsOnceReachesTheMapAndSurvivesARestart) {
    facts->signedIn = true;
    facts->acceptedFromBox = true;
    showApp();
    go("/feed");
    ASSERT_EQ(location(), "/eula");
    auto* eula = qobject_cast<EulaScreen*>(navigator().currentPage());
    ASSERT_NE(eula, nullptr);
    snapshot("eula");
    QTest::mouseClick(eula->acceptCheckBox(), Qt::LeftButton);
    ASSERT_TRUE(eula->continueButton()->isEnabled());
    QTest::mouseClick(eula->continueButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return location() == "/map"; }, korvanta::test::kEventWaitMs));
    EXPECT_NE(qobject_cast<MainShell*>(navigator().currentPage()), nullptr);
    EXPECT_TRUE(platform::boxes::BoxHelper::get<bool>("settings", "eula_accepted", false));
    go("/feed");
    EXPECT_EQ(location(), "/feed");

    // A restart: a new store over the same folder, a new container and root view.
    app.reset();
    container.reset();
    closeStore();
    openStore();
    showApp();
    EXPECT_EQ(location(), "/map");
    go("/chat");
    EXPECT_EQ(location(), "/chat");
    go("/welcome");
    EXPECT_EQ(location(), "/map");
}

}  // namespace
}  // namespace korvanta::testing
