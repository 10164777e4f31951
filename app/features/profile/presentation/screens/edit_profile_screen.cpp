#include "features/profile/presentation/screens/edit_profile_screen.h"

#include "core/theme/app_theme.h"
#include "shared/widgets/main_shell.h"
#include "shared/widgets/pending_screen.h"

namespace korvanta {

EditProfileScreen::EditProfileScreen(ProviderContainer&, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("EditProfileScreen"));
    pending_screen::buildPushedPage(this, QString::fromLatin1(kTitleKey),
                                    shellTabIcon(4, true, AppTheme::darkTheme().colors.primary));
}

}  // namespace korvanta
