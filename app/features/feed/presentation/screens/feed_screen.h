// FeedScreen: the feed tab: drivers' fuel reports ("/feed"). Until its feature is built it shows its translated
// title in the frame of the finished page (shared/widgets/pending_screen.h).
#pragma once

#include "platform/state/state.h"

#include <QWidget>

namespace korvanta {

class FeedScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr char kTitleKey[] = "feed.title";
    explicit FeedScreen(ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace korvanta
