#include "features/feed/presentation/screens/feed_screen.h"

#include "shared/widgets/pending_screen.h"

namespace korvanta {

FeedScreen::FeedScreen(ProviderContainer&, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FeedScreen"));
    pending_screen::buildTabPage(this, QString::fromLatin1(kTitleKey), 1);
}

}  // namespace korvanta
