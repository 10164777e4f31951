#include "features/obd/presentation/screens/obd_connect_screen.h"

#include "shared/widgets/pending_screen.h"

namespace korvanta {

ObdConnectScreen::ObdConnectScreen(ProviderContainer&, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ObdConnectScreen"));
    pending_screen::buildFeaturePage(this, FeaturePage::obdConnect);
}

}  // namespace korvanta
