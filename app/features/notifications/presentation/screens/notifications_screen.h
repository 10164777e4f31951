// NotificationsScreen: the signed-in user's notifications ("/notifications"). Until its feature is built it shows its translated
// title in the frame of the finished page (shared/widgets/pending_screen.h).
#pragma once

#include "platform/state/state.h"

#include <QWidget>

namespace korvanta {

class NotificationsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr char kTitleKey[] = "notifications.title";
    explicit NotificationsScreen(ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace korvanta
