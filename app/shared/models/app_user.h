// AppUser: the application's copy of one row of the backend table "users" — the signed-in
// user's profile or any other profile a screen shows. Immutable.
#pragma once

#include "platform/core/date_time.h"
#include "shared/models/json_fields.h"
#include "shared/models/user_role.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace korvanta {

struct AppUser {
    QString id;
    std::optional<QString> email;
    std::optional<QString> phone;
    std::optional<QString> displayName;
    std::optional<QString> username;
    std::optional<QString> avatarUrl;
    std::optional<QString> bio;
    UserRole role = UserRole::user;
    FuelHeroBadge fuelHeroBadge = FuelHeroBadge::novice;
    double rating = 0.0;
    qint64 postsCount = 0;
    qint64 helpfulCount = 0;
    std::optional<QString> countryCode;
    bool isSystemDemo = false;
    QString profileVisibility = QStringLiteral("public");
    bool isVerified = false;
    DateTime createdAt;
    std::optional<DateTime> updatedAt;
    std::optional<DateTime> lastActiveAt;
    std::optional<QString> fcmToken;
    std::optional<QString> preferredLocale;
    double alertRadiusKm = 5.0;
    bool isAdmin = false;

    // Throws FormatException naming the key at fault; an unknown role or badge text fails with
    // "`<text>` is not one of the supported values: <wire texts joined by ", ">".
    static AppUser fromJson(const QJsonObject& json);
    // Every key, in the record's order, each present (null for an absent value).
    OrderedJson toJson() const;
    // The only replacements the application makes (the user repository's own counts).
    AppUser copyWith(std::optional<FuelHeroBadge> fuelHeroBadge = std::nullopt,
                     std::optional<qint64> postsCount = std::nullopt,
                     std::optional<double> rating = std::nullopt) const;

    bool operator==(const AppUser&) const = default;
};

}  // namespace korvanta
