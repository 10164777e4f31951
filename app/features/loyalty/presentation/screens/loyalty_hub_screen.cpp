#include "features/loyalty/presentation/screens/loyalty_hub_screen.h"

#include "core/theme/app_theme.h"
#include "features/loyalty/presentation/widgets/loyalty_card_actions.h"
#include "features/loyalty/presentation/widgets/loyalty_card_list.h"
#include "features/loyalty/presentation/widgets/loyalty_icons.h"
#include "features/loyalty/presentation/widgets/loyalty_scanner_view.h"
#include "features/loyalty/presentation/widgets/loyalty_ui.h"
#include "shared/widgets/feature_scaffold.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvanta {

LoyaltyHubScreen::LoyaltyHubScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("LoyaltyHubScreen"));
    const ThemeData t = AppTheme::darkTheme();
    const auto openSheet = loyaltySaveSheetOpener(this, &container_, &scope_);

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    scanner_ = new LoyaltyScannerView(openSheet, kScannerHeight);
    layout->addWidget(scanner_);
    manual_ = new LoyaltyManualBarcodeField(openSheet);
    layout->addWidget(manual_);
    auto* heading = new QLabel(loyaltyText(QStringLiteral("loyalty.my_cards")));
    heading->setObjectName(QStringLiteral("loyaltyHeading"));
    heading->setStyleSheet(QStringLiteral("color: white; font-size: 18px; font-weight: bold; background: transparent;"));
    layout->addWidget(heading);
    list_ = new LoyaltyCardList(container_, kCardStaggerMs, false);
    layout->addWidget(list_);
    auto* hint = new QLabel(loyaltyText(QStringLiteral("loyalty.hybrid_hint")));
    hint->setObjectName(QStringLiteral("loyaltyHybridHint"));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; background: transparent;").arg(cssColor(t.secondaryText)));
    layout->addWidget(hint);

    auto* addManual = new QToolButton;
    addManual->setObjectName(QStringLiteral("loyaltyAddManual"));
    addManual->setIcon(loyaltyIcon(LoyaltyIcon::editNote, Qt::white));
    addManual->setIconSize(QSize(24, 24));
    addManual->setAutoRaise(true);
    addManual->setToolTip(loyaltyText(QStringLiteral("loyalty.add_manual")));
    addManual->setAccessibleName(addManual->toolTip());
    connect(addManual, &QToolButton::clicked, this, &LoyaltyHubScreen::openAddDialog);

    frame_ = installProfileMenuFrame(this, new FeatureScaffold(FeaturePage::loyaltyHub, body, {addManual}));
}

LoyaltyHubScreen::~LoyaltyHubScreen() = default;

void LoyaltyHubScreen::openAddDialog() {
    scope_.launch(showLoyaltyAddCardDialog(this, &container_));
}

}  // namespace korvanta
