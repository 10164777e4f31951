#include "shared/providers/app_settings_providers.h"

namespace korvanta {

using platform::state::Ref;
using platform::state::StateProvider;

const StateProvider<QString> selectedMapCountryProvider(QStringLiteral("RU"));
const StateProvider<QString> mapThemeModeProvider(QStringLiteral("auto"));
const StateProvider<QString> distanceUnitModeProvider(QStringLiteral("auto"));
const StateProvider<bool> useKilometersProvider(true);
// Russian is the only language the interface ships, so the stored "preferred_locale" is not
// consulted.
const StateProvider<QString> selectedLocaleProvider([](Ref&) { return QStringLiteral("ru"); });
const StateProvider<bool> chatAlertsEnabledProvider(false);
const StateProvider<bool> fuelAlertsEnabledProvider(true);
const StateProvider<double> alertRadiusProvider(5.0);

}  // namespace korvanta
