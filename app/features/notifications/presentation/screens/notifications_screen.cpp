#include "features/notifications/presentation/screens/notifications_screen.h"

#include "shared/widgets/pending_screen.h"

namespace korvanta {

NotificationsScreen::NotificationsScreen(ProviderContainer&, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("NotificationsScreen"));
    pending_screen::buildPushedPage(this, QString::fromLatin1(kTitleKey), Glyph::bolt);
}

}  // namespace korvanta
