// BadgesScreen: the page that explains the badges ("/badges"). Until its feature is built it shows its translated
// title in the frame of the finished page (shared/widgets/pending_screen.h).
#pragma once

#include "platform/state/state.h"

#include <QWidget>

namespace korvanta {

class BadgesScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr char kTitleKey[] = "badges.title";
    explicit BadgesScreen(ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace korvanta
