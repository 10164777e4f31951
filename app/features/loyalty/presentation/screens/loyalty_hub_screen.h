// LoyaltyHubScreen: the loyalty-card hub ("/loyalty"): the camera scanner and the manual number
// field (either opens the save sheet), the driver's cards as flip cards, and an app-bar action
// for a card entered by hand.
#pragma once

#include "features/loyalty/presentation/screens/loyalty_wallet_screen.h"

namespace korvanta {

class LoyaltyManualBarcodeField;

class LoyaltyHubScreen : public LoyaltyWalletScreen {
    Q_OBJECT
public:
    static constexpr int kScannerHeight = 220;
    static constexpr int kCardStaggerMs = 70;

    explicit LoyaltyHubScreen(ProviderContainer& container, QWidget* parent = nullptr);

    LoyaltyManualBarcodeField* manualField() const { return manual_; }

private:
    LoyaltyManualBarcodeField* manual_ = nullptr;
};

}  // namespace korvanta
