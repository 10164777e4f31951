#include "features/loyalty/presentation/screens/loyalty_cards_screen.h"

#include "features/loyalty/presentation/widgets/loyalty_card_actions.h"
#include "features/loyalty/presentation/widgets/loyalty_card_list.h"
#include "features/loyalty/presentation/widgets/loyalty_icons.h"
#include "features/loyalty/presentation/widgets/loyalty_scanner_view.h"
#include "features/loyalty/presentation/widgets/loyalty_ui.h"
#include "shared/widgets/feature_scaffold.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace korvanta {

LoyaltyCardsScreen::LoyaltyCardsScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("LoyaltyCardsScreen"));
    const auto openSheet = loyaltySaveSheetOpener(this, &container_, &scope_);

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    scanner_ = new LoyaltyScannerView(openSheet, kScannerHeight);
    layout->addWidget(scanner_);
    list_ = new LoyaltyCardList(container_, kCardStaggerMs, true);
    connect(list_, &LoyaltyCardList::addRequested, this, &LoyaltyCardsScreen::openAddDialog);
    layout->addWidget(list_);
    // Room under the last card, so the floating button never covers it.
    layout->addSpacing(64);

    fab_ = new QPushButton(loyaltyIcon(LoyaltyIcon::addCard, Qt::white), loyaltyText(QStringLiteral("loyalty.add_card")));
    fab_->setObjectName(QStringLiteral("loyaltyFloatingAdd"));
    fab_->setIconSize(QSize(22, 22));
    fab_->setStyleSheet(QStringLiteral("QPushButton { background-color: #FFFF6200; color: white; border: none;"
                                       " border-radius: 24px; padding: 12px 20px; font-weight: bold; }"
                                       " QPushButton:focus { border: 2px solid white; }"));
    connect(fab_, &QPushButton::clicked, this, &LoyaltyCardsScreen::openAddDialog);

    frame_ = installProfileMenuFrame(this, new FeatureScaffold(FeaturePage::loyaltyCards, body, {}, fab_));
}

LoyaltyCardsScreen::~LoyaltyCardsScreen() = default;

void LoyaltyCardsScreen::openAddDialog() {
    scope_.launch(showLoyaltyAddCardDialog(this, &container_));
}

}  // namespace korvanta
