// The icons of the profile tab's menu rows: the five feature symbols are vector assets
// ("assets/icons/profile_<kind>.svg") tinted with the colour, the others outlined symbols.
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace korvanta {

enum class ProfileMenuIconKind { posts, saved, badges, loyalty, road, parts, obd, vehicle, notifications, mapCountry, settings, admin };

// "ProfileMenuIconKind." followed by the value's name.
QString profileMenuIconKindText(ProfileMenuIconKind kind);
// The value's name ("mapCountry").
QString profileMenuIconKindName(ProfileMenuIconKind kind);
// The asset of the five feature kinds (":/assets/icons/profile_loyalty.svg"); empty for others.
QString profileMenuIconAsset(ProfileMenuIconKind kind);

// The kind's icon drawn in `color`; an asset that cannot be read gives an empty icon of the
// same size.
QIcon profileMenuIcon(ProfileMenuIconKind kind, const QColor& color);

}  // namespace korvanta
