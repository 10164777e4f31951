#include "features/profile/presentation/screens/profile_screen.h"

#include "shared/widgets/pending_screen.h"

namespace korvanta {

ProfileScreen::ProfileScreen(ProviderContainer&, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ProfileScreen"));
    pending_screen::buildTabPage(this, QString::fromLatin1(kTitleKey), 4);
}

}  // namespace korvanta
