// LoyaltyCardsScreen: the driver's loyalty cards ("/loyalty/cards"): the camera scanner (a scan
// opens the save sheet), the cards as flip cards, and add buttons for a card entered by hand.
#pragma once

#include "features/loyalty/presentation/screens/loyalty_wallet_screen.h"

class QPushButton;

namespace korvanta {

class LoyaltyCardsScreen : public LoyaltyWalletScreen {
    Q_OBJECT
public:
    static constexpr int kScannerHeight = 180;
    static constexpr int kCardStaggerMs = 60;

    explicit LoyaltyCardsScreen(ProviderContainer& container, QWidget* parent = nullptr);

    QPushButton* floatingAddButton() const { return fab_; }

private:
    QPushButton* fab_ = nullptr;
};

}  // namespace korvanta
