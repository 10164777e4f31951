#include "features/fuel_hero/presentation/screens/fuel_hero_screen.h"

#include "shared/widgets/pending_screen.h"

namespace korvanta {

FuelHeroScreen::FuelHeroScreen(ProviderContainer&, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FuelHeroScreen"));
    pending_screen::buildTabPage(this, QString::fromLatin1(kTitleKey), 3);
}

}  // namespace korvanta
