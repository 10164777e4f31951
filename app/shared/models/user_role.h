// The two enumerations of a user's profile: the role and the fuel-hero badge.
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace korvanta {

enum class UserRole { user, moderator, business, admin };
enum class FuelHeroBadge { novice, contributor, expert, legend };

inline constexpr std::array kUserRoles{UserRole::user, UserRole::moderator, UserRole::business,
                                       UserRole::admin};
inline constexpr std::array kFuelHeroBadges{FuelHeroBadge::novice, FuelHeroBadge::contributor,
                                            FuelHeroBadge::expert, FuelHeroBadge::legend};

// Wire texts equal the value names.
QString wireName(UserRole role);
QString wireName(FuelHeroBadge badge);
// "UserRole.admin", "FuelHeroBadge.legend".
QString toString(UserRole role);
QString toString(FuelHeroBadge badge);

// Exact match against the wire texts; none for anything else.
std::optional<UserRole> userRoleFromWire(const QString& text);
std::optional<FuelHeroBadge> fuelHeroBadgeFromWire(const QString& text);

QStringList userRoleWireNames();
QStringList fuelHeroBadgeWireNames();

}  // namespace korvanta
