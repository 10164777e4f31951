#include "features/loyalty/presentation/screens/loyalty_cards_screen.h"

#include "shared/widgets/pending_screen.h"

namespace korvanta {

LoyaltyCardsScreen::LoyaltyCardsScreen(ProviderContainer&, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LoyaltyCardsScreen"));
    pending_screen::buildFeaturePage(this, FeaturePage::loyaltyCards);
}

}  // namespace korvanta
