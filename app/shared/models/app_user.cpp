#include "shared/models/app_user.h"

#include "platform/core/exception.h"

namespace korvanta {

namespace {

template <typename Enum, typename FromWire>
Enum readEnum(const JsonFieldReader& reader, const QString& key, Enum fallback, FromWire fromWire,
              const QStringList& names) {
    const auto text = reader.optionalText(key);
    if (!text) return fallback;
    if (const auto value = fromWire(*text)) return *value;
    throw FormatException(QStringLiteral("`%1` is not one of the supported values: %2")
                              .arg(*text, names.join(QStringLiteral(", "))));
}

}  // namespace

AppUser AppUser::fromJson(const QJsonObject& json) {
    const JsonFieldReader r(json, QStringLiteral("AppUser"));
    AppUser u;
    u.id = r.requiredText(QStringLiteral("id"));
    u.email = r.optionalText(QStringLiteral("email"));
    u.phone = r.optionalText(QStringLiteral("phone"));
    u.displayName = r.optionalText(QStringLiteral("display_name"));
    u.username = r.optionalText(QStringLiteral("username"));
    u.avatarUrl = r.optionalText(QStringLiteral("avatar_url"));
    u.bio = r.optionalText(QStringLiteral("bio"));
    u.role = readEnum(r, QStringLiteral("role"), UserRole::user, userRoleFromWire, userRoleWireNames());
    u.fuelHeroBadge = readEnum(r, QStringLiteral("fuel_hero_badge"), FuelHeroBadge::novice,
                               fuelHeroBadgeFromWire, fuelHeroBadgeWireNames());
    u.rating = r.doubleOr(QStringLiteral("rating"), 0.0);
    u.postsCount = r.intOr(QStringLiteral("posts_count"), 0);
    u.helpfulCount = r.intOr(QStringLiteral("helpful_count"), 0);
    u.countryCode = r.optionalText(QStringLiteral("country_code"));
    u.isSystemDemo = r.boolOr(QStringLiteral("is_system_demo"), false);
    u.profileVisibility =
        r.optionalText(QStringLiteral("profile_visibility")).value_or(QStringLiteral("public"));
    u.isVerified = r.boolOr(QStringLiteral("is_verified"), false);
    u.createdAt = r.requiredDateTime(QStringLiteral("created_at"));
    u.updatedAt = r.optionalDateTime(QStringLiteral("updated_at"));
    u.lastActiveAt = r.optionalDateTime(QStringLiteral("last_active_at"));
    u.fcmToken = r.optionalText(QStringLiteral("fcm_token"));
    u.preferredLocale = r.optionalText(QStringLiteral("preferred_locale"));
    u.alertRadiusKm = r.doubleOr(QStringLiteral("alert_radius_km"), 5.0);
    u.isAdmin = r.boolOr(QStringLiteral("is_admin"), false);
    return u;
}

OrderedJson AppUser::toJson() const {
    OrderedJson j;
    j.insert(QStringLiteral("id"), id);
    j.insert(QStringLiteral("email"), jsonOrNull(email));
    j.insert(QStringLiteral("phone"), jsonOrNull(phone));
    j.insert(QStringLiteral("display_name"), jsonOrNull(displayName));
    j.insert(QStringLiteral("username"), jsonOrNull(username));
    j.insert(QStringLiteral("avatar_url"), jsonOrNull(avatarUrl));
    j.insert(QStringLiteral("bio"), jsonOrNull(bio));
    j.insert(QStringLiteral("role"), wireName(role));
    j.insert(QStringLiteral("fuel_hero_badge"), wireName(fuelHeroBadge));
    j.insert(QStringLiteral("rating"), rating);
    j.insert(QStringLiteral("posts_count"), postsCount);
    j.insert(QStringLiteral("helpful_count"), helpfulCount);
    j.insert(QStringLiteral("country_code"), jsonOrNull(countryCode));
    j.insert(QStringLiteral("is_system_demo"), isSystemDemo);
    j.insert(QStringLiteral("profile_visibility"), profileVisibility);
    j.insert(QStringLiteral("is_verified"), isVerified);
    j.insert(QStringLiteral("created_at"), createdAt.toIso8601());
    j.insert(QStringLiteral("updated_at"), jsonOrNull(updatedAt));
    j.insert(QStringLiteral("last_active_at"), jsonOrNull(lastActiveAt));
    j.insert(QStringLiteral("fcm_token"), jsonOrNull(fcmToken));
    j.insert(QStringLiteral("preferred_locale"), jsonOrNull(preferredLocale));
    j.insert(QStringLiteral("alert_radius_km"), alertRadiusKm);
    j.insert(QStringLiteral("is_admin"), isAdmin);
    return j;
}

AppUser AppUser::copyWith(std::optional<FuelHeroBadge> badge, std::optional<qint64> posts,
                          std::optional<double> newRating) const {
    AppUser copy = *this;
    if (badge) copy.fuelHeroBadge = *badge;
    if (posts) copy.postsCount = *posts;
    if (newRating) copy.rating = *newRating;
    return copy;
}

}  // namespace korvanta
