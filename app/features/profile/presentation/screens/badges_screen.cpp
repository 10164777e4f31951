#include "features/profile/presentation/screens/badges_screen.h"

#include "shared/widgets/pending_screen.h"

namespace korvanta {

BadgesScreen::BadgesScreen(ProviderContainer&, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("BadgesScreen"));
    pending_screen::buildPushedPage(this, QString::fromLatin1(kTitleKey), Glyph::verified);
}

}  // namespace korvanta
