/*
 * Builds the column every wallet page shares: the constructor makes the scan handler and puts the
 * scanner in first, then a page calls addCardList and installFrame around its own widgets. The
 * save sheet and the add dialog both run in this screen's task scope.
 */
#include "features/loyalty/presentation/screens/loyalty_wallet_screen.h"

#include "features/loyalty/presentation/widgets/loyalty_card_actions.h"
#include "features/loyalty/presentation/widgets/loyalty_card_list.h"
#include "features/loyalty/presentation/widgets/loyalty_scanner_view.h"

#include <QVBoxLayout>

namespace korvanta {

LoyaltyWalletScreen::LoyaltyWalletScreen(ProviderContainer& container, const QString& objectName, int scannerHeight,
                                         QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(objectName);
    // Made before the scanner, which takes this handler, and tied to this screen's container and
    // scope.
    openSheet_ = loyaltySaveSheetOpener(this, &container_, &scope_);

    body_ = new QWidget;
    column_ = new QVBoxLayout(body_);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(14);
    scanner_ = new LoyaltyScannerView(openSheet_, scannerHeight);
    column_->addWidget(scanner_);
}

LoyaltyWalletScreen::~LoyaltyWalletScreen() = default;

void LoyaltyWalletScreen::addCardList(int staggerMs, bool offersAdd) {
    list_ = new LoyaltyCardList(container_, staggerMs, offersAdd);
    connect(list_, &LoyaltyCardList::addRequested, this, &LoyaltyWalletScreen::openAddDialog);
    column_->addWidget(list_);
}

void LoyaltyWalletScreen::installFrame(FeaturePage page, const QList<QWidget*>& actions, QWidget* floatingButton) {
    // The frame takes body_ with whatever the page has put into the column so far; frame_ stays
    // null until a page calls this.
    frame_ = installProfileMenuFrame(this, new FeatureScaffold(page, body_, actions, floatingButton));
}

void LoyaltyWalletScreen::openAddDialog() {
    scope_.launch(showLoyaltyAddCardDialog(this, &container_));
}

}  // namespace korvanta
