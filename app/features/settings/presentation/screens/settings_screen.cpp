#include "features/settings/presentation/screens/settings_screen.h"

#include "shared/widgets/pending_screen.h"

namespace korvanta {

SettingsScreen::SettingsScreen(ProviderContainer&, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SettingsScreen"));
    pending_screen::buildPushedPage(this, QString::fromLatin1(kTitleKey), Glyph::buildCircle);
}

}  // namespace korvanta
