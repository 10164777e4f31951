// EditProfileScreen: the page that edits the signed-in user's profile and avatar ("/profile/edit"). Until its feature is built it shows its translated
// title in the frame of the finished page (shared/widgets/pending_screen.h).
#pragma once

#include "platform/state/state.h"

#include <QWidget>

namespace korvanta {

class EditProfileScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr char kTitleKey[] = "profile.edit_profile";
    explicit EditProfileScreen(ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace korvanta
