#include "features/vehicle/presentation/screens/vehicle_hub_screen.h"

#include "shared/widgets/pending_screen.h"

namespace korvanta {

VehicleHubScreen::VehicleHubScreen(ProviderContainer&, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("VehicleHubScreen"));
    pending_screen::buildFeaturePage(this, FeaturePage::vehicleHub);
}

}  // namespace korvanta
