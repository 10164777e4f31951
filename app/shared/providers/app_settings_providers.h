// The small app-wide settings that screens share, each held in memory for the whole run and
// never reset (not even at sign-out). Screens that keep one of them on disk load it into the
// provider and store it themselves.
#pragma once

#include "platform/state/provider.h"

#include <QString>

namespace korvanta {

// Country code of the map's stations ("RU").
extern const platform::state::StateProvider<QString> selectedMapCountryProvider;
// Map theme mode: "auto" or "night" ("auto").
extern const platform::state::StateProvider<QString> mapThemeModeProvider;
// Distance units: "auto", "km" or "miles" ("auto").
extern const platform::state::StateProvider<QString> distanceUnitModeProvider;
// Whether distances are shown in kilometres (true).
extern const platform::state::StateProvider<bool> useKilometersProvider;
// The interface language: "ru", whatever the stored preference says.
extern const platform::state::StateProvider<QString> selectedLocaleProvider;
extern const platform::state::StateProvider<bool> chatAlertsEnabledProvider;  // false
extern const platform::state::StateProvider<bool> fuelAlertsEnabledProvider;  // true
// Alert radius in kilometres (5.0).
extern const platform::state::StateProvider<double> alertRadiusProvider;

}  // namespace korvanta
