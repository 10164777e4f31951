#include "features/chat/presentation/screens/chat_room_screen.h"

#include "core/theme/app_theme.h"
#include "platform/i18n/translator.h"
#include "shared/widgets/pending_screen.h"
#include "shared/widgets/main_shell.h"

namespace korvanta {

ChatRoomScreen::ChatRoomScreen(ProviderContainer&, QString roomId, std::optional<QString> name,
                               std::optional<QString> prefill, QWidget* parent)
    : QWidget(parent), roomId_(std::move(roomId)), name_(std::move(name)), prefill_(std::move(prefill)) {
    setObjectName(QStringLiteral("ChatRoomScreen"));
    pending_screen::buildPushedPage(this, QString::fromLatin1(kTitleKey),
                                    shellTabIcon(2, true, AppTheme::darkTheme().colors.primary), title());
}

QString ChatRoomScreen::title() const {
    const QString trimmed = name_ ? name_->trimmed() : QString();
    return trimmed.isEmpty() ? platform::i18n::tr(QString::fromLatin1(kTitleKey)) : trimmed;
}

}  // namespace korvanta
