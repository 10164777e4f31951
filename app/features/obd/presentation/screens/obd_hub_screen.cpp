#include "features/obd/presentation/screens/obd_hub_screen.h"

#include "shared/widgets/pending_screen.h"

namespace korvanta {

ObdHubScreen::ObdHubScreen(ProviderContainer&, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ObdHubScreen"));
    pending_screen::buildFeaturePage(this, FeaturePage::obdHub);
}

}  // namespace korvanta
