#include "features/feed/presentation/screens/create_post_screen.h"

#include "core/theme/app_theme.h"
#include "shared/widgets/main_shell.h"
#include "shared/widgets/pending_screen.h"

namespace korvanta {

CreatePostScreen::CreatePostScreen(ProviderContainer&, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CreatePostScreen"));
    pending_screen::buildPushedPage(this, QString::fromLatin1(kTitleKey),
                                    shellTabIcon(1, true, AppTheme::darkTheme().colors.primary));
}

}  // namespace korvanta
