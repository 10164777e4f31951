// ChatListScreen: the chat rooms tab ("/chat"). Until its feature is built it shows its translated
// title in the frame of the finished page (shared/widgets/pending_screen.h).
#pragma once

#include "platform/state/state.h"

#include <QWidget>

namespace korvanta {

class ChatListScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr char kTitleKey[] = "chat.title";
    explicit ChatListScreen(ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace korvanta
