#include "features/loyalty/presentation/screens/loyalty_hub_screen.h"

#include "shared/widgets/pending_screen.h"

namespace korvanta {

LoyaltyHubScreen::LoyaltyHubScreen(ProviderContainer&, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LoyaltyHubScreen"));
    pending_screen::buildFeaturePage(this, FeaturePage::loyaltyHub);
}

}  // namespace korvanta
