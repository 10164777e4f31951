#include "features/settings/presentation/screens/offline_maps_screen.h"

#include "core/theme/app_theme.h"
#include "shared/widgets/main_shell.h"
#include "shared/widgets/pending_screen.h"

namespace korvanta {

OfflineMapsScreen::OfflineMapsScreen(ProviderContainer&, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("OfflineMapsScreen"));
    pending_screen::buildPushedPage(this, QString::fromLatin1(kTitleKey),
                                    shellTabIcon(0, true, AppTheme::darkTheme().colors.primary));
}

}  // namespace korvanta
