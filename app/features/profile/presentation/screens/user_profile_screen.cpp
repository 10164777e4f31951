#include "features/profile/presentation/screens/user_profile_screen.h"

#include "core/theme/app_theme.h"
#include "platform/i18n/translator.h"
#include "shared/widgets/pending_screen.h"
#include "shared/widgets/main_shell.h"

namespace korvanta {

UserProfileScreen::UserProfileScreen(ProviderContainer&, QString userId, std::optional<QString> name, QWidget* parent)
    : QWidget(parent), userId_(std::move(userId)), name_(std::move(name)) {
    setObjectName(QStringLiteral("UserProfileScreen"));
    const QString shownName = name_ && !name_->trimmed().isEmpty()
                                  ? name_->trimmed()
                                  : platform::i18n::tr(QStringLiteral("chat.user_fallback"));
    pending_screen::buildPushedPage(this, QString::fromLatin1(kTitleKey),
                                    shellTabIcon(4, true, AppTheme::darkTheme().colors.primary), shownName);
}

}  // namespace korvanta
