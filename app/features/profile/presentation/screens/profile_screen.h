// ProfileScreen: the signed-in user's profile tab ("/profile"). Until its feature is built it shows its translated
// title in the frame of the finished page (shared/widgets/pending_screen.h).
#pragma once

#include "platform/state/state.h"

#include <QWidget>

namespace korvanta {

class ProfileScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr char kTitleKey[] = "profile.title";
    explicit ProfileScreen(ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace korvanta
