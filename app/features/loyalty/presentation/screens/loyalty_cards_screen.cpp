/*
 * Builds the cards page on the shared wallet screen: below the base's scanner come the card list,
 * which offers adding itself, room at the end and a floating button; the list's add request and
 * the button both open the hand-entry dialog, and the button is passed to the frame.
 */
#include "features/loyalty/presentation/screens/loyalty_cards_screen.h"

#include "features/loyalty/presentation/widgets/loyalty_icons.h"
#include "features/loyalty/presentation/widgets/loyalty_ui.h"
#include "shared/widgets/kit_style.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace korvanta {

LoyaltyCardsScreen::LoyaltyCardsScreen(ProviderContainer& container, QWidget* parent)
    : LoyaltyWalletScreen(container, QStringLiteral("LoyaltyCardsScreen"), kScannerHeight, parent) {
    // True lets the list show its own add offer; the base connects that request to openAddDialog.
    addCardList(kCardStaggerMs, true);
    // Room under the last card, so the floating button never covers it.
    column()->addSpacing(64);

    fab_ = new QPushButton(loyaltyIcon(LoyaltyIcon::addCard, Qt::white), loyaltyText(QStringLiteral("loyalty.add_card")));
    fab_->setObjectName(QStringLiteral("loyaltyFloatingAdd"));
    fab_->setIconSize(QSize(22, 22));
    kit::setLook(fab_, Look::LoyaltyFab);
    connect(fab_, &QPushButton::clicked, this, &LoyaltyCardsScreen::openAddDialog);

    installFrame(FeaturePage::loyaltyCards, {}, fab_);
}

}  // namespace korvanta
