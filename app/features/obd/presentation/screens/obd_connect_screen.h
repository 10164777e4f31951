// ObdConnectScreen: the adapter scan and connect page, above the hub ("/obd/connect"). Until its feature is built it shows its translated
// title in the frame of the finished page (shared/widgets/pending_screen.h).
#pragma once

#include "platform/state/state.h"

#include <QWidget>

namespace korvanta {

class ObdConnectScreen : public QWidget {
    Q_OBJECT
public:
    explicit ObdConnectScreen(ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace korvanta
