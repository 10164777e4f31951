// ModerationScreen: the administrators' moderation page ("/admin/moderation"). Until its feature is built it shows its translated
// title in the frame of the finished page (shared/widgets/pending_screen.h).
#pragma once

#include "platform/state/state.h"

#include <QWidget>

namespace korvanta {

class ModerationScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr char kTitleKey[] = "admin.moderation";
    explicit ModerationScreen(ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace korvanta
