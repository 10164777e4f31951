// VehicleHubScreen: the user's vehicles ("/vehicle"). Until its feature is built it shows its translated
// title in the frame of the finished page (shared/widgets/pending_screen.h).
#pragma once

#include "platform/state/state.h"

#include <QWidget>

namespace korvanta {

class VehicleHubScreen : public QWidget {
    Q_OBJECT
public:
    explicit VehicleHubScreen(ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace korvanta
