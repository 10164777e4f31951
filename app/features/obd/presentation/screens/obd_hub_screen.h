// ObdHubScreen: the OBD diagnostics hub ("/obd"). Until its feature is built it shows its translated
// title in the frame of the finished page (shared/widgets/pending_screen.h).
#pragma once

#include "platform/state/state.h"

#include <QWidget>

namespace korvanta {

class ObdHubScreen : public QWidget {
    Q_OBJECT
public:
    explicit ObdHubScreen(ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace korvanta
