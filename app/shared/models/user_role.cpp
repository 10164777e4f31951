/*
 * Maps the two profile enumerations to and from their wire texts. Parsing walks kUserRoles or
 * kFuelHeroBadges and compares each entry's wireName, so the arrays and the switches must list the
 * same values.
 */
#include "shared/models/user_role.h"

namespace korvanta {

QString wireName(UserRole role) {
    switch (role) {
        case UserRole::user: return QStringLiteral("user");
        case UserRole::moderator: return QStringLiteral("moderator");
        case UserRole::business: return QStringLiteral("business");
        case UserRole::admin: return QStringLiteral("admin");
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer; it then
    // falls back to "user".
    return QStringLiteral("user");
}

QString wireName(FuelHeroBadge badge) {
    switch (badge) {
        case FuelHeroBadge::novice: return QStringLiteral("novice");
        case FuelHeroBadge::contributor: return QStringLiteral("contributor");
        case FuelHeroBadge::expert: return QStringLiteral("expert");
        case FuelHeroBadge::legend: return QStringLiteral("legend");
    }
    // Same fallback for badges: a value outside the enumerators gives "novice".
    return QStringLiteral("novice");
}

QString toString(UserRole role) { return QStringLiteral("UserRole.") + wireName(role); }
QString toString(FuelHeroBadge badge) { return QStringLiteral("FuelHeroBadge.") + wireName(badge); }

// Matching is case-sensitive and exact: "Admin" or " admin" gives none.
std::optional<UserRole> userRoleFromWire(const QString& text) {
    for (UserRole role : kUserRoles) {
        if (wireName(role) == text) return role;
    }
    return std::nullopt;
}

std::optional<FuelHeroBadge> fuelHeroBadgeFromWire(const QString& text) {
    for (FuelHeroBadge badge : kFuelHeroBadges) {
        if (wireName(badge) == text) return badge;
    }
    return std::nullopt;
}

// The order follows kUserRoles, so the list starts with "user".
QStringList userRoleWireNames() {
    QStringList out;
    for (UserRole role : kUserRoles) out.append(wireName(role));
    return out;
}

QStringList fuelHeroBadgeWireNames() {
    QStringList out;
    for (FuelHeroBadge badge : kFuelHeroBadges) out.append(wireName(badge));
    return out;
}

}  // namespace korvanta
