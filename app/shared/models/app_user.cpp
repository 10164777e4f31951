/*
 * Reads and writes AppUser as JSON through one field table, built once inside jsonFormat on its
 * first call and shared by fromJson and toJson, so both directions use the same keys in the same
 * order. Plain fields go through requiredField and optionalField. The role and the badge go
 * through enumField, which turns wire text into the enum and rejects text it cannot map. copyWith
 * stands apart from the table: it copies the record and swaps in up to three values.
 */
#include "shared/models/app_user.h"

#include "platform/core/exception.h"
#include "shared/models/json_record_format.h"

namespace korvanta {

namespace {

// The role and the badge: their wire texts, the record's default when absent or null.
template <typename Enum, typename FromWire>
JsonRecordField<AppUser> enumField(const QString& key, Enum AppUser::*member, FromWire fromWire,
                                   QStringList (*names)()) {
    // The entry is the key, a reader lambda and a writer lambda; both capture the member pointer,
    // so one template serves any enum member of AppUser.
    return {key,
            [member, fromWire, names](const JsonFieldReader& reader, const QString& k, AppUser& user) {
                const auto text = reader.optionalText(k);
                // No text for the key: the member keeps the value it already holds.
                if (!text) return;
                const auto value = fromWire(*text);
                // Unknown text fails the whole read instead of falling back to the default, unlike
                // ChatMessage, where the author's role is kept as plain text.
                if (!value) {
                    throw FormatException(QStringLiteral("`%1` is not one of the supported values: %2")
                                              .arg(*text, names().join(QStringLiteral(", "))));
                }
                user.*member = *value;
            },
            [member](const AppUser& user) { return QJsonValue(wireName(user.*member)); }};
}

const JsonRecordFormat<AppUser>& jsonFormat() {
    // A function-local static: built on the first call, then reused; C++ makes its initialisation
    // run once even when several threads call at the same time.
    static const JsonRecordFormat<AppUser> format(
        QStringLiteral("AppUser"),
        {requiredField(QStringLiteral("id"), &AppUser::id),
         optionalField(QStringLiteral("email"), &AppUser::email),
         optionalField(QStringLiteral("phone"), &AppUser::phone),
         optionalField(QStringLiteral("display_name"), &AppUser::displayName),
         optionalField(QStringLiteral("username"), &AppUser::username),
         optionalField(QStringLiteral("avatar_url"), &AppUser::avatarUrl),
         optionalField(QStringLiteral("bio"), &AppUser::bio),
         enumField(QStringLiteral("role"), &AppUser::role, userRoleFromWire, userRoleWireNames),
         enumField(QStringLiteral("fuel_hero_badge"), &AppUser::fuelHeroBadge, fuelHeroBadgeFromWire,
                   fuelHeroBadgeWireNames),
         optionalField(QStringLiteral("rating"), &AppUser::rating),
         optionalField(QStringLiteral("posts_count"), &AppUser::postsCount),
         optionalField(QStringLiteral("helpful_count"), &AppUser::helpfulCount),
         optionalField(QStringLiteral("country_code"), &AppUser::countryCode),
         optionalField(QStringLiteral("is_system_demo"), &AppUser::isSystemDemo),
         optionalField(QStringLiteral("profile_visibility"), &AppUser::profileVisibility),
         optionalField(QStringLiteral("is_verified"), &AppUser::isVerified),
         requiredField(QStringLiteral("created_at"), &AppUser::createdAt),
         optionalField(QStringLiteral("updated_at"), &AppUser::updatedAt),
         optionalField(QStringLiteral("last_active_at"), &AppUser::lastActiveAt),
         optionalField(QStringLiteral("fcm_token"), &AppUser::fcmToken),
         optionalField(QStringLiteral("preferred_locale"), &AppUser::preferredLocale),
         optionalField(QStringLiteral("alert_radius_km"), &AppUser::alertRadiusKm),
         optionalField(QStringLiteral("is_admin"), &AppUser::isAdmin)});
    return format;
}

}  // namespace

AppUser AppUser::fromJson(const QJsonObject& json) {
    return jsonFormat().read(json);
}

OrderedJson AppUser::toJson() const {
    return jsonFormat().write(*this);
}

// Each argument left as nullopt keeps the current value, so copyWith(std::nullopt, 12) changes
// postsCount alone; no field can be cleared this way.
AppUser AppUser::copyWith(std::optional<FuelHeroBadge> badge, std::optional<qint64> posts,
                          std::optional<double> newRating) const {
    AppUser copy = *this;
    if (badge) copy.fuelHeroBadge = *badge;
    if (posts) copy.postsCount = *posts;
    if (newRating) copy.rating = *newRating;
    return copy;
}

}  // namespace korvanta
