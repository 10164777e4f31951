// MapScreen: the map tab: fuel stations around the driver ("/map"). Until its feature is built it shows its translated
// title in the frame of the finished page (shared/widgets/pending_screen.h).
#pragma once

#include "platform/state/state.h"

#include <QWidget>

namespace korvanta {

class MapScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr char kTitleKey[] = "map.title";
    explicit MapScreen(ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace korvanta
