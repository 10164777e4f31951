#include "features/map/presentation/screens/map_screen.h"

#include "shared/widgets/pending_screen.h"

namespace korvanta {

MapScreen::MapScreen(ProviderContainer&, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MapScreen"));
    pending_screen::buildMapPage(this, QString::fromLatin1(kTitleKey));
}

}  // namespace korvanta
