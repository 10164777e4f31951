// What the map tab opens over itself: the location onboarding sheet and the location feature
// dialog (a ConfirmDialog; each completes when it closes) and the preview of a tapped roadside
// place; and the compact card of a selected station that stands in until the full station panel
// is installed.
#pragma once

#include "platform/async/task.h"
#include "shared/models/fuel_station.h"

#include <QFrame>
#include <QString>
#include <QWidget>

#include <functional>

namespace korvanta {

class MapScreenState;

// The onboarding sheet; answers whether its "next" button closed it.
Task<bool> openLocationOnboardingSheet(QWidget* host);
// The feature dialog; answers whether its settings action closed it (Close, Escape, a press
// outside it or a host that goes: false).
Task<bool> openLocationFeatureDialog(QWidget* host);
// A roadside place's name and address (none when empty) with a button that opens it in a map
// application (`open`). The place itself stays with the road overlays.
void openRoadPoiPreview(QWidget* host, const QString& name, const QString& address, std::function<void()> open);

// The compact card of a selected station: its name, brand and address, its status, the favourite
// star and a close button.
QFrame* makeMapStationCard(MapScreenState& state, const FuelStation& station, QWidget* parent);

}  // namespace korvanta
