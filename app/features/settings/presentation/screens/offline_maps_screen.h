// OfflineMapsScreen: the offline region packs page, above the settings page ("/settings/offline-maps"). Until its feature is built it shows its translated
// title in the frame of the finished page (shared/widgets/pending_screen.h).
#pragma once

#include "platform/state/state.h"

#include <QWidget>

namespace korvanta {

class OfflineMapsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr char kTitleKey[] = "settings.offline_maps_page_title";
    explicit OfflineMapsScreen(ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace korvanta
