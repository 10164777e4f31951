// LoyaltyCardsScreen: the list of the user's loyalty cards, above the hub ("/loyalty/cards"). Until its feature is built it shows its translated
// title in the frame of the finished page (shared/widgets/pending_screen.h).
#pragma once

#include "platform/state/state.h"

#include <QWidget>

namespace korvanta {

class LoyaltyCardsScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoyaltyCardsScreen(ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace korvanta
