// CreatePostScreen: the post form that publishes a fuel report ("/feed/create"). Until its feature is built it shows its translated
// title in the frame of the finished page (shared/widgets/pending_screen.h).
#pragma once

#include "platform/state/state.h"

#include <QWidget>

namespace korvanta {

class CreatePostScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr char kTitleKey[] = "post.create";
    explicit CreatePostScreen(ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace korvanta
