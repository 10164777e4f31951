#include "features/chat/presentation/screens/chat_list_screen.h"

#include "shared/widgets/pending_screen.h"

namespace korvanta {

ChatListScreen::ChatListScreen(ProviderContainer&, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ChatListScreen"));
    pending_screen::buildTabPage(this, QString::fromLatin1(kTitleKey), 2);
}

}  // namespace korvanta
