// AppRoutes: the locations the application moves between, and the one location that carries
// arguments in its query, the one-time-code page's. Screens move by location only (go or
// push); the route table that shows them is in app_router.h.
#pragma once

#include <QString>
#include <QStringList>

namespace korvanta {

struct AppRoutes {
    AppRoutes() = delete;

    // Sign-in pages and the terms page.
    static inline const QString welcome = QStringLiteral("/welcome");
    static inline const QString login = QStringLiteral("/login");
    static inline const QString otp = QStringLiteral("/otp");
    static inline const QString eula = QStringLiteral("/eula");
    static inline const QString miniapp = QStringLiteral("/miniapp");
    static inline const QString carplay = QStringLiteral("/carplay");

    // The five tabs of the main shell, in the navigation bar's order.
    static inline const QString map = QStringLiteral("/map");
    static inline const QString feed = QStringLiteral("/feed");
    static inline const QString chat = QStringLiteral("/chat");
    static inline const QString fuelHero = QStringLiteral("/fuel-hero");
    static inline const QString profile = QStringLiteral("/profile");
    static QStringList tabs() { return {map, feed, chat, fuelHero, profile}; }

    // Pages above the shell.
    static inline const QString createPost = QStringLiteral("/feed/create");
    static inline const QString badges = QStringLiteral("/badges");
    static inline const QString editProfile = QStringLiteral("/profile/edit");
    static inline const QString notifications = QStringLiteral("/notifications");
    static inline const QString settings = QStringLiteral("/settings");
    static inline const QString offlineMaps = QStringLiteral("/settings/offline-maps");
    static inline const QString loyalty = QStringLiteral("/loyalty");
    static inline const QString loyaltyCards = QStringLiteral("/loyalty/cards");
    static inline const QString road = QStringLiteral("/road");
    static inline const QString parts = QStringLiteral("/parts");
    static inline const QString obd = QStringLiteral("/obd");
    static inline const QString obdConnect = QStringLiteral("/obd/connect");
    static inline const QString vehicle = QStringLiteral("/vehicle");
    static inline const QString moderation = QStringLiteral("/admin/moderation");

    // "/otp?email=..&maskedEmail=..&verificationType=..&method=email": each value encoded as a
    // query component (a space as "+", a "+" as "%2B", "@" as "%40"), so every address comes
    // back unchanged from the page's query.
    static QString otpVerificationLocation(const QString& email, const QString& maskedEmail,
                                           const QString& verificationType);
    // "/chat/<id>" with the optional name and prefill in the query.
    static QString chatRoomLocation(const QString& roomId, const QString& name = {},
                                    const QString& prefill = {});
    // "/users/<id>" with the optional name in the query.
    static QString userProfileLocation(const QString& userId, const QString& name = {});
    // "/station/<id>/analytics".
    static QString stationAnalyticsLocation(const QString& stationId);
};

}  // namespace korvanta
