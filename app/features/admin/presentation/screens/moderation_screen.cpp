#include "features/admin/presentation/screens/moderation_screen.h"

#include "shared/widgets/pending_screen.h"

namespace korvanta {

ModerationScreen::ModerationScreen(ProviderContainer&, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ModerationScreen"));
    pending_screen::buildPushedPage(this, QString::fromLatin1(kTitleKey), Glyph::verified);
}

}  // namespace korvanta
