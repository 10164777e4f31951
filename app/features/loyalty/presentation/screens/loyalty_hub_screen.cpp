/*
 * Builds the hub page on the shared wallet screen: below the base's scanner it adds a manual
 * barcode field, a heading, the card list without its own add offer and a wrapped hint, then
 * frames the page with an app-bar button for a card entered by hand. Unlike the cards page there
 * is no floating button, so adding by hand goes through that action.
 */
#include "features/loyalty/presentation/screens/loyalty_hub_screen.h"

#include "core/theme/app_theme.h"
#include "features/loyalty/presentation/widgets/loyalty_icons.h"
#include "features/loyalty/presentation/widgets/loyalty_scanner_view.h"
#include "features/loyalty/presentation/widgets/loyalty_ui.h"
#include "shared/widgets/kit_style.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvanta {

LoyaltyHubScreen::LoyaltyHubScreen(ProviderContainer& container, QWidget* parent)
    : LoyaltyWalletScreen(container, QStringLiteral("LoyaltyHubScreen"), kScannerHeight, parent) {
    const ThemeData t = AppTheme::darkTheme();
    // The field gets the same handler as the scanner, so a typed number opens the same save sheet
    // as a camera scan.
    manual_ = new LoyaltyManualBarcodeField(scanHandler());
    column()->addWidget(manual_);
    auto* heading = new QLabel(loyaltyText(QStringLiteral("loyalty.my_cards")));
    heading->setObjectName(QStringLiteral("loyaltyHeading"));
    kit::setTextStyle(heading, TextStyle{18, 700, Qt::white});
    column()->addWidget(heading);
    addCardList(kCardStaggerMs, false);
    auto* hint = new QLabel(loyaltyText(QStringLiteral("loyalty.hybrid_hint")));
    hint->setObjectName(QStringLiteral("loyaltyHybridHint"));
    hint->setWordWrap(true);
    kit::setTextStyle(hint, TextStyle{12, 0, t.secondaryText});
    column()->addWidget(hint);

    auto* addManual = new QToolButton;
    addManual->setObjectName(QStringLiteral("loyaltyAddManual"));
    addManual->setIcon(loyaltyIcon(LoyaltyIcon::editNote, Qt::white));
    addManual->setIconSize(QSize(24, 24));
    addManual->setAutoRaise(true);
    addManual->setToolTip(loyaltyText(QStringLiteral("loyalty.add_manual")));
    addManual->setAccessibleName(addManual->toolTip());
    connect(addManual, &QToolButton::clicked, this, &LoyaltyHubScreen::openAddDialog);

    installFrame(FeaturePage::loyaltyHub, {addManual});
}

}  // namespace korvanta
